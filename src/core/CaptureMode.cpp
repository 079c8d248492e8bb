/*
 * Turns the raw mode list of a device into a short menu and picks what to open. offeredModes()
 * drops unusable entries, sorts, and keeps the first of each size and format; bestMode() compares
 * modes through the rank() tuple. chooseCapture() starts from the first device, then lets the kept
 * device and mode override the defaults. The kept mode is matched by the exact text of key(), so
 * changing that text loses saved choices.
 */
#include "core/CaptureMode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "core/Translate.h"

namespace corvinel {

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// 24000/1001, film rate through NTSC, is the slowest rate that still looks like motion.
constexpr double kSmoothRate = 23.97;
// A display refreshes at about 60 Hz: frames beyond that are never seen.
constexpr double kUsefulRate = 60;

// Lower is better here, so offeredModes() sorts by it ascending while rank() negates it.
int formatRank(const CaptureMode& m) {
    if (!m.compressed) {
        return 0;
    }
    return m.format == "mjpeg" ? 1 : 2;
}

std::string formatLabel(const CaptureMode& m) {
    if (m.format == "mjpeg") {
        return "MJPEG";
    }
    if (m.format == "h264") {
        return "H.264";
    }
    std::string name = m.format;
    for (char& c : name) {
        // The cast to unsigned char is needed because toupper() is undefined for negative char
        // values other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// Better first: the tuple compares as the header's rule reads.
auto rank(const CaptureMode& m) {
    const double area = static_cast<double>(m.width) * m.height;
    // The logarithm makes twice the area as far away as half of it: 1280×720 is 3 times 307200
    // pixels, distance 1.10, and beats 320×240, a quarter of them, at 1.39. Sizes must be
    // positive, as offeredModes() leaves them, or the result is not finite.
    const double nearness = -std::abs(std::log(area / (kDefaultWidth * kDefaultHeight)));
    // A 480×640 mode has nearness 0 too, so the exact size needs its own field before it; area
    // settles sizes equally far off, the larger winning.
    return std::make_tuple(m.rate() >= kSmoothRate,
                           m.width == kDefaultWidth && m.height == kDefaultHeight, nearness, area,
                           std::min(m.rate(), kUsefulRate), -formatRank(m));
}

}  // namespace

double CaptureMode::rate() const {
    return rateNum > 0 && rateDen > 0 ? static_cast<double>(rateNum) / rateDen : 0.0;
}

std::string CaptureMode::key() const {
    return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(rateNum) +
           "/" + std::to_string(rateDen) + ":" + format;
}

std::string CaptureMode::label() const {
    std::string text = std::to_string(width) + "\u00d7" + std::to_string(height);
    if (rate() > 0) {
        // 30/1 reads "30", 30000/1001 "29.97", 15/2 "7.5".
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f", rate());
        std::string number(figure);
        // Two decimals are always printed, so the zeros end at the point: 30.00 becomes 30. and
        // then 30, never 3.
        while (number.back() == '0') {
            number.pop_back();
        }
        if (number.back() == '.') {
            number.pop_back();
        }
        text += ", " + fill(translate("CaptureMode", "%1 fps"), {number});
    }
    return text + ", " + formatLabel(*this);
}

std::vector<CaptureMode> offeredModes(std::vector<CaptureMode> modes) {
    std::erase_if(modes, [](const CaptureMode& m) {
        return m.width <= 0 || m.height <= 0 || m.format.empty();
    });
    // Within one size and format, the fastest first; stable so that equal modes keep the
    // device's order.
    std::stable_sort(modes.begin(), modes.end(), [](const CaptureMode& a, const CaptureMode& b) {
        const double areaA = static_cast<double>(a.width) * a.height;
        const double areaB = static_cast<double>(b.width) * b.height;
        return std::make_tuple(-areaA, -a.width, formatRank(a), a.format, -a.rate()) <
               std::make_tuple(-areaB, -b.width, formatRank(b), b.format, -b.rate());
    });
    std::vector<CaptureMode> offered;
    for (CaptureMode& m : modes) {
        // Thanks to the sort, comparing with the last mode kept is enough: of 1280×720 mjpeg at 30
        // and 15 fps, 30 comes first and 15 is skipped.
        if (!offered.empty() && offered.back().width == m.width &&
            offered.back().height == m.height && offered.back().format == m.format) {
            continue;
        }
        offered.push_back(std::move(m));
    }
    return offered;
}

int bestMode(const std::vector<CaptureMode>& modes) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        // Strictly greater, so the first of equally ranked modes wins.
        if (best < 0 || rank(modes[i]) > rank(modes[best])) {
            best = i;
        }
    }
    return best;
}

CaptureChoice chooseCapture(const std::vector<CaptureDevice>& devices,
                            const std::string& keptDevice, const std::string& keptMode) {
    CaptureChoice choice;
    if (devices.empty()) {
        return choice;
    }
    choice.device = 0;
    bool kept = false;
    if (!keptDevice.empty()) {
        const auto it = std::find_if(devices.begin(), devices.end(),
                                     [&](const CaptureDevice& d) { return d.id == keptDevice; });
        if (it == devices.end()) {
            choice.notice = fill(translate("CaptureMode",
                                           "the camera kept in the settings, %1, "
                                           "is not connected; using %2"),
                                 {keptDevice, devices.front().name});
        } else {
            choice.device = static_cast<int>(it - devices.begin());
            kept = true;
        }
    }
    const CaptureDevice& device = devices[choice.device];
    choice.mode = bestMode(device.modes);
    // A kept mode is looked up only on the kept device, so at most one notice is written; the test
    // on choice.mode keeps an empty mode list from being indexed with -1.
    if (kept && !keptMode.empty() && choice.mode >= 0) {
        const auto it = std::find_if(device.modes.begin(), device.modes.end(),
                                     [&](const CaptureMode& m) { return m.key() == keptMode; });
        if (it == device.modes.end()) {
            choice.notice =
                fill(translate("CaptureMode",
                               "the camera mode kept in the settings, %1, is not offered by %2; "
                               "using %3"),
                     {keptMode, device.name, device.modes[choice.mode].label()});
        } else {
            choice.mode = static_cast<int>(it - device.modes.begin());
        }
    }
    return choice;
}

}  // namespace corvinel

/*
 * Turns the info panel's numbers into text and decides when the panel may refresh. Positions and
 * durations share one clock format, which also gives a saved picture its name. The longer
 * overloads build on the shorter ones and pass an empty text through, so a missing figure never
 * gets a stride or a speed attached.
 */
#include "core/InfoText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Speed.h"
#include "core/Stride.h"
#include "core/Translate.h"

namespace corvinel {

std::string formatInfoSize(double width, double height) {
    char text[64];
    std::snprintf(text, sizeof text, "%gx%g", width, height);
    return text;
}

std::string formatInfoRate(double rate) {
    // Wide enough for any double printed with one decimal (up to 309 integer digits).
    char text[330];
    std::snprintf(text, sizeof text, "%0.1lf", rate);
    return text;
}

std::string formatInfoCount(uint32_t length) {
    if (length == 0) {
        return {};
    }
    char text[16];
    // The length is shown as the signed int the format reads.
    std::snprintf(text, sizeof text, "x%i", static_cast<int>(length));
    return text;
}

namespace {
std::string formatClock(double seconds) {
    // Rounding to whole hundredths comes before the split, so a carry reaches every field: 59.999
    // s becomes 6000 and prints as 00:01:00.00, not 00:00:60.00.
    const auto hundredths = static_cast<long long>(std::llround(std::max(0.0, seconds) * 100));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}
}  // namespace

std::string formatInfoPosition(double position, double duration) {
    // Written as a negated test so that NaN, which fails every comparison, is refused along with
    // negative positions.
    if (!(position >= 0) || !std::isfinite(position)) {
        return {};
    }
    std::string text = formatClock(position);
    if (duration > 0 && std::isfinite(duration)) {
        text += " / " + formatClock(duration);
    }
    return text;
}

std::string pictureStem(const std::string& movieName, double position) {
    if (!(position >= 0) || !std::isfinite(position)) {
        return movieName;
    }
    std::string clock = formatClock(position);
    std::replace(clock.begin(), clock.end(), ':', '-');
    return movieName + " " + clock;
}

std::string formatInfoCount(uint32_t length, int stride) {
    std::string text = formatInfoCount(length);
    if (!text.empty() && stride > 1) {
        text += ", " + formatStride(stride);
    }
    return text;
}

std::string formatInfoPosition(double position, double duration, double speed,
                               std::string_view decimalPoint) {
    std::string text = formatInfoPosition(position, duration);
    if (text.empty()) {
        return text;
    }
    std::string shown = formatSpeed(speed);
    // The figures are changed before they go into the sentence, so a full stop in the translated
    // pattern stays. Each search resumes after the inserted text, which may itself contain a dot.
    if (decimalPoint != ".") {
        for (std::string* part : {&text, &shown}) {
            for (size_t at = part->find('.'); at != std::string::npos;
                 at = part->find('.', at + decimalPoint.size())) {
                part->replace(at, 1, decimalPoint);
            }
        }
    }
    return fill(translate("InfoText", "%1 at %2"), {text, shown});
}

InfoTexts infoTexts(SizeF movieSize, double frameRate, uint32_t length, SizeF viewSize,
                    double renderRate) {
    return {formatInfoSize(movieSize.width, movieSize.height), formatInfoRate(frameRate),
            formatInfoCount(length), formatInfoSize(viewSize.width, viewSize.height),
            formatInfoRate(renderRate)};
}

bool InfoRefreshLimiter::due(uint64_t now) {
    if (_updatePeriod == 0) {
        _updatePeriod = HostClock::ticks(kPeriodSeconds);
    }
    // A gap of exactly one period is still refused: with 0.5 s, 500000000 ticks fail and 500000001
    // pass. A refused call leaves _lastUpdate alone, so frequent asking cannot postpone the next
    // refresh.
    if (now - _lastUpdate <= _updatePeriod) {
        return false;
    }
    _lastUpdate = now;
    return true;
}

}  // namespace corvinel

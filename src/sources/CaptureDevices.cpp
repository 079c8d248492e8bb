#include "sources/CaptureDevices.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/Translate.h"
#include "sources/OnDemandLibraries.h"

namespace corvinel {

namespace {

namespace fs = std::filesystem;

// A driver that never says "no more" must not keep us here.
constexpr uint32_t kMaxEntries = 256;

// A signal can interrupt the call before the driver has answered. Without the retry, an
// enumeration would take that EINTR for its end and cut the list short.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// The fastest rate the device gives this size in this format; 0/1 when it does not say. A
// range is met at the fastest of the usual rates it holds, not at its raw end (a continuous
// range may reach a thousand frames a second that no camera delivers).
std::pair<int, int> fastestRate(int fd, uint32_t fourcc, int width, int height) {
    // Numerator 0 marks an unknown rate and stays when the driver lists no intervals.
    std::pair<int, int> best{0, 1};
    double bestRate = 0;
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        v4l2_frmivalenum interval{};
        interval.index = i;
        interval.pixel_format = fourcc;
        interval.width = static_cast<uint32_t>(width);
        interval.height = static_cast<uint32_t>(height);
        if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0) {
            break;
        }
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const v4l2_fract& f = interval.discrete;  // seconds per frame
            if (f.numerator > 0 && f.denominator > 0) {
                // The driver gives the time per frame, so the fraction is turned over: an interval
                // of 1/30 second becomes the rate 30/1. Keeping the pair as integers leaves
                // 30000/1001 exact, and the double serves only for comparing.
                const double rate = static_cast<double>(f.denominator) / f.numerator;
                if (rate > bestRate) {
                    bestRate = rate;
                    best = {static_cast<int>(f.denominator), static_cast<int>(f.numerator)};
                }
            }
            continue;
        }
        // The shortest interval is the fastest rate, so min and max change places here.
        const v4l2_fract& shortest = interval.stepwise.min;
        const v4l2_fract& longest = interval.stepwise.max;
        // A zero numerator would divide by zero below; the range is dropped and whatever was found
        // so far is returned.
        if (shortest.numerator == 0 || longest.numerator == 0) {
            break;
        }
        const double fastest = static_cast<double>(shortest.denominator) / shortest.numerator;
        const double slowest = static_cast<double>(longest.denominator) / longest.numerator;
        // Tried from the fastest down, so the first hit is the answer. Intervals from 1/50 to 1/5
        // second hold rates of 5 to 50: 60 is too fast, 30 fits, and 30/1 is returned.
        for (int usual : {60, 30, 25, 15}) {
            if (usual <= fastest && usual >= slowest) {
                return {usual, 1};
            }
        }
        // Reached when the range holds none of the usual rates, as 16 to 20 does; its fastest end,
        // 20/1, is then given.
        return {static_cast<int>(shortest.denominator), static_cast<int>(shortest.numerator)};
    }
    return best;
}

// Sizes for one pixel format, in the driver's order when they are discrete. The result can be
// empty, and modesOf then adds no mode for that format.
std::vector<std::pair<int, int>> sizesOf(int fd, uint32_t fourcc) {
    std::vector<std::pair<int, int>> sizes;
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        v4l2_frmsizeenum size{};
        size.index = i;
        size.pixel_format = fourcc;
        if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) {
            break;
        }
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(size.discrete.width, size.discrete.height);
            continue;
        }
        const v4l2_frmsize_stepwise& s = size.stepwise;
        // A stepwise or continuous range is described whole by one entry, so there is no further
        // index to ask for.
        return stepwiseSizes(static_cast<int>(s.min_width), static_cast<int>(s.max_width),
                             static_cast<int>(s.step_width), static_cast<int>(s.min_height),
                             static_cast<int>(s.max_height), static_cast<int>(s.step_height));
    }
    if (sizes.empty()) {
        // A driver that lists no sizes still says what it would make of 640×480.
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = 640;
        format.fmt.pix.height = 480;
        format.fmt.pix.pixelformat = fourcc;
        // VIDIOC_TRY_FMT negotiates without changing the device's state. The driver may answer
        // with another pixel format, which would say nothing about this one, hence the comparison;
        // the size taken is the one it answered with, not necessarily 640×480.
        if (xioctl(fd, VIDIOC_TRY_FMT, &format) == 0 && format.fmt.pix.pixelformat == fourcc) {
            sizes.emplace_back(format.fmt.pix.width, format.fmt.pix.height);
        }
    }
    return sizes;
}

// Makes one mode for each pair of format and size, at its fastest rate. The descriptor must belong
// to a node captureCard has accepted, since only the single-planar capture type is asked for.
std::vector<CaptureMode> modesOf(int fd) {
    std::vector<CaptureMode> modes;
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_ENUM_FMT, &desc) < 0) {
            break;
        }
        const auto [name, compressed] = v4l2FormatName(desc.pixelformat);
        // An empty name means v4l2FormatName has no entry for the format, so it is passed over
        // while the enumeration goes on to the next index.
        if (name.empty()) {
            continue;
        }
        for (const auto& [width, height] : sizesOf(fd, desc.pixelformat)) {
            CaptureMode mode;
            mode.width = width;
            mode.height = height;
            std::tie(mode.rateNum, mode.rateDen) = fastestRate(fd, desc.pixelformat, width, height);
            mode.format = name;
            mode.compressed = compressed;
            modes.push_back(std::move(mode));
        }
    }
    return offeredModes(std::move(modes));
}

// The node's card name when it captures video, else nullopt.
std::optional<std::string> captureCard(int fd) {
    v4l2_capability cap{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
        return std::nullopt;
    }
    // One camera can have several nodes. The capabilities field covers the whole device, while
    // device_caps covers the node opened, so without this choice a metadata node could pass for a
    // capture node.
    const uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // libavdevice captures single-planar video only; a memory-to-memory codec is no camera.
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || (caps & V4L2_CAP_VIDEO_M2M)) {
        return std::nullopt;
    }
    const char* card = reinterpret_cast<const char*>(cap.card);
    // The card field has a fixed size, so the length is bounded by it in case no terminator is
    // found.
    return std::string(card, strnlen(card, sizeof cap.card));
}

// The node number of "videoN", or -1.
int videoNode(const std::string& name) {
    // The name must be longer than the prefix, so a bare "video" is refused.
    constexpr std::string_view prefix = "video";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    const std::string digits = name.substr(prefix.size());
    // At most six digits keeps atoi within the range of int. "video12" gives 12, while "video1a"
    // gives -1.
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return -1;
    }
    return std::atoi(digits.c_str());
}

// Opens the stand-in's input once to learn the mode it gives.
std::optional<CaptureMode> probe(const std::string& format, const std::string& url) {
    // The capture inputs have to be registered before av_find_input_format can find them by name.
    if (!captureInputsRegistered()) {
        return std::nullopt;
    }
    const AVInputFormat* input = av_find_input_format(format.c_str());
    AVFormatContext* context = nullptr;
    // On failure avformat_open_input frees the context itself, so this return leaves nothing to
    // close.
    if (!input || avformat_open_input(&context, url.c_str(), input, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<CaptureMode> mode;
    // A failed stream search becomes index -1 instead of an early return, so that the close below
    // is still reached.
    const int index = avformat_find_stream_info(context, nullptr) < 0
                          ? -1
                          : av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVStream* stream = context->streams[index];
        const AVCodecParameters* p = stream->codecpar;
        // The average rate is preferred, then the stream's base rate; if neither is positive the
        // mode carries 0/1, the same mark of an unknown rate as fastestRate uses.
        AVRational rate =
            stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) {
            rate = {0, 1};
        }
        mode = CaptureMode{};
        mode->width = p->width;
        mode->height = p->height;
        mode->rateNum = rate.num;
        mode->rateDen = rate.den;
        mode->compressed = p->codec_id != AV_CODEC_ID_RAWVIDEO;
        const char* name = mode->compressed
                               ? avcodec_get_name(p->codec_id)
                               : av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
        mode->format = name ? name : "";
        mode->url = url;
    }
    avformat_close_input(&context);
    return mode;
}

}  // namespace

// Two codes, MJPEG and JPEG, share the name "mjpeg", so a name does not lead back to a single
// code. An unlisted code gives an empty name and false.
std::pair<std::string, bool> v4l2FormatName(uint32_t fourcc) {
    static const std::map<uint32_t, std::pair<std::string, bool>> names = {
        {V4L2_PIX_FMT_YUYV, {"yuyv422", false}},    {V4L2_PIX_FMT_UYVY, {"uyvy422", false}},
        {V4L2_PIX_FMT_YUV420, {"yuv420p", false}},  {V4L2_PIX_FMT_YUV422P, {"yuv422p", false}},
        {V4L2_PIX_FMT_NV12, {"nv12", false}},       {V4L2_PIX_FMT_RGB24, {"rgb24", false}},
        {V4L2_PIX_FMT_BGR24, {"bgr24", false}},     {V4L2_PIX_FMT_GREY, {"gray", false}},
        {V4L2_PIX_FMT_RGB565, {"rgb565le", false}}, {V4L2_PIX_FMT_MJPEG, {"mjpeg", true}},
        {V4L2_PIX_FMT_JPEG, {"mjpeg", true}},       {V4L2_PIX_FMT_H264, {"h264", true}},
    };
    const auto it = names.find(fourcc);
    return it == names.end() ? std::pair<std::string, bool>{} : it->second;
}

std::vector<std::pair<int, int>> stepwiseSizes(int minWidth, int maxWidth, int stepWidth,
                                               int minHeight, int maxHeight, int stepHeight) {
    static constexpr std::pair<int, int> kUsual[] = {
        {320, 240},  {640, 360},  {640, 480},   {800, 600},   {1024, 768},
        {1280, 720}, {1280, 960}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    // Steps count from the low end, not from zero: with a minimum of 48 and a step of 16, 640 fits
    // because 592 is 37 steps. A step of 0 is taken as 1, which avoids a modulo by zero.
    auto fits = [](int v, int lo, int hi, int step) {
        return v >= lo && v <= hi && (v - lo) % std::max(step, 1) == 0;
    };
    std::vector<std::pair<int, int>> sizes;
    if (maxWidth <= 0 || maxHeight <= 0) {
        return sizes;
    }
    for (const auto& [w, h] : kUsual) {
        if (fits(w, minWidth, maxWidth, stepWidth) && fits(h, minHeight, maxHeight, stepHeight)) {
            sizes.emplace_back(w, h);
        }
    }
    // The largest size goes last, and only if the usual ones have not already supplied it. A range
    // up to 1600×1200 ends with that size although it is not in the table.
    if (std::find(sizes.begin(), sizes.end(), std::pair{maxWidth, maxHeight}) == sizes.end()) {
        sizes.emplace_back(maxWidth, maxHeight);
    }
    return sizes;
}

std::vector<CaptureMode> v4l2Modes(const std::string& node) {
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which could otherwise hold
    // the camera open.
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::vector<CaptureMode> modes = captureCard(fd) ? modesOf(fd) : std::vector<CaptureMode>{};
    ::close(fd);
    return modes;
}

std::vector<CaptureDevice> v4l2Devices(const std::string& devices, const std::string& byId) {
    std::error_code ec;
    std::vector<fs::path> links;
    // With the error code given, a missing directory yields an empty loop instead of an exception;
    // devices then fall back to their node paths as ids.
    for (const fs::directory_entry& e : fs::directory_iterator(byId, ec)) {
        links.push_back(e.path());
    }
    // Directory order is unspecified, and emplace below keeps the first link for a node. Sorting
    // makes that choice the same on each call when several links lead to one node.
    std::sort(links.begin(), links.end());
    std::map<std::string, std::string> stable;  // node → its by-id name
    for (const fs::path& link : links) {
        const fs::path node = fs::canonical(link, ec);
        if (!ec) {
            stable.emplace(node.string(), link.string());
        }
    }

    std::vector<std::pair<int, fs::path>> nodes;
    for (const fs::directory_entry& e : fs::directory_iterator(devices, ec)) {
        const int n = videoNode(e.path().filename().string());
        if (n >= 0) {
            nodes.emplace_back(n, e.path());
        }
    }
    // Sorted by number, so video2 comes before video10, which sorting by name would reverse.
    std::sort(nodes.begin(), nodes.end());

    std::vector<CaptureDevice> found;
    for (const auto& [number, path] : nodes) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (const std::optional<std::string> card = captureCard(fd)) {
            CaptureDevice device;
            device.name = card->empty() ? path.string() : *card;
            device.format = "v4l2";
            device.url = path.string();
            // The map's keys are canonical paths, so the node's path is brought to the same form
            // before the lookup.
            const fs::path node = fs::canonical(path, ec);
            const auto link = ec ? stable.end() : stable.find(node.string());
            device.id = link == stable.end() ? device.url : link->second;
            device.modes = modesOf(fd);
            found.push_back(std::move(device));
        }
        ::close(fd);
    }
    // Two cameras of one make share a card name; the menu must still tell them apart.
    std::map<std::string, int> named;
    // Counting is finished before the first name is changed, so both of two equal names get their
    // node added, not just the second.
    for (const CaptureDevice& d : found) {
        ++named[d.name];
    }
    for (CaptureDevice& d : found) {
        if (named[d.name] > 1) {
            d.name += " (" + d.url + ")";
        }
    }
    return found;
}

std::optional<CaptureDevice> standInDevice() {
    const char* env = std::getenv("CORVINEL_CAPTURE");
    if (!env || !*env) {
        return std::nullopt;
    }
    const std::string value(env);
    CaptureDevice device;
    device.id = value;
    device.name = translate("Camera", "Stand-in camera");
    const size_t colon = value.find(':');
    // The first colon parts format from URL, so the URL may hold colons of its own. Both sides
    // must be non-empty.
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
        device.problem =
            fill(translate("Camera",
                           "Cannot open the camera \"%1\": CORVINEL_CAPTURE must be FORMAT:URL"),
                 {value});
        device.url = value;
        return device;
    }
    device.format = value.substr(0, colon);
    device.name += " (" + device.format + ")";
    const std::string urls = value.substr(colon + 1);
    if (device.format == "v4l2") {
        device.url = urls;
        device.modes = v4l2Modes(urls);
        return device;
    }
    std::vector<std::string> alternatives;
    for (size_t begin = 0;;) {
        const size_t bar = urls.find("||", begin);
        // At the last part bar is npos, and the oversized length is clipped to the end of the
        // string. "a||b" gives "a" from 0, then "b" from 3.
        alternatives.push_back(urls.substr(begin, bar - begin));
        if (bar == std::string::npos) {
            break;
        }
        begin = bar + 2;
    }
    // The first URL is the device's own even if its probe fails; a failed alternative merely adds
    // no mode.
    device.url = alternatives.front();
    // One input is its own mode whatever it gives; it is learnt when it opens, as before.
    if (alternatives.size() > 1) {
        for (const std::string& url : alternatives) {
            if (std::optional<CaptureMode> mode = probe(device.format, url)) {
                device.modes.push_back(std::move(*mode));
            }
        }
        device.modes = offeredModes(std::move(device.modes));
    }
    return device;
}

CaptureDevice defaultCaptureDevice() {
    CaptureDevice device;
    device.name = device.id = device.url = "/dev/video0";
    device.format = "v4l2";
    return device;
}

std::string captureUnavailable() {
    std::string why;
    return captureInputsRegistered(&why) ? std::string() : why;
}

std::vector<CaptureDevice> captureDevices() {
    std::vector<CaptureDevice> devices;
    if (std::optional<CaptureDevice> standIn = standInDevice()) {
        devices.push_back(std::move(*standIn));
    }
    for (CaptureDevice& d : v4l2Devices()) {
        devices.push_back(std::move(d));
    }
    return devices;
}

}  // namespace corvinel

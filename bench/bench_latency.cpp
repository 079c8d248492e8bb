// Capture-to-screen latency of the live source: from the moment a picture is read from the
// device to the presentation that first shows it, beside the display's refresh period.
// Two cameras, one after the other:
//  1. the default mode: a stand-in at 640×480, 30 fps, raw (CORVINEL_CAPTURE overrides it);
//  2. a 1280×720 MJPEG camera, as most sold today: the stand-in's pictures encoded to MJPEG
//     with the ffmpeg command and read back at their own pace, so that the decode is measured.
// Each is good while its median stays under two refresh periods.
// Then the delayed view (File ▸ Camera ▸ Delay) of the default stand-in at 1, 5 and 30 s: how
// far the delay shown (presentation minus capture) is from the delay asked for, median and
// worst, beside the camera's frame period (the aim); and at 30 s what the delay line holds and
// the process's resident memory, for the raw stand-in and for the 1280×720 MJPEG camera.
// Usage: bench_latency [seconds]
#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "bench/Percentile.h"
#include "sources/LiveVideo.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Frames presented since the last reset, captured after the time it names.
struct Meter {
    std::mutex mutex;
    std::vector<double> latencies;  // ms; mutex
    uint64_t since = 0;             // mutex
    int64_t lastShown = -1;         // mutex

    // Counts the frames captured from `back` seconds ago on.
    void reset(double back = 0) {
        std::lock_guard lock(mutex);
        latencies.clear();
        since = HostClock::now() - HostClock::ticks(back);
        lastShown = -1;
    }
    void presented(const FrameTexture* newest) {
        std::lock_guard lock(mutex);
        if (!newest || newest->sequence == lastShown || newest->originHost < since ||
            newest->originHost == 0) {
            return;
        }
        lastShown = newest->sequence;
        latencies.push_back(static_cast<double>(HostClock::now() - newest->originHost) / 1e6);
    }
    std::vector<double> sample() {
        std::lock_guard lock(mutex);
        return latencies;
    }
};

// Shows the camera live for the given time and prints its figures; false when it showed
// nothing.
bool measure(MyView& view, Meter& meter, const char* title, const std::string& capture,
             double seconds) {
    setenv("CORVINEL_CAPTURE", capture.c_str(), 1);
    view.sources().disposeSource();
    meter.reset();
    view.live(nullptr);
    if (!view.sources().liveVideo()) {
        std::fprintf(stderr, "bench_latency: %s\n",
                     view.failures().last().toLocal8Bit().constData());
        return false;
    }
    const SizeF size = view.sources().liveVideo()->size();
    // Let the first frames and the pools settle before measuring.
    runFor(0.5);
    meter.reset();
    runFor(seconds);
    const int64_t captured =
        view.sources().liveVideo() ? view.sources().liveVideo()->frameNumber() : 0;
    view.sources().disposeSource();

    const std::vector<double> sample = meter.sample();
    if (sample.empty()) {
        std::fprintf(stderr, "bench_latency: no live frame was presented from %s\n", title);
        return false;
    }
    const double period = 1000.0 / RendererHooks::displayLink(*view.renderer())->refreshRate();
    const double median = percentile(sample, 0.5);
    const double p95 = percentile(sample, 0.95);
    std::printf("capture-to-screen latency, %s, %.0fx%.0f, %.0f s\n", title, size.width,
                size.height, seconds);
    std::printf("  frames shown      %zu (captured %lld in all)\n", sample.size(),
                static_cast<long long>(captured));
    std::printf("  refresh period    %.2f ms\n", period);
    std::printf("  median            %.2f ms  (%.2f refresh periods; under 2 wanted)\n", median,
                median / period);
    std::printf("  95th percentile   %.2f ms  (%.2f refresh periods)\n", p95, p95 / period);
    std::printf("  min / max         %.2f / %.2f ms\n", percentile(sample, 0.0),
                percentile(sample, 1.0));
    return true;
}

// The process's resident memory now and at its peak, in MiB (/proc/self/status).
std::pair<double, double> residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double now = 0, peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            now = std::atof(line.c_str() + 6) / 1024;
        } else if (line.rfind("VmHWM:", 0) == 0) {
            peak = std::atof(line.c_str() + 6) / 1024;
        }
    }
    return {now, peak};
}

// Shows the camera delayed for the given time once its first delayed pictures are due, and
// prints how far the delay shown is from the one asked; false when it showed nothing.
bool measureDelayed(MyView& view, Meter& meter, const char* title, const std::string& capture,
                    double delay, double seconds, double framePeriodMs) {
    setenv("CORVINEL_CAPTURE", capture.c_str(), 1);
    view.sources().disposeSource();
    view.sources().setDelay(delay);
    view.live(nullptr);
    LiveVideo* live = view.sources().liveVideo();
    if (!live) {
        std::fprintf(stderr, "bench_latency: %s\n",
                     view.failures().last().toLocal8Bit().constData());
        view.sources().setDelay(0);
        return false;
    }
    const SizeF size = live->size();
    runFor(delay + 0.5);
    meter.reset(delay);
    runFor(seconds);
    const double shown = live->delayShown();
    const size_t held = live->delayBytes();
    const auto [rss, peak] = residentMiB();
    view.sources().disposeSource();
    view.sources().setDelay(0);

    std::vector<double> offsets;
    for (const double ms : meter.sample()) {
        offsets.push_back(ms - shown * 1000);
    }
    if (offsets.empty()) {
        std::fprintf(stderr, "bench_latency: no delayed frame was presented from %s\n", title);
        return false;
    }
    double worst = 0;
    for (const double o : offsets) {
        worst = std::max(worst, std::abs(o));
    }
    const double median = percentile(offsets, 0.5);
    std::printf("delayed live, %s, %.0fx%.0f, delay %.0f s, %.0f s\n", title, size.width,
                size.height, delay, seconds);
    if (shown + 1e-6 < delay) {
        std::printf("  delay in use      %.1f s (the memory budget holds no more)\n", shown);
    }
    std::printf("  frames shown      %zu\n", offsets.size());
    std::printf("  offset median     %.2f ms  (%.2f frame periods; within 1 wanted)\n", median,
                median / framePeriodMs);
    std::printf("  offset worst      %.2f ms  (%.2f frame periods)\n", worst,
                worst / framePeriodMs);
    if (delay >= 30) {
        std::printf("  delay line holds  %.1f MiB; resident %.0f MiB (peak %.0f MiB)\n",
                    static_cast<double>(held) / (1 << 20), rss, peak);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* given = std::getenv("CORVINEL_CAPTURE");
    const std::string standIn =
        given && *given ? given : std::string("lavfi:testsrc2=size=640x480:rate=30");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_latency: no temporary folder\n");
        return 1;
    }
    // Encoded beforehand, as a camera encodes in its own hardware; long enough for the settling
    // and the measurement.
    const std::string mjpeg = dir.filePath(QStringLiteral("camera720.mkv")).toStdString();
    const std::string encode =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=1280x720:rate=30 -t " +
        std::to_string(static_cast<int>(seconds) + 35) + " -c:v mjpeg -q:v 3 -pix_fmt yuvj422p '" +
        mjpeg + "'";
    if (std::system(encode.c_str()) != 0) {
        std::fprintf(stderr, "bench_latency: could not make the MJPEG camera: %s\n",
                     encode.c_str());
        return 1;
    }

    MyView view;
    view.failures().setQuiet(true);
    // The user's own camera choice must not take the stand-in's place.
    view.stores().setCameraSettings(
        std::make_shared<CameraSettings>(dir.filePath(QStringLiteral("camera.conf"))));
    view.resize(640, 480);

    Meter meter;
    RendererHooks::setPresentedHook(*view.renderer(),
                                    [&](const FrameTexture* newest) { meter.presented(newest); });

    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_latency: OpenGL could not be set up\n");
        return 1;
    }
    bool ok = measure(view, meter, "stand-in camera 30 fps, default mode", standIn, seconds);
    ok = measure(view, meter, "MJPEG camera 30 fps", "matroska:" + mjpeg, seconds) && ok;
    const double period = 1000.0 / 30;
    for (const double delay : {1.0, 5.0, 30.0}) {
        ok = measureDelayed(view, meter, "stand-in camera 30 fps, raw", standIn, delay, seconds,
                            period) &&
             ok;
    }
    ok = measureDelayed(view, meter, "MJPEG camera 30 fps", "matroska:" + mjpeg, 30, seconds,
                        period) &&
         ok;
    return ok ? 0 : 1;
}

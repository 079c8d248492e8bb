// Capture-to-screen latency of the live source: from the moment a picture is read from the
// device to the presentation that first shows it, beside the display's refresh period.
// The camera is a stand-in at 30 fps (CORVINEL_CAPTURE overrides it).
// Usage: bench_latency [seconds]
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/MyView.h"
#include "app/TrailRenderer.h"
#include "sources/LiveVideo.h"

using namespace corvinel;

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("CORVINEL_CAPTURE", "lavfi:testsrc2=size=640x480:rate=30", 0);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    MyView view;
    view.setQuietFailures(true);
    view.resize(640, 480);

    std::mutex mutex;
    std::vector<double> latencies;  // ms; mutex
    int64_t lastShown = -1;         // display thread only
    view.renderer()->setPresentedHook([&](const FrameTexture* newest) {
        if (!newest || newest->sequence == lastShown || newest->originHost == 0) {
            return;
        }
        lastShown = newest->sequence;
        const double ms = static_cast<double>(HostClock::now() - newest->originHost) / 1e6;
        std::lock_guard lock(mutex);
        latencies.push_back(ms);
    });

    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.openGLReady() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_latency: OpenGL could not be set up\n");
        return 1;
    }
    view.live(nullptr);
    if (!view.liveVideo()) {
        std::fprintf(stderr, "bench_latency: %s\n", view.lastFailure().toLocal8Bit().constData());
        return 1;
    }
    // Let the first frames and the pools settle before measuring.
    QTimer::singleShot(500, [&] {
        std::lock_guard lock(mutex);
        latencies.clear();
    });
    // Read before quitting: quitting closes the window, which ends the source and the display.
    int64_t captured = 0;
    const double period = 1000.0 / view.renderer()->displayLink()->refreshRate();
    QTimer::singleShot(static_cast<int>(500 + seconds * 1000), &app, [&] {
        captured = view.liveVideo() ? view.liveVideo()->frameNumber() : 0;
        view.disposeVideo();
        app.quit();
    });
    app.exec();

    std::vector<double> sample;
    {
        std::lock_guard lock(mutex);
        sample = latencies;
    }
    if (sample.empty()) {
        std::fprintf(stderr, "bench_latency: no live frame was presented\n");
        return 1;
    }
    const double median = percentile(sample, 0.5);
    const double p95 = percentile(sample, 0.95);
    std::printf("capture-to-screen latency, stand-in camera 30 fps, %.0f s\n", seconds);
    std::printf("  frames shown      %zu (captured %lld in all)\n", sample.size(),
                static_cast<long long>(captured));
    std::printf("  refresh period    %.2f ms\n", period);
    std::printf("  median            %.2f ms  (%.2f refresh periods)\n", median, median / period);
    std::printf("  95th percentile   %.2f ms  (%.2f refresh periods)\n", p95, p95 / period);
    std::printf("  min / max         %.2f / %.2f ms\n", percentile(sample, 0.0),
                percentile(sample, 1.0));
    return 0;
}

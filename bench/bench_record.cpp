// The cost of a recording to the view: the stand-in camera at 640×480, 30 fps, shown live with
// a trail of 21 seen from the side, first for a while without recording, then as long again
// recorded at 1280×720 (File ▸ Record's size). For each: the renders presented a second, the
// process's CPU (user and system, in cores); for the recording, the pictures written and those
// dropped (the encoder not keeping up), and the render thread's time to draw and read back a
// picture. Good while the renders a second do not fall with the
// recording and few pictures are dropped.
// Usage: bench_record [seconds] [WxH]   (60 s and 1280x720 unless told)
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/control/SourceControl.h"
#include "app/export/Recording.h"
#include "app/render/TrailRenderer.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/Camera.h"
#include "core/HostClock.h"
#include "sources/LiveVideo.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double rendersPerSecond = 0;
    double cores = 0;
};

// Presentations and CPU over the given time.
Figures measure(std::atomic<int64_t>& presented, double seconds) {
    const int64_t before = presented.load();
    const double cpu = cpuSeconds();
    const uint64_t start = HostClock::now();
    runFor(seconds);
    const double wall = static_cast<double>(HostClock::now() - start) / HostClock::frequency();
    return {static_cast<double>(presented.load() - before) / wall, (cpuSeconds() - cpu) / wall};
}

}  // namespace

int main(int argc, char** argv) {
    const char* given = std::getenv("CORVINEL_CAPTURE");
    setenv("CORVINEL_CAPTURE", given && *given ? given : "lavfi:testsrc2=size=640x480:rate=30", 1);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 60.0;
    int width = 1280, height = 720;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 2 ||
                     height < 2 || width % 2 || height % 2)) {
        std::fprintf(stderr, "bench_record: the size is WxH, even sides\n");
        return 2;
    }

    QTemporaryDir dir;
    MyView view;
    view.failures().setQuiet(true);
    view.stores().setCameraSettings(
        std::make_shared<CameraSettings>(dir.filePath(QStringLiteral("camera.conf"))));
    view.resize(640, 480);
    std::atomic<int64_t> presented{0};
    RendererHooks::setPresentedHook(*view.renderer(),
                                    [&](const FrameTexture*) { presented.fetch_add(1); });
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_record: OpenGL could not be set up\n");
        return 1;
    }
    view.renderer()->changeLook([](TrailLook& look) { look.length = 21; });
    // From the side, so that every frame of the trail is drawn.
    view.renderer()->moveCamera(
        [](Camera& camera) { camera.rotateX(35, 0, TimeStamp::current()); });
    view.live(nullptr);
    if (!view.sources().liveVideo()) {
        std::fprintf(stderr, "bench_record: %s\n",
                     view.failures().last().toLocal8Bit().constData());
        return 1;
    }
    runFor(1.5);  // the trail fills, the pools settle

    const Figures plain = measure(presented, seconds);
    Recording recording(*view.renderer(), {dir.filePath(QStringLiteral("bench.mp4")).toStdString(),
                                           width, height, 30});
    QString error;
    if (!recording.start(&error)) {
        std::fprintf(stderr, "bench_record: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const Figures recorded = measure(presented, seconds);
    const bool ok = recording.stop(&error);
    if (!ok) {
        std::fprintf(stderr, "bench_record: %s\n", error.toLocal8Bit().constData());
    }
    const int64_t pictures = recording.written() + recording.dropped();

    std::printf(
        "recording the live view, 640x480 30 fps with a trail of 21, recorded at "
        "%dx%d, %.0f s each\n",
        width, height, seconds);
    std::printf("  renders a second  %.1f not recording, %.1f recording\n", plain.rendersPerSecond,
                recorded.rendersPerSecond);
    std::printf("  CPU               %.2f cores not recording, %.2f recording\n", plain.cores,
                recorded.cores);
    std::printf(
        "  pictures          %lld written, %lld dropped (%.1f%%)\n",
        static_cast<long long>(recording.written()), static_cast<long long>(recording.dropped()),
        pictures > 0
            ? 100.0 * static_cast<double>(recording.dropped()) / static_cast<double>(pictures)
            : 0.0);
    if (recording.written() > 0) {
        std::printf("  draw + read-back  %.1f ms a picture, %.1f ms at the most\n",
                    1000.0 * recording.drawSeconds() / static_cast<double>(recording.written()),
                    1000.0 * recording.longestDrawSeconds());
    }
    return ok ? 0 : 1;
}

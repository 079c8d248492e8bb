// How fast a drag along the timeline shows its pictures: from a move of the pointer (a mouse
// event sent to the timeline while its button is held) to the presentation that first shows the
// picture under it, on a 1080p H.264 clip with a key frame every 250 pictures, the trail at its
// usual length. Moves within the pictures the decoder keeps (those just decoded before the
// place a far move landed on, and forward again among them) need no decoding; a far move seeks
// to the key frame before its place and decodes forward, up to 249 pictures. Aims: median
// under 50 ms within, under 300 ms far. A fast drag (a move every 16 ms, as a pointer reports
// them) is shown beside them: how far behind the pointer the picture on screen is, and how
// many pictures came during the drag.
// Usage: bench_scrub [far moves] [trail length]
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Percentile.h"
#include "app/control/Scrub.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "app/view/Timeline.h"
#include "sources/Movie.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

constexpr double kWithinAimMs = 50;
constexpr double kFarAimMs = 300;
constexpr int kRate = 25;
constexpr int kKeyInterval = 250;
constexpr int kPictures = 750;
// As bench_step's: a trail to see motion by.
constexpr int kLength = 30;

// The place in the movie of the picture last presented in front, in pictures; -1 before.
std::atomic<long> gShown{-1};
std::atomic<long> gPresented{0};

void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds until the picture `want` is presented in front; negative when it is not
// within 10 s.
double answer(long want, const std::chrono::steady_clock::time_point& since) {
    const auto end = since + std::chrono::seconds(10);
    while (gShown.load() != want) {
        if (std::chrono::steady_clock::now() > end) {
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

void send(Timeline& timeline, QEvent::Type type, double x) {
    const QPointF at(x, timeline.height() / 2.0);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, timeline.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&timeline, &event);
}

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    void add(double v) {
        if (v < 0) {
            ++missed;
        } else {
            ms.push_back(v);
        }
    }
    bool print(const char* what, double aim) const {
        const double median = percentile(ms, 0.5);
        const double p95 = percentile(ms, 0.95);
        const bool good = missed == 0 && !ms.empty() && median < aim;
        std::printf(
            "  %-22s median %6.1f ms  95th %6.1f ms  (%zu, %d missed)  aim: median < %.0f ms  %s\n",
            what, median, p95, ms.size(), missed, aim, good ? "ok" : "OVER");
        return good;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int farMoves = argc > 1 ? std::max(2, std::atoi(argv[1])) : 16;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string clip = dir.filePath(QStringLiteral("scrub.mp4")).toStdString();
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=1920x1080:rate=25 -frames:v " +
        std::to_string(kPictures) +
        " -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p "
        "\"" +
        clip + "\"";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_scrub: ffmpeg could not make the clip\n");
        return 1;
    }

    MyView view;
    view.failures().setQuiet(true);
    view.resize(960, 540);
    RendererHooks::setPresentedHook(*view.renderer(), [](const FrameTexture* newest) {
        if (newest) {
            gShown.store(std::lround(newest->position * kRate));
            gPresented.fetch_add(1);
        }
    });
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_scrub: no OpenGL\n");
        return 1;
    }
    if (!view.sources().openMovie(QString::fromStdString(clip))) {
        std::fprintf(stderr, "bench_scrub: %s\n", view.failures().last().toLocal8Bit().constData());
        return 1;
    }
    Timeline timeline(view.sources(), *view.renderer());
    timeline.resize(960, timeline.sizeHint().height());
    timeline.show();
    runFor(0.5);
    if (!timeline.isEnabled()) {
        std::fprintf(stderr, "bench_scrub: the timeline is not enabled\n");
        return 1;
    }
    const QRectF bar = timeline.bar();
    // The x over the middle of picture n, and the picture the timeline finds there.
    const auto xOf = [&](long n) { return bar.left() + bar.width() * (n + 0.5) / kPictures; };
    const auto pictureAt = [&](double x) {
        return std::lround(timeline.scrub().placeOf(timeline.secondsAt(x)) * kRate);
    };
    const int length = argc > 2 ? std::max(1, std::atoi(argv[2])) : kLength;
    view.renderer()->changeLook([&](TrailLook& look) { look.length = length; });

    std::printf("1080p H.264, %d pictures, a key frame every %d, trail of %d; %d far moves\n",
                kPictures, kKeyInterval, length, farMoves);
    Figures within, far;
    std::mt19937 random(7);
    std::uniform_int_distribution<long> anywhere(80, kPictures - 1);
    long place = 400;
    std::vector<long> farPlaces;
    send(timeline, QEvent::MouseButtonPress, xOf(place));
    far.add(answer(pictureAt(xOf(place)), std::chrono::steady_clock::now()));
    for (int i = 0; i < farMoves; ++i) {
        long next = anywhere(random);
        while (std::abs(next - place) < 100) {
            next = anywhere(random);
        }
        place = next;
        farPlaces.push_back(place);
        const double x = xOf(place);
        const auto t0 = std::chrono::steady_clock::now();
        send(timeline, QEvent::MouseMove, x);
        far.add(answer(pictureAt(x), t0));
        runFor(0.1);
        // Back among the pictures decoded on the way there, and forward again among them.
        for (long step : {-1L, -2L, -4L, 2L, -1L, 3L, -2L, 1L}) {
            place += step;
            const double xs = xOf(place);
            const auto t1 = std::chrono::steady_clock::now();
            send(timeline, QEvent::MouseMove, xs);
            within.add(answer(pictureAt(xs), t1));
            runFor(0.05);
        }
    }

    // A fast drag across the movie: a move every 16 ms, from one end to the other in 3 s.
    const long presentedBefore = gPresented.load();
    std::vector<double> behind;
    const auto start = std::chrono::steady_clock::now();
    long shownDuring = 0;
    long lastShown = gShown.load();
    for (int i = 0; i <= 187; ++i) {
        const long want = 20 + (kPictures - 40) * i / 187;
        send(timeline, QEvent::MouseMove, xOf(want));
        const auto due = start + std::chrono::milliseconds(16 * (i + 1));
        while (std::chrono::steady_clock::now() < due) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const long shown = gShown.load();
        if (shown != lastShown) {
            ++shownDuring;
            lastShown = shown;
        }
        behind.push_back(static_cast<double>(std::abs(want - shown)));
    }
    send(timeline, QEvent::MouseButtonRelease, xOf(kPictures - 20));
    runFor(1.0);

    // The reference: ffmpeg's own exact seek to the same far places (the key frame before,
    // decoded forward to the picture), a process started for each, which costs it a few tens
    // of milliseconds more than the seek.
    std::vector<double> reference;
    for (long at : farPlaces) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", (static_cast<double>(at) + 0.5) / kRate);
        const std::string seek = std::string("ffmpeg -nostdin -hide_banner -loglevel error -ss ") +
                                 seconds + " -i \"" + clip + "\" -frames:v 1 -f null -";
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(seek.c_str()) == 0) {
            reference.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
    }

    bool good = within.print("within the kept", kWithinAimMs);
    good = far.print("far", kFarAimMs) && good;
    std::printf("  %-22s median %6.1f ms  95th %6.1f ms  (%zu)\n", "far, ffmpeg -ss",
                percentile(reference, 0.5), percentile(reference, 0.95), reference.size());
    std::printf(
        "  fast drag (no aim): %ld places shown in 3 s, the picture on screen %.0f pictures "
        "behind the pointer at the median (95th %.0f); %ld presentations\n",
        shownDuring, percentile(behind, 0.5), percentile(behind, 0.95),
        gPresented.load() - presentedBefore);
    return good ? 0 : 1;
}

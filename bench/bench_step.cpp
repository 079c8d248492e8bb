// How long a step takes to answer: from the key press's call to the presentation that first
// shows the picture asked for, on a 1080p H.264 clip with a key frame every 250 pictures and
// a trail of 30 pictures. Step back and jumps seek to the key frame before and decode forward,
// so the places are chosen across a whole stretch between key frames, its far end included
// (the worst case: 249 pictures to decode). Each kind of step is good while its worst stays
// under the aim, 100 ms; the jumps are shown beside them, without an aim.
// Then, at trail lengths 1 and 30, the steps back through the last second of pictures played
// (the movie paused where it is, then back one picture at a time, 25 in all): their median
// stays under 50 ms, as the pictures played last are kept for them; at length 30, those the
// kept pictures no longer reach seek, and the median is shown without an aim.
// Usage: bench_step [places]
#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

constexpr double kAimMs = 100;
constexpr double kLastSecondAimMs = 50;
constexpr int kRate = 25;
constexpr int kKeyInterval = 250;
constexpr int kLength = 30;

// The place in the movie of the picture last presented in front, in pictures; -1 before.
std::atomic<long> gShown{-1};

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
    bool print(const char* what, bool aimed = true) const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const double median = v.empty() ? 0 : v[v.size() / 2];
        const double worst = v.empty() ? 0 : v.back();
        const bool good = missed == 0 && !v.empty() && worst < kAimMs;
        if (!aimed) {
            std::printf("  %-26s median %6.1f ms  worst %6.1f ms  (%zu, %d missed)\n", what, median,
                        worst, v.size(), missed);
            return missed == 0;
        }
        std::printf(
            "  %-26s median %6.1f ms  worst %6.1f ms  (%zu, %d missed)  aim < %.0f ms  %s\n", what,
            median, worst, v.size(), missed, kAimMs, good ? "ok" : "OVER");
        return good;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int places = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string clip = dir.filePath(QStringLiteral("step.mp4")).toStdString();
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=1920x1080:rate=25 -frames:v 400 -c:v libx264 -preset veryfast -g 250 "
        "-keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p \"" +
        clip + "\"";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_step: ffmpeg could not make the clip\n");
        return 1;
    }

    MyView view;
    view.failures().setQuiet(true);
    view.resize(960, 540);
    RendererHooks::setPresentedHook(*view.renderer(), [](const FrameTexture* newest) {
        if (newest) {
            gShown.store(std::lround(newest->position * kRate));
        }
    });
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_step: no OpenGL\n");
        return 1;
    }
    if (!view.sources().openMovie(QString::fromStdString(clip))) {
        std::fprintf(stderr, "bench_step: %s\n", view.failures().last().toLocal8Bit().constData());
        return 1;
    }
    Movie& movie = *view.sources().movie();
    TrailRenderer& renderer = *view.renderer();
    renderer.changeLook([&](TrailLook& look) { look.length = kLength; });
    movie.setRate(0);

    std::printf("1080p H.264, a key frame every %d pictures, trail of %d; %d places\n",
                kKeyInterval, kLength, places);
    Figures forward, back, afterPlay, jump;
    for (int i = 0; i < places; ++i) {
        // From just after a key frame to just before the next one, the far end last.
        const long place =
            kLength + (kKeyInterval - 1 - kLength) * static_cast<long>(i) / (places - 1);
        const auto t0 = std::chrono::steady_clock::now();
        movie.goTo(static_cast<double>(place) / kRate, kLength);
        jump.add(answer(place, t0));
        runFor(0.3);  // a person's pause before the next key
        const auto t1 = std::chrono::steady_clock::now();
        movie.stepForward();
        forward.add(answer(place + 1, t1));
        runFor(0.3);
        const auto t2 = std::chrono::steady_clock::now();
        movie.stepBack(renderer.frontPosition(), kLength);
        back.add(answer(place, t2));
        runFor(0.3);
        const auto t3 = std::chrono::steady_clock::now();
        movie.stepBack(renderer.frontPosition(), kLength);
        back.add(answer(place - 1, t3));
        runFor(0.3);
        // Played on for a while, paused where it is, then a step back.
        movie.setRate(1);
        runFor(1.5);
        movie.setRate(0);
        runFor(0.3);
        const double front = renderer.frontPosition();
        const auto t4 = std::chrono::steady_clock::now();
        movie.stepBack(front, kLength);
        afterPlay.add(answer(std::lround(front * kRate) - 1, t4));
        runFor(0.3);
    }
    bool good = forward.print("step forward");
    good = back.print("step back") && good;
    good = afterPlay.print("step back after playing") && good;
    // No aim: a jump decodes from the key frame before its place, up to 249 pictures here.
    good = jump.print("jump (a seek, no aim)", false) && good;

    // Back through the last second played, one picture at a time.
    for (const int length : {1, kLength}) {
        renderer.changeLook([&](TrailLook& look) { look.length = static_cast<uint32_t>(length); });
        Figures lastSecond;
        for (int round = 0; round < 2; ++round) {
            movie.goTo(static_cast<double>(kLength + 10 + 60 * round) / kRate, length);
            runFor(0.5);
            movie.setRate(1);
            runFor(2.5);
            movie.setRate(0);
            runFor(0.3);
            long want = std::lround(renderer.frontPosition() * kRate);
            for (int step = 0; step < kRate; ++step) {
                --want;
                const auto t = std::chrono::steady_clock::now();
                movie.stepBack(renderer.frontPosition(), length);
                lastSecond.add(answer(want, t));
                runFor(0.1);
            }
        }
        std::vector<double> v = lastSecond.ms;
        std::sort(v.begin(), v.end());
        const double median = v.empty() ? 0 : v[v.size() / 2];
        const bool aimed = length == 1;
        const bool ok = lastSecond.missed == 0 && !v.empty() && median < kLastSecondAimMs;
        std::printf(
            "  back through the last second, trail %2d: median %6.1f ms  worst %6.1f ms  "
            "(%zu, %d missed)",
            length, median, v.empty() ? 0 : v.back(), v.size(), lastSecond.missed);
        if (aimed) {
            std::printf("  aim median < %.0f ms  %s\n", kLastSecondAimMs, ok ? "ok" : "OVER");
            good = ok && good;
        } else {
            std::printf("  (no aim)\n");
        }
    }
    return good ? 0 : 1;
}

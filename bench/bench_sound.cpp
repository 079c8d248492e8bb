// Movie sound, measured against the sound server the benchmark runs beside
// (scripts/with-sound-server):
// 1. the audio-video offset over a minute of a tone clip (a tone and a white picture at every
//    whole second, two-second loop), with one pause: at each new picture, the output time it
//    was taken for less the time its sound was heard, as recorded from the sink's monitor;
//    and at every output time, the media time being heard less that of the picture shown.
//    Both beside one video frame period;
// 2. the CPU time of 10 s of 1080p playback in the window with sound beside the same without.
// Usage: bench_sound [seconds of the offset run]
#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "bench/Percentile.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/Movie.h"
#include "support/SoundRecorder.h"

using namespace corvinel;

namespace {

constexpr double kFramePeriod = 1.0 / 25;  // the tone clip's

double hostSeconds(uint64_t host) {
    return static_cast<double>(host) / HostClock::frequency();
}

struct Presentation {
    double at;   // output time, host seconds
    double pts;  // of the picture shown
    bool isNew;  // first output time showing it
    bool white;
};

bool isWhite(const Picture& p) {
    const uint8_t* px = p.data + static_cast<size_t>(p.height / 2) * p.stride + p.width / 2 * 4;
    return px[0] > 200 && px[1] > 200 && px[2] > 200;
}

void report(const char* what, const std::vector<double>& ms) {
    std::printf(
        "  %-42s min %6.2f  median %6.2f  p95 %6.2f  max %6.2f ms  (|x|: median %.2f, "
        "max %.2f)\n",
        what, percentile(ms, 0.0), percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0),
        [&] {
            std::vector<double> a;
            for (double x : ms)
                a.push_back(std::fabs(x));
            return percentile(a, 0.5);
        }(),
        [&] {
            double m = 0;
            for (double x : ms)
                m = std::max(m, std::fabs(x));
            return m;
        }());
}

int offsetRun(const std::string& clip, double seconds) {
    fixtures::Recorder recorder(std::getenv("PULSE_SINK") ? std::getenv("PULSE_SINK")
                                                          : "corvinel_null");
    if (!recorder.ok()) {
        std::fprintf(stderr, "bench_sound: the sink's monitor cannot be recorded\n");
        return 1;
    }
    std::string error;
    auto movie = Movie::open(clip, &error);
    if (!movie) {
        std::fprintf(stderr, "bench_sound: %s\n", error.c_str());
        return 1;
    }
    FrameQueue queue(4096);
    std::vector<Presentation> shown;
    std::atomic<bool> stop{false};
    // A 60 Hz display, stamped as the display link stamps its refreshes: the picture taken
    // for an output time is shown at that time.
    std::thread display([&] {
        const uint64_t period = HostClock::ticks(1.0 / 60);
        uint64_t next = HostClock::now();
        double currentPts = -1;
        bool currentWhite = false;
        while (!stop) {
            next += period;
            const uint64_t now = HostClock::now();
            if (next > now) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
            }
            bool isNew = false;
            if (PicturePtr p = queue.takePictureForTime(TimeStamp::refresh(next, period))) {
                currentPts = p->pts;
                currentWhite = isWhite(*p);
                isNew = true;
                queue.recycle(std::move(p));
            }
            if (currentPts >= 0) {
                shown.push_back({hostSeconds(next), currentPts, isNew, currentWhite});
            }
        }
    });
    movie->attach(queue);
    const double pauseAt = seconds / 2;
    std::this_thread::sleep_for(std::chrono::duration<double>(pauseAt));
    movie->setRate(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    movie->setRate(1);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds - pauseAt - 1));
    stop = true;
    display.join();
    movie.reset();
    const auto frames = recorder.frames();

    // Each tone's host time, named by the media second of the white picture shown nearest.
    std::map<long, double> toneAt;
    for (size_t onset : fixtures::onsets(frames, 0.4f, fixtures::Recorder::kRate / 100)) {
        // The onset is found a few frames into the tone, where it crosses the threshold.
        const double heard = recorder.hostTimeOf(onset) - 5.6 / fixtures::Recorder::kRate;
        double best = 1e9;
        long second = -1;
        for (const Presentation& p : shown) {
            if (p.isNew && p.white && std::fabs(p.at - heard) < std::fabs(best)) {
                best = p.at - heard;
                second = std::lround(p.pts);
            }
        }
        if (second >= 0 && std::fabs(best) < 0.5) {
            toneAt[second] = heard;
        }
    }
    // Between two tones a second apart the sound runs unbroken: media time k + x is heard
    // at toneAt[k] + x. Stretches with the pause in them are left out.
    auto heardAt = [&](double pts, double* host) {
        const long k = static_cast<long>(std::floor(pts));
        const auto a = toneAt.find(k);
        const auto b = toneAt.find(k + 1);
        if (a == toneAt.end() || b == toneAt.end() ||
            std::fabs(b->second - a->second - 1) > 0.002) {
            return false;
        }
        *host = a->second + (pts - k);
        return true;
    };
    // The media time heard at a host time, from the tone before it, where unbroken.
    auto mediaAt = [&](double host, double* media) {
        for (const auto& [k, at] : toneAt) {
            double next = 0;
            if (host >= at && host < at + 1 && heardAt(k + 0.5, &next)) {
                *media = k + (host - at);
                return true;
            }
        }
        return false;
    };
    std::vector<double> newOffsets;  // ms: output time less the time its sound was heard
    std::vector<double> allOffsets;  // ms: media heard at the output time less the pts shown
    for (const Presentation& p : shown) {
        double host = 0;
        if (p.isNew && heardAt(p.pts, &host)) {
            newOffsets.push_back((p.at - host) * 1000);
        }
        double media = 0;
        if (mediaAt(p.at, &media)) {
            allOffsets.push_back((media - p.pts) * 1000);
        }
    }
    std::printf(
        "audio-video offset, %.0f s of a 2 s tone clip at 25 fps (%zu loops, a 1 s pause "
        "at %.0f s), 60 Hz output\n",
        seconds, static_cast<size_t>(seconds / 2), pauseAt);
    std::printf(
        "  tones heard %zu, pictures shown %zu, output times %zu; frame period %.2f ms, "
        "refresh period %.2f ms\n",
        toneAt.size(), newOffsets.size(), allOffsets.size(), kFramePeriod * 1000, 1000.0 / 60);
    report("new picture: shown at less its sound heard", newOffsets);
    report("every output: media heard less pts shown", allOffsets);
    std::printf("  aim: new pictures' median |x| under 5 ms, max |x| under %.2f ms\n",
                kFramePeriod * 1000);
    return newOffsets.empty() ? 1 : 0;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The sound server's own CPU seconds, when its pid can be found.
double serverCpuSeconds() {
    const char* runtime = std::getenv("PULSE_RUNTIME_PATH");
    if (!runtime) {
        return 0;
    }
    std::ifstream pidFile(std::string(runtime) + "/pid");
    long pid = 0;
    if (!(pidFile >> pid)) {
        return 0;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; stat >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int cpuRun(QApplication& app, const QString& withSound, const QString& without, double seconds) {
    MyView view;
    view.failures().setQuiet(true);
    view.resize(960, 540);
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_sound: OpenGL could not be set up\n");
        return 1;
    }
    struct Run {
        const QString* file;
        double cpu = 0;
        double server = 0;
    };
    // Alternating, twice each, so that a neighbour's load falls on both alike.
    std::vector<Run> runs = {{&without}, {&withSound}, {&without}, {&withSound}};
    for (Run& r : runs) {
        if (!view.sources().openMovie(*r.file)) {
            std::fprintf(stderr, "bench_sound: %s\n",
                         view.failures().last().toLocal8Bit().constData());
            return 1;
        }
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
        const double cpu = cpuSeconds();
        const double server = serverCpuSeconds();
        QTimer::singleShot(static_cast<int>(seconds * 1000), &wait, &QEventLoop::quit);
        wait.exec();
        r.cpu = cpuSeconds() - cpu;
        r.server = serverCpuSeconds() - server;
        view.sources().disposeSource();
    }
    (void)app;
    const double silent = runs[0].cpu + runs[2].cpu;
    const double sound = runs[1].cpu + runs[3].cpu;
    const double server = runs[1].server + runs[3].server;
    std::printf("CPU of %.0f s of 1080p25 playback in the window (twice each, alternating)\n",
                seconds);
    std::printf("  without sound      %.2f s per run\n", silent / 2);
    std::printf("  with AAC stereo    %.2f s per run  (%.3fx)\n", sound / 2, sound / silent);
    std::printf("  sound server       %.2f s per run  (with it: %.3fx)\n", server / 2,
                (sound + server) / silent);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(10.0, std::atof(argv[1])) : 60.0;
    if (!std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr,
                     "bench_sound: no sound server (run it through "
                     "scripts/with-sound-server)\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::string clip = dir.filePath(QStringLiteral("tones.mov")).toStdString();
    const QString big = dir.filePath(QStringLiteral("big.mp4"));
    const QString bigSilent = dir.filePath(QStringLiteral("big-silent.mp4"));
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=1920x1080:rate=25:duration=6 -f lavfi -i "
        "\"sine=frequency=440:sample_rate=48000:duration=6\" -ac 2 -c:v libx264 -preset "
        "veryfast -pix_fmt yuv420p -c:a aac -b:a 160k \"" +
        big.toStdString() + "\" && ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" +
        big.toStdString() + "\" -an -c copy \"" + bigSilent.toStdString() + "\"";
    if (!fixtures::makeToneMovie(clip, 2) || std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_sound: the clips could not be made\n");
        return 1;
    }
    if (int r = offsetRun(clip, seconds)) {
        return r;
    }
    return cpuRun(app, big, bigSilent, 10);
}

// Movie sound, measured against the sound server the benchmark runs beside
// (scripts/with-sound-server):
// 1. the audio-video offset over a minute of a tone clip (a tone and a white picture at every
//    whole second, two-second loop), with one pause: at each new picture, the output time it
//    was taken for less the time its sound was heard, as recorded from the sink's monitor;
//    and at every output time, the media time being heard less that of the picture shown.
//    Both beside one video frame period. The same at half and at twice the speed, the sound
//    time-stretched, for half as long each;
// 2. a speed change while playing: the time from the change until the pictures come at the
//    new pace (on the line the later pictures follow), over changes between all the speeds
//    the sound follows, beside two frame periods at the new speed;
// 3. the CPU time of 10 s of 1080p playback in the window with sound beside the same without.
// Usage: bench_sound [seconds of the offset run] [changes: the speed changes alone]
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

// A 60 Hz display on a thread of its own, stamped as the display link stamps its refreshes:
// the picture taken for an output time is shown at that time.
class Display {
public:
    explicit Display(FrameQueue& queue) : _queue(queue), _thread([this] { run(); }) {}
    ~Display() { stop(); }
    void stop() {
        _stop = true;
        if (_thread.joinable()) {
            _thread.join();
        }
    }
    // Every output time from the first picture on (after stop(), or under its own lock).
    std::vector<Presentation> shown() const {
        std::lock_guard lock(_mutex);
        return _shown;
    }

private:
    void run() {
        const uint64_t period = HostClock::ticks(1.0 / 60);
        uint64_t next = HostClock::now();
        double currentPts = -1;
        bool currentWhite = false;
        while (!_stop) {
            next += period;
            const uint64_t now = HostClock::now();
            if (next > now) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
            }
            bool isNew = false;
            if (PicturePtr p = _queue.takePictureForTime(TimeStamp::refresh(next, period))) {
                currentPts = p->pts;
                currentWhite = isWhite(*p);
                isNew = true;
                _queue.recycle(std::move(p));
            }
            if (currentPts >= 0) {
                std::lock_guard lock(_mutex);
                _shown.push_back({hostSeconds(next), currentPts, isNew, currentWhite});
            }
        }
    }

    FrameQueue& _queue;
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::vector<Presentation> _shown;
    std::thread _thread;
};

int offsetRun(const std::string& clip, double seconds, double speed) {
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
    Display display(queue);
    movie->attach(queue);
    // Changed to while it plays, as the keys do.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    movie->setRate(static_cast<float>(speed));
    const double pauseAt = seconds / 2;
    std::this_thread::sleep_for(std::chrono::duration<double>(pauseAt));
    movie->setRate(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    movie->setRate(static_cast<float>(speed));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds - pauseAt - 1));
    display.stop();
    const std::vector<Presentation> shown = display.shown();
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
    // Between two tones a second of the movie apart the sound runs unbroken: media time k + x
    // is heard at toneAt[k] + x / speed. Stretches with the pause in them are left out.
    const double second = 1 / speed;
    auto heardAt = [&](double pts, double* host) {
        const long k = static_cast<long>(std::floor(pts));
        const auto a = toneAt.find(k);
        const auto b = toneAt.find(k + 1);
        if (a == toneAt.end() || b == toneAt.end() ||
            std::fabs(b->second - a->second - second) > 0.002 + 0.01 * second) {
            return false;
        }
        *host = a->second + (pts - k) * second;
        return true;
    };
    // The media time heard at a host time, from the tone before it, where unbroken.
    auto mediaAt = [&](double host, double* media) {
        for (const auto& [k, at] : toneAt) {
            double next = 0;
            if (host >= at && host < at + second && heardAt(k + 0.5, &next)) {
                *media = k + (host - at) / second;
                return true;
            }
        }
        return false;
    };
    std::vector<double> newOffsets;  // ms: output time less the time its sound was heard
    // ms of host time: media heard at the output time less the pts shown, at the speed
    std::vector<double> allOffsets;
    for (const Presentation& p : shown) {
        double host = 0;
        if (p.isNew && heardAt(p.pts, &host)) {
            newOffsets.push_back((p.at - host) * 1000);
        }
        double media = 0;
        if (mediaAt(p.at, &media)) {
            allOffsets.push_back((media - p.pts) * second * 1000);
        }
    }
    std::printf(
        "audio-video offset at %gx, %.0f s of a 2 s tone clip at 25 fps (a 1 s pause "
        "at %.0f s), 60 Hz output\n",
        speed, seconds, pauseAt);
    std::printf(
        "  tones heard %zu, pictures shown %zu, output times %zu; frame period %.2f ms, "
        "refresh period %.2f ms\n",
        toneAt.size(), newOffsets.size(), allOffsets.size(), kFramePeriod * 1000, 1000.0 / 60);
    report("new picture: shown at less its sound heard", newOffsets);
    report("every output: media heard less pts shown", allOffsets);
    std::printf(
        "  aim: new pictures' median |x| under 5 ms, max |x| under %.2f ms (a frame period "
        "at the speed)\n",
        kFramePeriod * second * 1000);
    return newOffsets.empty() ? 1 : 0;
}

// Speed changes while the tone clip plays, with its sound or (the same clip without it) on
// the host clock alone: for each, the time from the change until the pictures are on the line
// that those of the next second follow (each shown within a refresh of where that line puts
// it), and that line's slope against the speed.
int changeRun(const std::string& clip, bool withSound) {
    std::string error;
    auto movie = Movie::open(clip, &error);
    if (!movie) {
        std::fprintf(stderr, "bench_sound: %s\n", error.c_str());
        return 1;
    }
    FrameQueue queue(4096);
    Display display(queue);
    movie->attach(queue);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double speeds[] = {2, 1, 0.5, 0.25, 1, 4, 0.5, 2, 0.25, 4, 1, 0.5, 4, 2, 0.25, 1};
    constexpr double kHeld = 1.6;                    // seconds at each speed
    std::vector<std::pair<double, double>> changes;  // host seconds, speed
    for (double speed : speeds) {
        changes.emplace_back(hostSeconds(HostClock::now()), speed);
        movie->setRate(static_cast<float>(speed));
        std::this_thread::sleep_for(std::chrono::duration<double>(kHeld));
    }
    display.stop();
    const std::vector<Presentation> shown = display.shown();
    movie.reset();
    const double refresh = 1.0 / 60;
    std::vector<double> ms;
    std::vector<double> periods;  // the same in frame periods at the new speed
    double worstSlope = 0;
    int never = 0;
    std::vector<double> early;  // pace over the first 0.35 s, against the speed
    for (const auto& [at, speed] : changes) {
        std::vector<const Presentation*> after;
        for (const Presentation& p : shown) {
            if (p.isNew && p.at > at && p.at < at + kHeld - 0.05) {
                after.push_back(&p);
            }
        }
        // The line of the later pictures: least squares of pts against host time.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Presentation* p : after) {
            if (p->at > at + 0.6) {
                const double x = p->at - at;
                n += 1, sx += x, sy += p->pts, sxx += x * x, sxy += x * p->pts;
            }
        }
        if (n < 3) {
            ++never;
            continue;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double base = (sy - slope * sx) / n;
        // The pace of the first pictures after the change.
        for (size_t i = after.size(); i-- > 1;) {
            if (after[i]->at <= at + 0.35) {
                early.push_back((after[i]->pts - after[0]->pts) / (after[i]->at - after[0]->at) /
                                speed);
                break;
            }
        }
        worstSlope = std::max(worstSlope, std::fabs(slope / speed - 1));
        // The first picture from which on every one is where the line shows it.
        size_t first = after.size();
        for (size_t i = after.size(); i-- > 0;) {
            const double due = at + (after[i]->pts - base) / slope;
            if (std::fabs(after[i]->at - due) > refresh) {
                break;
            }
            first = i;
        }
        if (first == after.size()) {
            std::printf("  to %gx: never, pace %.3f of the speed\n", speed, slope / speed);
            ++never;
            continue;
        }
        const double latency = after[first]->at - at;
        std::printf("  to %gx: %.0f ms, pace %.3f of the speed\n", speed, latency * 1000,
                    slope / speed);
        ms.push_back(latency * 1000);
        periods.push_back(latency / (kFramePeriod / speed));
    }
    std::printf("speed change while playing %s (%zu changes among 1/4x to 4x), 60 Hz\n",
                withSound ? "with sound" : "without sound", changes.size());
    std::printf(
        "  until the pictures come at the new pace   median %6.1f  p95 %6.1f  max %6.1f ms\n",
        percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0));
    std::printf("  the same in frame periods at the new speed median %.2f  p95 %.2f  max %.2f\n",
                percentile(periods, 0.5), percentile(periods, 0.95), percentile(periods, 1.0));
    std::printf("  pace against the speed: worst %.2f%% off; changes never settled: %d\n",
                worstSlope * 100, never);
    std::printf("  pace of the first 0.35 s against the speed  min %.3f  median %.3f  max %.3f\n",
                percentile(early, 0), percentile(early, 0.5), percentile(early, 1.0));
    std::printf("  aim: within two frame periods at the new speed\n");
    return ms.empty() ? 1 : 0;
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
    const std::string silentClip = dir.filePath(QStringLiteral("tones-silent.mov")).toStdString();
    const QString big = dir.filePath(QStringLiteral("big.mp4"));
    const QString bigSilent = dir.filePath(QStringLiteral("big-silent.mp4"));
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=1920x1080:rate=25:duration=6 -f lavfi -i "
        "\"sine=frequency=440:sample_rate=48000:duration=6\" -ac 2 -c:v libx264 -preset "
        "veryfast -pix_fmt yuv420p -c:a aac -b:a 160k \"" +
        big.toStdString() + "\" && ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" +
        big.toStdString() + "\" -an -c copy \"" + bigSilent.toStdString() + "\"";
    const std::string silence = "ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + clip +
                                "\" -an -c copy \"" + silentClip + "\"";
    if (!fixtures::makeToneMovie(clip, 2) || std::system(make.c_str()) != 0 ||
        std::system(silence.c_str()) != 0) {
        std::fprintf(stderr, "bench_sound: the clips could not be made\n");
        return 1;
    }
    const bool changesOnly = argc > 2 && std::string(argv[2]) == "changes";
    for (const double speed : {1.0, 0.5, 2.0}) {
        if (changesOnly) {
            break;
        }
        if (int r = offsetRun(clip, speed == 1.0 ? seconds : seconds / 2, speed)) {
            return r;
        }
    }
    if (int r = changeRun(clip, true)) {
        return r;
    }
    if (int r = changeRun(silentClip, false)) {
        return r;
    }
    return cpuRun(app, big, bigSilent, 10);
}

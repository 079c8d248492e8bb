// Playback as a user sees it: 1920x1080 and 3840x2160 H.264 movies made here, opened on this
// machine's OpenGL.
//  1. CPU seconds of the whole process over the same stretch of playback (trail length 1),
//     at 1080p and at 4K, for the viewer itself (the corvinel program, its window fitted to
//     the movie on the screen), for mpv where it is installed, `--vo=gpu` (drawing through
//     the same OpenGL, on its software path here) and `--vo=x11` (no OpenGL), both windows
//     fitted to 1920x1080, and for `ffmpeg -re` decoding and converting to RGBA (the floor:
//     what any player of this movie has to do). The programs take turns, several rounds, so
//     that a busy machine weighs on all of them alike. The ratios are printed beside their
//     aims: below 0.65x `--vo=gpu` at 1080p; below 0.6x `--vo=gpu` and 1.2x `--vo=x11` at
//     4K. `--vo=x11` stays printed at 1080p as the limit to approach.
//  2. Long trails in this process at the movie's size: renders per second and images lost
//     over a stretch of playback at several lengths, with and without spinning.
//  3. A still picture (a 1920x1080 PNG) in the viewer: the share of a core it takes while
//     nothing changes, which should be a paused movie's.
//  4. Peak resident memory (VmHWM) of the viewer and of mpv, `--vo=gpu` (drawing through the
//     same OpenGL, on its software path here) and `--vo=x11`, playing the same 1080p and 4K
//     movies for the same time at trail length 1, each window fitted to the screen; the
//     ratio to `--vo=gpu`'s is printed beside its aim (at most 1.5x at 1080p, 1.3x at 4K),
//     the one to `--vo=x11`'s beside it as a limit to approach: that output keeps no OpenGL
//     textures, and nothing for steps back. mpv's columns are left out where it is not
//     installed.
//  5. Trail 51 of the 1080p movie seen from the side at its own size, with its frames' mipmaps
//     and without: renders per second, the slowest second, pictures dropped and CPU.
// Run under a virtual X server (scripts/bench); needs the ffmpeg command with libx264.
// Usage: bench_playback [seconds of playback measured per run, default 8] [cpu: part 1 alone]
//        bench_playback side   (part 5 alone)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildPrograms.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

constexpr int kRounds = 3;
constexpr double kWarmUpSeconds = 3;
constexpr double kTrailSeconds = 20;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
    return text;
}

// User and system time of a running process and all its threads, from /proc; -1 when gone.
double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields 3.. of proc(5); utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 3 && field == "Z") {
            return -1;
        }
        if (n == 14) {
            utime = std::atof(field.c_str());
        } else if (n == 15) {
            stime = std::atof(field.c_str());
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Contender {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=value, added to this process's environment
    std::vector<double> cpu;       // seconds per round
};

// The peak resident memory of a running process so far, in MB, from /proc; -1 when gone.
double peakResidentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024;  // kB
        }
    }
    return -1;
}

// Starts the program, lets it warm up, and returns the CPU seconds it spends over the next
// `seconds`; -1 when it could not be started or stopped before the end. `peakMb`, when given,
// receives its peak resident memory over the whole run.
double measure(const Contender& c, double seconds, double* peakMb = nullptr) {
    const pid_t pid = spawnQuietly(c.argv, c.env);
    if (pid < 0) {
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    const double start = processCpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double end = processCpuSeconds(pid);
    if (peakMb) {
        *peakMb = peakResidentMb(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (start < 0 || end < 0 || (peakMb && *peakMb < 0)) {
        return -1;
    }
    return end - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The viewer's home folder, this run's own: a viewer of another run beside it (another
// checkout's bench on a shared machine) would otherwise be the running instance that takes
// its file, and this one would end at once.
std::filesystem::path benchHome() {
    return std::filesystem::temp_directory_path() / "corvinel-bench-playback" /
           ("home-" + std::to_string(getpid()));
}

// A 10 s movie of that size at 30 fps (H.264, yuv420p), made once.
std::string makeMovie(int width = 1920, int height = 1080) {
    const auto dir = std::filesystem::temp_directory_path() / "corvinel-bench-playback";
    std::filesystem::create_directories(dir);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string movie =
        (dir / (height == 1080 ? "testsrc2-1080p30.mp4" : "testsrc2-" + size + "-30.mp4")).string();
    if (!std::filesystem::exists(movie)) {
        std::printf("making %s (10 s of %s at 30 fps, libx264)...\n", movie.c_str(), size.c_str());
        std::fflush(stdout);
        // The large one faster: its memory is what it is measured for.
        const std::string preset = height > 1080 ? "veryfast" : "medium";
        const std::string make =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=s=" +
            size + ":r=30:d=10 -c:v libx264 -preset " + preset + " -pix_fmt yuv420p '" + movie +
            ".part.mp4' && mv '" + movie + ".part.mp4' '" + movie + "'";
        if (std::system(make.c_str()) != 0) {
            return {};
        }
    }
    return movie;
}

// The viewer as a user starts it, in folders of its own: no running instance takes its file,
// and no preferences are read or written.
Contender viewerOf(const std::string& file) {
    const auto home = benchHome();
    const auto runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return {"corvinel",
            {CORVINEL_VIEWER, file},
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
             "XDG_RUNTIME_DIR=" + runtime.string()},
            {}};
}

// mpv on that output, its window fitted to the screen as the viewer's is.
Contender mpvOn(const std::string& vo, const std::string& movie) {
    std::vector<std::string> argv{"mpv",
                                  "--no-config",
                                  vo,
                                  "--hwdec=no",
                                  "--no-audio",
                                  "--loop-file=inf",
                                  "--really-quiet",
                                  "--autofit=1920x1080"};
    if (vo == "--vo=gpu") {
        argv.emplace_back("--gpu-sw");  // the software OpenGL the viewer has here
    }
    argv.push_back(movie);
    return {"mpv " + vo + " --hwdec=no", argv, {}, {}};
}

// 1. The viewer, mpv on both outputs and the floor, each in its own process, at 1080p and 4K.
// The aims are ratios to mpv in the same run: below `aimGpu` of `--vo=gpu` (the same OpenGL),
// and below `aimX11` of `--vo=x11` where there is one; that output draws nothing through
// OpenGL, so elsewhere it is a limit to approach, as the floor is.
struct CpuCase {
    int width, height;
    const char* name;
    double aimGpu;
    double aimX11;  // 0: no aim, a limit
};

bool comparePrograms(const CpuCase& size, double seconds) {
    const std::string movie = makeMovie(size.width, size.height);
    if (movie.empty()) {
        std::fprintf(stderr, "bench_playback: could not make the %s movie\n", size.name);
        return false;
    }
    std::vector<Contender> contenders{viewerOf(movie)};
    const bool haveMpv = onPath("mpv");
    if (haveMpv) {
        contenders.push_back(mpvOn("--vo=gpu", movie));
        contenders.push_back(mpvOn("--vo=x11", movie));
    }
    contenders.push_back(
        {"ffmpeg -re, to RGBA (floor)",
         {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1",
          "-i", movie, "-pix_fmt", "rgba", "-f", "null", "-"},
         {},
         {}});

    const std::string loadBefore = loadAverage();
    for (int round = 0; round < kRounds; ++round) {
        for (Contender& c : contenders) {
            const double cpu = measure(c, seconds);
            if (cpu < 0) {
                std::fprintf(stderr, "bench_playback: %s did not run to the end\n", c.name.c_str());
                return false;
            }
            c.cpu.push_back(cpu);
        }
    }
    std::printf(
        "1. CPU seconds over %.0f s of playback at %dx%d, trail length 1, windows fit to "
        "1920x1080 (median of %d alternating rounds; load average %s before, %s after):\n",
        seconds, size.width, size.height, kRounds, loadBefore.c_str(), loadAverage().c_str());
    for (const Contender& c : contenders) {
        std::printf("   %-30s %6.2f s   (rounds:", c.name.c_str(), median(c.cpu));
        for (double v : c.cpu) {
            std::printf(" %.2f", v);
        }
        std::printf(")\n");
    }
    const double ours = median(contenders.front().cpu);
    const double floor = median(contenders.back().cpu);
    if (haveMpv) {
        const double gpu = ours / median(contenders[1].cpu);
        const double x11 = ours / median(contenders[2].cpu);
        std::printf("   %-5s ratio to mpv --vo=gpu %.2f (aim < %.2f)  %s\n", size.name, gpu,
                    size.aimGpu, gpu < size.aimGpu ? "ok" : "OVER");
        if (size.aimX11 > 0) {
            std::printf(
                "   %-5s ratio to mpv --vo=x11 %.2f (aim < %.2f; the limit, no OpenGL)  %s\n",
                size.name, x11, size.aimX11, x11 < size.aimX11 ? "ok" : "OVER");
        } else {
            std::printf("   %-5s ratio to mpv --vo=x11 %.2f (the limit to approach: no OpenGL)\n",
                        size.name, x11);
        }
    } else {
        std::printf("   ratio to mpv   (mpv is not installed)\n");
    }
    std::printf("   %-5s ratio to floor %.2f (aim < 2.0)\n", size.name, ours / floor);
    std::fflush(stdout);
    return true;
}

// 4. Peak resident memory beside mpv's, at 1080p and 4K.
bool compareMemory(double seconds) {
    struct Size {
        int width, height;
        const char* name;
        double aim;  // the most the viewer may take, as a multiple of mpv's
    };
    const Size sizes[] = {{1920, 1080, "1080p", 1.5}, {3840, 2160, "4K", 1.3}};
    const bool haveMpv = onPath("mpv");
    std::printf(
        "4. Peak resident memory over %.0f s of playback at 30 fps, trail length 1 (median of "
        "%d rounds):\n",
        kWarmUpSeconds + seconds, kRounds);
    if (!haveMpv) {
        std::printf("   (mpv is not installed: the viewer's figures alone)\n");
    }
    for (const Size& size : sizes) {
        const std::string movie = makeMovie(size.width, size.height);
        if (movie.empty()) {
            std::fprintf(stderr, "bench_playback: could not make the %s movie\n", size.name);
            return false;
        }
        std::vector<Contender> contenders{viewerOf(movie)};
        if (haveMpv) {
            for (const char* vo : {"--vo=gpu", "--vo=x11"}) {
                Contender mpv = mpvOn(vo, movie);
                mpv.name = std::string("mpv ") + vo;
                contenders.push_back(std::move(mpv));
            }
        }
        std::vector<std::vector<double>> peaks(contenders.size());
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < contenders.size(); ++i) {
                double peak = -1;
                if (measure(contenders[i], seconds, &peak) < 0) {
                    std::fprintf(stderr, "bench_playback: %s did not run to the end\n",
                                 contenders[i].name.c_str());
                    return false;
                }
                peaks[i].push_back(peak);
            }
        }
        const double ours = median(peaks[0]);
        std::printf("   %-5s %-14s %6.0f MB\n", size.name, "corvinel", ours);
        for (size_t i = 1; i < contenders.size(); ++i) {
            const double theirs = median(peaks[i]);
            const double ratio = ours / theirs;
            if (i == 1) {
                std::printf("   %-5s %-14s %6.0f MB   ratio %.2f (aim <= %.1f)  %s\n", size.name,
                            contenders[i].name.c_str(), theirs, ratio, size.aim,
                            ratio <= size.aim ? "ok" : "OVER");
            } else {
                std::printf("   %-5s %-14s %6.0f MB   ratio %.2f (a limit to approach)\n",
                            size.name, contenders[i].name.c_str(), theirs, ratio);
            }
        }
        std::fflush(stdout);
    }
    return true;
}

// 3. A still picture, shown and left alone.
bool stillPicture(double seconds) {
    const auto dir = std::filesystem::temp_directory_path() / "corvinel-bench-playback";
    const auto home = benchHome();
    const auto runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string picture = (dir / "testsrc2-1080p.png").string();
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=s=1920x1080 -frames:v 1 '" +
        picture + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_playback: could not make the picture\n");
        return false;
    }
    const Contender viewer{
        "corvinel",
        {CORVINEL_VIEWER, picture},
        {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
         "XDG_RUNTIME_DIR=" + runtime.string()},
        {}};
    std::vector<double> cpu;
    for (int round = 0; round < kRounds; ++round) {
        const double spent = measure(viewer, seconds);
        if (spent < 0) {
            std::fprintf(stderr, "bench_playback: the viewer did not run to the end\n");
            return false;
        }
        cpu.push_back(spent);
    }
    std::printf(
        "3. A still picture, 1920x1080 PNG, left alone for %.0f s: %.2f %% of a core "
        "(median of %d rounds; aim < 1 %%, as paused)\n",
        seconds, 100 * median(cpu) / seconds, kRounds);
    return true;
}

// 2. Long trails: what the display shows of the movie while the trail is long.
struct Shown {
    std::mutex mutex;
    int64_t last = -1;           // newest frame's sequence at the previous presentation
    int presentations = 0;       // renders presented
    int images = 0;              // presentations with a newer frame than the one before
    int dropped = 0;             // frames the movie delivered that never became the newest
    std::vector<int> perSecond;  // new images in each second since the reset
    double since = 0;
    // The display thread's own CPU seconds at the first presentation since the reset and at
    // the latest (negative before the first).
    double displayFrom = -1;
    double displayCpu = 0;

    // A presentation with `newest` in front; the mutex held.
    void presented(const FrameTexture* newest) {
        ++presentations;
        if (!newest || newest->sequence == last) {
            return;
        }
        if (last >= 0 && newest->sequence > last + 1) {
            dropped += static_cast<int>(newest->sequence - last - 1);
        }
        last = newest->sequence;
        ++images;
        const auto second = static_cast<size_t>(wallSeconds() - since);
        if (second < perSecond.size()) {
            ++perSecond[second];
        }
    }
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Shows the view, waits for its OpenGL and opens the movie in it; false (and says why) when
// either fails.
bool showAndOpen(MyView& view, const std::string& movie) {
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(20000)) {
        std::fprintf(stderr, "bench_playback: OpenGL could not be set up\n");
        return false;
    }
    if (!view.sources().openMovie(QString::fromStdString(movie))) {
        std::fprintf(stderr, "bench_playback: %s\n",
                     view.failures().last().toLocal8Bit().constData());
        return false;
    }
    return true;
}

bool longTrails(const std::string& movie) {
    MyView view;
    view.failures().setQuiet(true);
    view.resize(640, 360);
    Shown shown;
    RendererHooks::setPresentedHook(*view.renderer(), [&](const FrameTexture* newest) {
        std::lock_guard lock(shown.mutex);
        shown.presented(newest);
    });
    if (!showAndOpen(view, movie)) {
        return false;
    }
    QTest::qWait(1000);  // the window fit and the decoder's first frames
    std::printf(
        "2. Long trails in a %dx%d view, %.0f s each (aim: 30 renders/s, no image lost; "
        "load average %s):\n",
        view.width(), view.height(), kTrailSeconds, loadAverage().c_str());
    std::printf("   %-6s %-9s %9s %13s %8s %8s %9s\n", "length", "mode", "renders/s",
                "min images/s", "images", "dropped", "cpu s");
    for (const bool spinning : {false, true}) {
        for (const uint32_t length : {21u, 51u}) {
            view.renderer()->changeLook([&](TrailLook& look) {
                look.mode = (spinning) ? TrailMode::Spinning : TrailMode::Normal;
            });
            view.renderer()->changeLook([&](TrailLook& look) { look.length = length; });
            if (!QTest::qWaitFor(
                    [&] { return RendererHooks::trailSize(*view.renderer()) == length; }, 10000)) {
                std::fprintf(stderr, "bench_playback: the trail did not reach %u frames\n", length);
                return false;
            }
            {
                std::lock_guard lock(shown.mutex);
                shown.presentations = shown.images = shown.dropped = 0;
                shown.perSecond.assign(static_cast<size_t>(kTrailSeconds), 0);
                shown.since = wallSeconds();
            }
            const double cpu = ownCpuSeconds();
            QTest::qWait(static_cast<int>(kTrailSeconds * 1000));
            std::lock_guard lock(shown.mutex);
            const int slowest = *std::min_element(shown.perSecond.begin(), shown.perSecond.end());
            std::printf("   %-6u %-9s %9.1f %13d %8d %8d %9.2f\n", length,
                        spinning ? "spinning" : "normal", shown.presentations / kTrailSeconds,
                        slowest, shown.images, shown.dropped, ownCpuSeconds() - cpu);
            std::fflush(stdout);
        }
    }
    return true;
}

// 5. Trail 51 at 1080p seen from the side: the movie at its own size in a 1920x1080 view, the
// camera drawn back and orbited 35 degrees about the trail, as the README's pictures show it,
// where nearly every frame is drawn a quarter of its size or less. Each mode twice: with the
// pictures alone, drawn bilinearly (the reference, as before mipmaps), and with mipmaps.
bool sideTrail(const std::string& movie) {
    MyView view;
    view.failures().setQuiet(true);
    Shown shown;
    RendererHooks::setPresentedHook(*view.renderer(), [&](const FrameTexture* newest) {
        std::lock_guard lock(shown.mutex);
        shown.displayCpu = threadCpuSeconds();  // on the display thread
        if (shown.displayFrom < 0) {
            shown.displayFrom = shown.displayCpu;
        }
        shown.presented(newest);
    });
    view.resize(1920, 1080);
    if (!showAndOpen(view, movie)) {
        return false;
    }
    QTest::qWait(1000);  // the window fit, which puts the camera back home
    view.resize(1920, 1080);
    constexpr uint32_t kLength = 51;
    std::printf(
        "5. Trail %u of the 1920x1080 movie from the side (drawn back 7, orbited 35 degrees) in "
        "a %dx%d view, %.0f s each (load average %s); aim: 30 renders/s, the slowest second 29 "
        "images or more, none dropped, and with mipmaps at most 0.75 of the CPU of the "
        "pictures alone:\n",
        kLength, view.width(), view.height(), kTrailSeconds, loadAverage().c_str());
    std::printf("   %-9s %-15s %9s %13s %8s %8s %14s %14s %18s\n", "mode", "textures", "renders/s",
                "min images/s", "images", "dropped", "cpu s per 8 s", "cpu ms/render",
                "display ms/render");
    for (const bool spinning : {false, true}) {
        double cpuPer8[2] = {};
        for (const bool mipmaps : {false, true}) {
            view.renderer()->changeLook([&](TrailLook& look) {
                look.mode = spinning ? TrailMode::Spinning : TrailMode::Normal;
                look.length = 1;  // the trail made again with the textures of this run
            });
            RendererHooks::setMipmaps(*view.renderer(), mipmaps);
            if (!QTest::qWaitFor([&] { return RendererHooks::trailSize(*view.renderer()) == 1; },
                                 10000)) {
                std::fprintf(stderr, "bench_playback: the trail did not shrink to 1 frame\n");
                return false;
            }
            view.renderer()->changeLook([&](TrailLook& look) { look.length = kLength; });
            view.renderer()->moveCamera([&](Camera& camera) {
                const TimeStamp now = TimeStamp::current();
                camera.panX(-1.3, 0, -7, now);
                camera.rotateX(-35, 12, now);
            });
            if (!QTest::qWaitFor(
                    [&] { return RendererHooks::trailSize(*view.renderer()) == kLength; }, 10000)) {
                std::fprintf(stderr, "bench_playback: the trail did not reach %u frames\n",
                             kLength);
                return false;
            }
            {
                std::lock_guard lock(shown.mutex);
                shown.presentations = shown.images = shown.dropped = 0;
                shown.perSecond.assign(static_cast<size_t>(kTrailSeconds), 0);
                shown.since = wallSeconds();
                shown.displayFrom = -1;
            }
            const double cpu = ownCpuSeconds();
            QTest::qWait(static_cast<int>(kTrailSeconds * 1000));
            {
                // Not held over the camera's reset: the hook takes it under the view lock.
                std::lock_guard lock(shown.mutex);
                const int slowest =
                    *std::min_element(shown.perSecond.begin(), shown.perSecond.end());
                cpuPer8[mipmaps] = (ownCpuSeconds() - cpu) * 8 / kTrailSeconds;
                // What one render costs, whatever the machine's load let through.
                const double perRender =
                    1e3 * cpuPer8[mipmaps] * kTrailSeconds / 8 / std::max(1, shown.presentations);
                // The display thread's share: the upload, the render and the presentation.
                const double displayPerRender =
                    1e3 * (shown.displayCpu - std::max(0.0, shown.displayFrom)) /
                    std::max(1, shown.presentations - 1);
                std::printf("   %-9s %-15s %9.1f %13d %8d %8d %14.2f %14.1f %18.1f\n",
                            spinning ? "spinning" : "normal",
                            mipmaps ? "mipmapped" : "pictures alone",
                            shown.presentations / kTrailSeconds, slowest, shown.images,
                            shown.dropped, cpuPer8[mipmaps], perRender, displayPerRender);
                std::fflush(stdout);
            }
            view.renderer()->resetCamera();
        }
        std::printf("   %-9s cpu with mipmaps / pictures alone %.2f (aim <= 0.75)\n",
                    spinning ? "spinning" : "normal", cpuPer8[1] / cpuPer8[0]);
    }
    RendererHooks::setMipmaps(*view.renderer(), true);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 8.0;
    // "cpu" after the seconds: the first part alone.
    const bool cpuOnly = argc > 2 && std::strcmp(argv[2], "cpu") == 0;
    const std::string movie = makeMovie();
    if (movie.empty()) {
        std::fprintf(stderr, "could not make the movie (is libx264 in this ffmpeg?)\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "side") == 0) {
        QApplication app(argc, argv);
        return sideTrail(movie) ? 0 : 1;
    }
    const CpuCase cpuCases[] = {{1920, 1080, "1080p", 0.65, 0}, {3840, 2160, "4K", 0.6, 1.2}};
    for (const CpuCase& size : cpuCases) {
        if (!comparePrograms(size, seconds)) {
            return 1;
        }
    }
    if (cpuOnly) {
        return 0;
    }
    if (!stillPicture(seconds) || !compareMemory(seconds)) {
        return 1;
    }
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(benchHome(), ignored);
    QApplication app(argc, argv);
    return longTrails(movie) && sideTrail(movie) ? 0 : 1;
}

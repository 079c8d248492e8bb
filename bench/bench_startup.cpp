// Time to the first picture: from a program's start to its movie's first picture on the
// screen, for a 1920x1080 H.264 movie, for the viewer and for mpv (--vo=x11 and --vo=gpu)
// where it is installed, in turns, several rounds. The movie's pictures carry a magenta square
// in their middle; the screen's centre is read from the X server every few milliseconds until
// it shows the square, so every program is timed by the same eye.
// Run under a virtual X server (scripts/bench); needs the ffmpeg command with libx264.
// A second build of the viewer named after the rounds (one from before a change) is timed in
// the same turns, beside the first.
// Usage: bench_startup [rounds, default 7] [another viewer program]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildPrograms.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using corvinel::onPath;
using corvinel::ownViewerFolders;
using corvinel::spawnQuietly;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGiveUpSeconds = 15;

std::string makeMovie() {
    const auto dir = std::filesystem::temp_directory_path() / "corvinel-bench-startup";
    std::filesystem::create_directories(dir);
    const std::string movie = (dir / "square-1080p30.mp4").string();
    if (!std::filesystem::exists(movie)) {
        std::printf("making %s (10 s of 1920x1080 at 30 fps, libx264)...\n", movie.c_str());
        std::fflush(stdout);
        const std::string make =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=s=1920x1080:r=30:d=10,drawbox=x=760:y=340:w=400:h=400:color=magenta:t=fill "
            "-c:v libx264 -preset medium -pix_fmt yuv420p '" +
            movie + ".part.mp4' && mv '" + movie + ".part.mp4' '" + movie + "'";
        if (std::system(make.c_str()) != 0) {
            return {};
        }
    }
    return movie;
}

// The screen's centre shows the magenta square: most of a small patch there is close to it
// (the picture is scaled and its colours converted, so not exactly).
bool squareShown(QScreen* screen) {
    const QRect g = screen->geometry();
    const QImage patch =
        screen->grabWindow(0, g.center().x() - 8, g.center().y() - 8, 16, 16).toImage();
    if (patch.isNull()) {
        return false;
    }
    int close = 0;
    for (int y = 0; y < patch.height(); ++y) {
        for (int x = 0; x < patch.width(); ++x) {
            const QRgb p = patch.pixel(x, y);
            close += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200;
        }
    }
    return close > patch.width() * patch.height() * 3 / 4;
}

struct Contender {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=value, added to this process's environment
    std::vector<double> seconds;   // per round
};

// Starts the program and returns the seconds until its picture is on the screen, then ends
// it and waits until the screen no longer shows it; -1 when it never showed.
double timeToPicture(const Contender& c, QScreen* screen) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawnQuietly(c.argv, c.env);
    if (pid < 0) {
        return -1;
    }
    double seconds = -1;
    while (std::chrono::duration<double>(Clock::now() - start).count() < kGiveUpSeconds) {
        if (squareShown(screen)) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const Clock::time_point gone = Clock::now();
    while (squareShown(screen) && Clock::now() - gone < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string movie = makeMovie();
    if (movie.empty()) {
        std::fprintf(stderr, "bench_startup: ffmpeg could not make the movie\n");
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();

    std::vector<Contender> contenders;
    contenders.push_back(
        {"corvinel",
         {CORVINEL_VIEWER, movie},
         ownViewerFolders(std::filesystem::temp_directory_path() / "corvinel-bench-startup"),
         {}});
    if (argc > 2) {
        contenders.push_back(
            {std::string("other ") + std::filesystem::path(argv[2]).filename().string(),
             {argv[2], movie},
             ownViewerFolders(std::filesystem::temp_directory_path() / "corvinel-bench-startup"),
             {}});
    }
    const bool haveMpv = onPath("mpv");
    if (haveMpv) {
        // --gpu-sw: mpv takes Mesa's software OpenGL, the viewer's too, only when told.
        contenders.push_back({"mpv --vo=x11",
                              {"mpv", "--no-config", "--vo=x11", "--hwdec=no", "--no-audio",
                               "--autofit=1920x1080", "--really-quiet", movie},
                              {},
                              {}});
        contenders.push_back({"mpv --vo=gpu",
                              {"mpv", "--no-config", "--vo=gpu", "--gpu-sw", "--hwdec=no",
                               "--no-audio", "--autofit=1920x1080", "--really-quiet", movie},
                              {},
                              {}});
    }
    // A first start of each, not counted: the files and libraries come into the page cache.
    for (Contender& c : contenders) {
        timeToPicture(c, screen);
    }
    for (int round = 0; round < rounds; ++round) {
        for (Contender& c : contenders) {
            const double s = timeToPicture(c, screen);
            if (s < 0) {
                std::fprintf(stderr, "bench_startup: %s never showed its picture\n",
                             c.name.c_str());
                return 1;
            }
            c.seconds.push_back(s);
        }
    }
    std::printf(
        "time from the start to the first picture on screen, 1920x1080 H.264 (median of "
        "%d rounds, ms):\n",
        rounds);
    for (const Contender& c : contenders) {
        std::printf("   %-16s %6.0f   (rounds:", c.name.c_str(), median(c.seconds) * 1000);
        for (double v : c.seconds) {
            std::printf(" %.0f", v * 1000);
        }
        std::printf(")\n");
    }
    if (haveMpv) {
        const size_t mpv = contenders.size() - 2;
        const double fastest =
            std::min(median(contenders[mpv].seconds), median(contenders[mpv + 1].seconds));
        std::printf("   ratio to mpv's fastest %.2f (aim <= 1.0)\n",
                    median(contenders[0].seconds) / fastest);
    } else {
        std::printf("   ratio to mpv   (mpv is not installed)\n");
    }
    return 0;
}

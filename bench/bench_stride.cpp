// A trail of every 10th picture of a 1920x1080 H.264 movie at 240 pictures a second, made
// here, played at 1x in a view whose display ticks at 30 Hz, with a trail of 51 frames (so that
// it spans 500 pictures, about two seconds), against the same at stride 1:
//  - the movie's pictures delivered a second (240 at 1x, where the machine decodes that fast),
//    renders per second, and the ticks that went by without one (aim: 30, none missed);
//  - pictures on the stride that never reached the trail, though most pictures of the movie
//    never reach the screen at 30 Hz (aim: none lost);
//  - a seek while paused at stride 10 (a jump, Home): the time until its picture shows, and until
//  the whole
//    trail behind it (500 pictures back) is made again;
//  - the memory held: the trail's textures, all textures alive, the pictures in the frame
//    queue and the decoder's own, and the process's resident size (aim: stride 10 no more
//    than stride 1);
// beside ffmpeg's own decode and conversion to RGBA of the same movie, as fast as it goes (the
// floor: at 1x the viewer has to decode 240 pictures a second too).
// Run under a virtual X server (scripts/bench); needs the ffmpeg command with libx264.
// Usage: bench_stride [seconds measured per stride, default 10]
#include <unistd.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/Stride.h"
#include "platform/TextureContext.h"
#include "sources/Movie.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

constexpr double kRefresh = 30;
constexpr uint32_t kLength = 51;
constexpr int kRate = 240;
constexpr int kSeconds = 5;  // the movie's length; it loops

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

double mib(size_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

size_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    in >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

std::string makeMovie() {
    const auto dir = std::filesystem::temp_directory_path() / "corvinel-bench-stride";
    std::filesystem::create_directories(dir);
    const std::string movie = (dir / "testsrc2-1080p240.mp4").string();
    if (!std::filesystem::exists(movie)) {
        std::printf("making %s (%d s of 1920x1080 at %d fps, libx264)...\n", movie.c_str(),
                    kSeconds, kRate);
        std::fflush(stdout);
        const std::string make =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=s=1920x1080:r=" +
            std::to_string(kRate) + ":d=" + std::to_string(kSeconds) +
            " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + movie + ".part.mp4' && mv '" +
            movie + ".part.mp4' '" + movie + "'";
        if (std::system(make.c_str()) != 0) {
            return {};
        }
    }
    return movie;
}

// ffmpeg's decode and conversion to RGBA of the whole movie, as fast as it goes: pictures a
// second, or 0 when it could not run.
double ffmpegFloor(const std::string& movie) {
    const double start = wallSeconds();
    const std::string run =
        "ffmpeg -nostdin -hide_banner -loglevel error -i '" + movie + "' -vf format=rgba -f null -";
    if (std::system(run.c_str()) != 0) {
        return 0;
    }
    return kSeconds * kRate / (wallSeconds() - start);
}

struct Presented {
    std::mutex mutex;
    int renders = 0;
    int missedTicks = 0;
    double last = 0;
};

struct Figures {
    double rendersPerSecond = 0;
    int missedTicks = 0;
    int onStrideSeen = 0;
    int onStrideLost = 0;
    double moviePerSecond = 0;  // pictures the decoder delivered a second (1x: 240)
    size_t trailBytes = 0;
    size_t textureBytes = 0;
    size_t queueBytes = 0;
    size_t resident = 0;
};

// From the movie's start, opened anew: no stride is behind on the clock for another's sake.
bool run(MyView& view, const std::string& movie, Presented& presented, int stride, double seconds,
         Figures* out) {
    TrailRenderer& renderer = *view.renderer();
    if (!view.sources().openMovie(QString::fromStdString(movie))) {
        std::fprintf(stderr, "bench_stride: %s\n",
                     view.failures().last().toLocal8Bit().constData());
        return false;
    }
    renderer.changeLook([](TrailLook& look) { look.length = kLength; });
    const std::vector<int64_t> before = RendererHooks::trailSequences(renderer);
    const int64_t changed = before.empty() ? -1 : before.front();
    view.sources().setStride(stride);
    // The trail fills anew (500 pictures back at stride 10), then the measure begins: what
    // the change kept of the trail before it is no sample of the stride.
    const auto renewed = [&] {
        const std::vector<int64_t> now = RendererHooks::trailSequences(renderer);
        return now.size() == kLength && now.back() > changed;
    };
    if (!QTest::qWaitFor(renewed, 60000)) {
        std::fprintf(stderr, "bench_stride: the trail did not reach %u frames at stride %d\n",
                     kLength, stride);
        return false;
    }
    QTest::qWait(1000);
    {
        std::lock_guard lock(presented.mutex);
        presented.renders = presented.missedTicks = 0;
    }
    // Every picture on the stride is in the trail for two seconds: looking five times a second
    // sees each one that got there.
    // Keyed by the picture's place on the movie's clock, in pictures: it grows across loops,
    // and counts the pictures the decoder passed over too.
    const auto at = [](const FrameTexture& t) { return std::llround(t.pts * kRate); };
    std::map<int64_t, int64_t> seen;  // place -> number
    const auto newest = [&] {
        int64_t place = 0;
        RendererHooks::locked(renderer, [&] {
            bool front = true;
            RendererHooks::forEachTrailFrame(renderer, [&](const FrameTexture& t) {
                if (front) {
                    place = at(t);
                }
                front = false;
            });
        });
        return place;
    };
    const int64_t first = newest();
    const double start = wallSeconds();
    while (wallSeconds() - start < seconds) {
        RendererHooks::locked(renderer, [&] {
            bool front = true;
            RendererHooks::forEachTrailFrame(renderer, [&](const FrameTexture& t) {
                if (!front || onStride(t.number, stride)) {
                    seen.emplace(at(t), t.number);
                }
                front = false;
            });
        });
        QTest::qWait(200);
    }
    const double elapsed = wallSeconds() - start;
    out->moviePerSecond = static_cast<double>(newest() - first) / elapsed;
    {
        std::lock_guard lock(presented.mutex);
        out->rendersPerSecond = presented.renders / elapsed;
        out->missedTicks = presented.missedTicks;
    }
    // Between two pictures on the stride that reached the trail, those on it in between: the
    // movie's length is a multiple of the stride, so that the place and the number agree on
    // what lies on it.
    out->onStrideSeen = static_cast<int>(seen.size());
    out->onStrideLost = 0;
    for (auto it = seen.begin(); it != seen.end() && std::next(it) != seen.end(); ++it) {
        const int64_t gap = std::next(it)->first - it->first;
        out->onStrideLost += static_cast<int>(gap / stride - 1);
    }
    RendererHooks::locked(renderer, [&] {
        out->trailBytes = 0;
        RendererHooks::forEachTrailFrame(
            renderer, [&](const FrameTexture& t) { out->trailBytes += t.bytes(); });
    });
    out->textureBytes = RendererHooks::textureContext(renderer)->textureBytes();
    out->queueBytes = renderer.frameQueue().heldBytes();
    out->resident = residentBytes();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 10.0;
    const std::string movie = makeMovie();
    if (movie.empty()) {
        std::fprintf(stderr, "could not make the movie (is libx264 in this ffmpeg?)\n");
        return 1;
    }
    const double floor = ffmpegFloor(movie);

    QApplication app(argc, argv);
    MyView view;
    view.failures().setQuiet(true);
    view.resize(640, 360);
    Presented presented;
    RendererHooks::setPresentedHook(*view.renderer(), [&](const FrameTexture*) {
        std::lock_guard lock(presented.mutex);
        const double now = wallSeconds();
        // A present more than half a period late is a tick gone by without one.
        if (presented.renders > 0 && presented.last > 0) {
            const double periods = (now - presented.last) * kRefresh;
            if (periods > 1.5) {
                presented.missedTicks += static_cast<int>(periods + 0.5) - 1;
            }
        }
        presented.last = now;
        ++presented.renders;
    });
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    if (!view.renderer()->ready() && !ready.wait(20000)) {
        std::fprintf(stderr, "bench_stride: OpenGL could not be set up\n");
        return 1;
    }
    view.renderer()->setRefreshRate(kRefresh);

    std::printf(
        "Stride on a 1920x1080 H.264 movie at %d fps, 1x, trail of %u frames, display at %.0f Hz, "
        "%.0f s each (load average %s)\n",
        kRate, kLength, kRefresh, seconds, loadAverage().c_str());
    if (floor > 0) {
        std::printf("   ffmpeg's decode and RGBA conversion of it: %.0f pictures/s (1x needs %d)\n",
                    floor, kRate);
    }
    std::printf("   %-6s %9s %9s %12s %14s %12s %11s %13s %11s %10s\n", "stride", "movie/s",
                "renders/s", "missed ticks", "stride pics", "stride lost", "trail MiB",
                "textures MiB", "queue MiB", "RSS MiB");
    Figures figures[2];
    const int strides[2] = {1, 10};
    for (int i = 0; i < 2; ++i) {
        if (!run(view, movie, presented, strides[i], seconds, &figures[i])) {
            return 1;
        }
        const Figures& f = figures[i];
        std::printf("   %-6d %9.0f %9.1f %12d %14d %12s %11.0f %13.0f %11.0f %10.0f\n", strides[i],
                    f.moviePerSecond, f.rendersPerSecond, f.missedTicks, f.onStrideSeen,
                    strides[i] == 1 ? "-" : std::to_string(f.onStrideLost).c_str(),
                    mib(f.trailBytes), mib(f.textureBytes), mib(f.queueBytes), mib(f.resident));
        std::fflush(stdout);
    }
    const Figures& one = figures[0];
    const Figures& ten = figures[1];
    std::printf(
        "   aims: %.0f renders/s and no tick missed at stride 10: %s; no picture on the "
        "stride lost: %s; textures at stride 10 no more than at 1: %s\n",
        kRefresh,
        ten.rendersPerSecond >= kRefresh * 0.95 && ten.missedTicks == 0 ? "met" : "not met",
        ten.onStrideLost == 0 ? "met" : "not met",
        ten.textureBytes <= one.textureBytes ? "met" : "not met");

    // Paused at stride 10, a seek makes the trail again behind the new place: the picture there
    // first, then the 50 on the stride before it, from the key frame before the oldest.
    TrailRenderer& renderer = *view.renderer();
    view.sources().playPause();
    std::vector<double> firstSeconds;
    std::vector<double> wholeSeconds;
    for (int jump = 0; jump < 3; ++jump) {
        const std::vector<int64_t> before = RendererHooks::trailSequences(renderer);
        const int64_t last = before.empty() ? -1 : before.front();
        const double start = wallSeconds();
        // Places with 500 pictures before them, so that the whole trail is there to make.
        const double places[] = {3.0, 4.5, 2.5};
        view.sources().movie()->goTo(places[jump], static_cast<int>(kLength));
        double first = -1;
        const bool whole = QTest::qWaitFor(
            [&] {
                const std::vector<int64_t> now = RendererHooks::trailSequences(renderer);
                if (first < 0 && !now.empty() && now.front() != last) {
                    first = wallSeconds() - start;
                }
                // A trail made again is converted newest first: every one of it is newer
                // than the front before.
                return first >= 0 && now.size() == kLength &&
                       *std::min_element(now.begin(), now.end()) > last;
            },
            60000);
        if (!whole || first < 0) {
            const std::vector<int64_t> now = RendererHooks::trailSequences(renderer);
            std::fprintf(stderr,
                         "bench_stride: the trail was not made again after a seek (%zu frames, "
                         "newest %lld, oldest %lld, before %lld)\n",
                         now.size(), now.empty() ? -1LL : static_cast<long long>(now.front()),
                         now.empty() ? -1LL : static_cast<long long>(now.back()),
                         static_cast<long long>(last));
            return 1;
        }
        firstSeconds.push_back(first);
        wholeSeconds.push_back(wallSeconds() - start);
    }
    std::printf(
        "   a seek while paused at stride 10 (3 seeks): the picture there after %.2f s at "
        "most, the whole trail of %u after %.2f s at most\n",
        *std::max_element(firstSeconds.begin(), firstSeconds.end()), kLength,
        *std::max_element(wholeSeconds.begin(), wholeSeconds.end()));
    return 0;
}

// The moving parts' cost, on 1080p H.264 movies made here (a moving box over a busy pattern):
//  1. CPU seconds of ten seconds of playback at rate 1 of a trail of 21 seen from the side
//     (decode, conversion, keying, upload, the trail drawn off screen at 60 Hz), with the
//     moving parts and without them, in the same run (aim: at most a quarter more);
//  2. the time to a ready background of a one-minute movie (aim: under 5 s).
// Run under a virtual X server (scripts/bench); needs the ffmpeg command with libx264.
#include <sys/resource.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/render/TrailPaint.h"
#include "app/render/TrailScene.h"
#include "core/HostClock.h"
#include "platform/TextureContext.h"
#include "sources/BackgroundFinder.h"
#include "sources/Movie.h"
#include "sources/PictureKeyer.h"

using namespace corvinel;

namespace {

constexpr double kPlaySeconds = 10;
constexpr double kRefresh = 1.0 / 60;
constexpr uint32_t kLength = 21;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A movie of `seconds` at 1920x1080 and 30 a second, made once and kept in the temporary
// folder.
std::string movieOf(const std::filesystem::path& dir, int seconds) {
    const std::string movie =
        (dir / ("moving-1080p30-" + std::to_string(seconds) + "s.mp4")).string();
    if (std::filesystem::exists(movie)) {
        return movie;
    }
    std::printf("making %s (%d s of 1920x1080 at 30 fps, libx264)...\n", movie.c_str(), seconds);
    std::fflush(stdout);
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "smptehdbars=s=1920x1080:r=30:d=" +
        std::to_string(seconds) +
        " -f lavfi -i color=c=red:s=160x160:r=30 -filter_complex "
        "\"[0][1]overlay=x='mod(t*400\\,1760)':y='460+200*sin(t*3)':shortest=1\" -c:v libx264 "
        "-preset veryfast -pix_fmt yuv420p '" +
        movie + ".part.mp4' && mv '" + movie + ".part.mp4' '" + movie + "'";
    if (std::system(make.c_str()) != 0) {
        return {};
    }
    return movie;
}

// CPU seconds of ten seconds of playback into a trail drawn from the side at 60 Hz; the
// pictures shown, and how many of them were keyed.
double playbackCpu(TextureContext& context, const std::string& path,
                   std::shared_ptr<PictureKeyer> keyer, int* shown, int* keyed) {
    QOpenGLFramebufferObject target(1280, 720, QOpenGLFramebufferObject::Depth);
    target.bind();
    const double cpuStart = cpuSeconds();
    std::string error;
    auto movie = Movie::open(path, &error);
    if (!movie) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    movie->setKeyer(keyer);
    movie->attach(context.queue());
    TrailLook look;
    look.length = kLength;
    look.source = movie->naturalSize();
    look.movingParts = keyer != nullptr;
    FrameTrail<FrameTextureRef> trail(size_t{2} << 30);
    const Orientation side{0, 0, -4.5, 60, 15};
    *shown = 0;
    *keyed = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kRefresh));
    for (int tick = 1; tick <= static_cast<int>(kPlaySeconds / kRefresh); ++tick) {
        std::this_thread::sleep_until(begin + tick * period);
        FrameTextureRef texture;
        context.copyImageForTime(TimeStamp::current(), &texture);
        if (!texture) {
            continue;
        }
        ++*shown;
        *keyed += texture->keyed;
        trail.push(std::move(texture), kLength);
        paintTrail(trailScene(trail, look, side, {1280, 720}));
        glFinish();
        context.task();
    }
    movie.reset();
    const double cpu = cpuSeconds() - cpuStart;
    trail.clear();
    context.task();
    target.release();
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / "corvinel-bench-moving";
    std::filesystem::create_directories(dir);
    const std::string shortMovie = movieOf(dir, 10);
    const std::string minute = movieOf(dir, 60);
    if (shortMovie.empty() || minute.empty()) {
        std::fprintf(stderr, "could not make the movies (is libx264 in this ffmpeg?)\n");
        return 1;
    }

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    if (!gl.create() || !gl.makeCurrent(&surface)) {
        std::fprintf(stderr, "no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    FrameQueue queue(8192);
    auto context = std::make_unique<TextureContext>(queue);

    // 2 first: its background keys the playback of 1.
    BackgroundFinder::Request request;
    request.path = minute;
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::shared_ptr<const Background> background = BackgroundFinder::find(request, &error);
    const double found =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!background) {
        std::fprintf(stderr, "no background: %s\n", error.c_str());
        return 1;
    }
    std::printf("background of a 1-minute 1920x1080 movie: ready in %.2f s (aim < 5 s)\n", found);

    request.path = shortMovie;
    std::shared_ptr<const Background> shortBackground = BackgroundFinder::find(request, &error);
    if (!shortBackground) {
        std::fprintf(stderr, "no background: %s\n", error.c_str());
        return 1;
    }
    auto keyer = std::make_shared<PictureKeyer>();
    keyer->setBackground(shortBackground);
    keyer->setEnabled(true);

    // Turn about, twice each, so that what the machine does beside weighs on both alike; the
    // least of each pair counts.
    // A busy machine shows fewer pictures in the same ten seconds, so each run counts by the
    // CPU each picture shown took.
    double plain = 1e9, moving = 1e9;
    int shownPlain = 0, shownMoving = 0, keyed = 0;
    for (int round = 0; round < 2; ++round) {
        int shown = 0, none = 0;
        const double p = playbackCpu(*context, shortMovie, nullptr, &shown, &none);
        if (p > 0 && shown > 0 && p / shown < plain) {
            plain = p / shown;
            shownPlain = shown;
        }
        int k = 0;
        const double m = playbackCpu(*context, shortMovie, keyer, &shown, &k);
        if (m > 0 && shown > 0 && m / shown < moving) {
            moving = m / shown;
            shownMoving = shown;
            keyed = k;
        }
    }
    if (plain >= 1e9 || moving >= 1e9) {
        std::fprintf(stderr, "playback run failed\n");
        return 1;
    }
    std::printf(
        "trail of %u from the side, 10 s of 1080p at 60 Hz: cpu %.1f ms a picture shown "
        "without moving parts (%d shown), %.1f ms with them (%d shown, %d keyed, %.1f%% "
        "moving); ratio %.2f (aim <= 1.25)\n",
        kLength, plain * 1e3, shownPlain, moving * 1e3, shownMoving, keyed,
        keyer->status().movingShare * 100, moving / plain);

    // The keying alone, on the thread that converts: one 1080p picture.
    Picture picture(1920, 1080);
    picture.opaque = true;
    std::copy(shortBackground->pixels.begin(), shortBackground->pixels.end(), picture.data);
    const KeyRamp ramp(keyThreshold(kDefaultSensitivity));
    const auto keyStart = std::chrono::steady_clock::now();
    constexpr int kKeyed = 50;
    for (int i = 0; i < kKeyed; ++i) {
        keyPixels(picture.data, picture.stride, picture.width, picture.height, *shortBackground,
                  ramp);
    }
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - keyStart).count() / kKeyed;
    std::printf("keying one 1920x1080 picture: %.2f ms (%.0f%% of one core at 30 fps)\n",
                each * 1e3, each * 30 * 100);

    context.reset();
    gl.doneCurrent();
    return 0;
}

// The movie pipeline (demux, decode, BGRA conversion, hand-over, texture upload) on a 1080p
// H.264 movie made here, beside the ffmpeg command doing the same decode and conversion:
//  1. throughput with nothing throttling it, frames per second, against
//     `ffmpeg -i movie -pix_fmt rgba -f null -`;
//  2. CPU time of ten seconds of playback at rate 1, taken as a 60 Hz display would, against
//     `ffmpeg -re -i movie -pix_fmt rgba -f null -`.
// Run under a virtual X server (scripts/bench); needs the ffmpeg command with libx264.
#include <sys/resource.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "core/HostClock.h"
#include "platform/TextureContext.h"
#include "sources/Movie.h"

using namespace corvinel;

namespace {

constexpr int kFrames = 300;  // 10 s at 30 fps
constexpr double kPlaySeconds = 10;
constexpr double kRefresh = 1.0 / 60;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        if (::pclose(p) != 0) {
            out.clear();
        }
    }
    return out;
}

struct Reference {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

// ffmpeg's own figures (-benchmark: user, system and real time of the whole process).
Reference ffmpegReference(const std::string& movie, bool realTime) {
    const std::string out =
        run(std::string("ffmpeg -nostdin -hide_banner -benchmark ") + (realTime ? "-re " : "") +
            "-i '" + movie + "' -pix_fmt rgba -f null - 2>&1");
    std::smatch m;
    static const std::regex figures(R"(bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s)");
    Reference r;
    if (std::regex_search(out, m, figures)) {
        r.cpu = std::stod(m[1]) + std::stod(m[2]);
        r.wall = std::stod(m[3]);
        r.ok = true;
    }
    return r;
}

// Frames from file to uploaded texture, as fast as they come: the clock runs so fast that
// every picture is due at once, and a one-picture queue keeps any from being skipped.
double pipelineThroughput(TextureContext& context, const std::string& path, int* uploaded) {
    const double start = wallSeconds();
    std::string error;
    auto movie = Movie::open(path, &error);
    if (!movie) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    movie->attach(context.queue(), {1e9, 1});
    int64_t last = -1;
    *uploaded = 0;
    while (last < kFrames - 1 && wallSeconds() - start < 120) {
        FrameTextureRef texture;
        if (context.copyImageForTime(TimeStamp::current(), &texture) != 0) {
            std::fprintf(stderr, "upload failed\n");
            return 0;
        }
        if (!texture) {
            std::this_thread::yield();
            continue;
        }
        last = texture->sequence;
        ++*uploaded;
        texture.reset();
        context.task();
    }
    glFinish();
    return wallSeconds() - start;
}

// CPU seconds of ten seconds of playback at rate 1 with a 60 Hz display taking frames.
double pipelinePlaybackCpu(TextureContext& context, const std::string& path, int* shown) {
    const double cpuStart = cpuSeconds();
    std::string error;
    auto movie = Movie::open(path, &error);
    if (!movie) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    movie->attach(context.queue());
    *shown = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kRefresh));
    for (int tick = 1; tick <= static_cast<int>(kPlaySeconds / kRefresh); ++tick) {
        std::this_thread::sleep_until(begin + tick * period);
        FrameTextureRef texture;
        context.copyImageForTime(TimeStamp::current(), &texture);
        if (texture) {
            ++*shown;
        }
        texture.reset();
        context.task();
    }
    glFinish();
    movie.reset();
    return cpuSeconds() - cpuStart;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / "corvinel-bench-pipeline";
    std::filesystem::create_directories(dir);
    const std::string movie = (dir / "testsrc2-1080p30.mp4").string();
    if (!std::filesystem::exists(movie)) {
        std::printf("making %s (10 s of 1920x1080 at 30 fps, libx264)...\n", movie.c_str());
        const std::string make =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=s=1920x1080:r=30:d=10 -c:v libx264 -preset medium "
            "-pix_fmt yuv420p '" +
            movie + ".part.mp4' && mv '" + movie + ".part.mp4' '" + movie + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "could not make the movie (is libx264 in this ffmpeg?)\n");
            return 1;
        }
    }

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    if (!gl.create() || !gl.makeCurrent(&surface)) {
        std::fprintf(stderr, "no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    FrameQueue queue(2048);
    auto context = std::make_unique<TextureContext>(queue);

    // 1. Throughput.
    const Reference refFast = ffmpegReference(movie, false);
    int uploaded = 0;
    const double ours = pipelineThroughput(*context, movie, &uploaded);
    if (!refFast.ok || ours <= 0) {
        std::fprintf(stderr, "throughput run failed\n");
        return 1;
    }
    const double oursFps = uploaded / ours;
    const double refFps = kFrames / refFast.wall;
    std::printf(
        "throughput: corvinel %.1f fps (%d frames uploaded in %.2f s), ffmpeg %.1f fps "
        "(%.2f s); ratio %.2f (aim >= 0.9)\n",
        oursFps, uploaded, ours, refFps, refFast.wall, oursFps / refFps);

    // 2. CPU time at rate 1.
    const Reference refPlay = ffmpegReference(movie, true);
    int shown = 0;
    const double oursCpu = pipelinePlaybackCpu(*context, movie, &shown);
    if (!refPlay.ok) {
        std::fprintf(stderr, "real-time reference run failed\n");
        return 1;
    }
    std::printf(
        "playback cpu: corvinel %.2f s for %.0f s (%d frames shown at 60 Hz), ffmpeg -re "
        "%.2f s (%.2f s wall); ratio %.2f (aim <= 1.3)\n",
        oursCpu, kPlaySeconds, shown, refPlay.cpu, refPlay.wall, oursCpu / refPlay.cpu);

    context.reset();
    gl.doneCurrent();
    return 0;
}

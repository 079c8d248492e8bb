// Export speed: 10 s of a 1080p30 H.264 test clip exported at 1280x720 with a trail of 21 in
// normal mode, in frames per second, beside `ffmpeg` encoding the same clip to the same size
// with the same encoder settings (libx264, the export's preset and CRF, yuv420p): the encode
// floor, which decodes, scales and encodes but draws no trail. The two take turns, several
// rounds, so that a busy machine weighs on both alike; the best round of each counts.
// Beside the wall time, the CPU time of each (the export's process, ffmpeg's child), and the
// wall time of each stage of the export summed over its pictures, from the export's own
// timers: the stages run on threads of their own and overlap, so the slowest sets the pace,
// and it is named.
// Then the export's speed: the same clip with a stereo tone beside it, exported at 1x, 1/2x
// and 2x in turns (the pictures the same, the sound stretched at the other two), the wall time
// of each, the best round counting.
// Run under a virtual X server (scripts/bench); needs the ffmpeg command with libx264.
// Usage: bench_export [rounds, default 3]
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/export/MovieExport.h"
#include "sources/ExportEncoder.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace corvinel;

namespace {
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// CPU seconds (user and system) so far of this process, or of its children waited for.
double cpu(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds the export of `request` takes to its end; negative (and said) when it fails or
// writes another number of frames. *stages and *cpuSeconds, when given, take its stages'
// times and the CPU time it took.
double timeExport(const ExportRequest& request, int frames, MovieExport::Stages* stages = nullptr,
                  double* cpuSeconds = nullptr) {
    const double cpuStart = cpu(RUSAGE_SELF);
    const double start = now();
    MovieExport job(request);
    QString error;
    if (!job.start(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return -1;
    }
    while (!job.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!job.result(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return -1;
    }
    if (job.progress().done != frames) {
        std::fprintf(stderr, "exported %lld frames, not %d\n",
                     static_cast<long long>(job.progress().done), frames);
        return -1;
    }
    const double wall = now() - start;
    if (cpuSeconds) {
        *cpuSeconds = cpu(RUSAGE_SELF) - cpuStart;
    }
    if (stages) {
        *stages = job.stages();
    }
    return wall;
}

// The stages of one export, the slowest named.
void printStages(const MovieExport::Stages& s, int frames) {
    const struct {
        const char* name;
        double seconds;
    } stages[] = {{"decode", s.decode},      {"convert to BGRA", s.convert},
                  {"upload", s.upload},      {"render", s.render},
                  {"read back", s.readBack}, {"convert to yuv420p", s.encodeConvert},
                  {"encode", s.encode}};
    std::printf("  stages, wall time summed over the pictures (ms a picture):\n");
    const auto* slowest = &stages[0];
    for (const auto& stage : stages) {
        std::printf("    %-20s %6.2f s  (%5.2f)\n", stage.name, stage.seconds,
                    1000 * stage.seconds / frames);
        if (stage.seconds > slowest->seconds) {
            slowest = &stage;
        }
    }
    std::printf("    render thread waiting for the decoder %.2f s, for the encoder %.2f s\n",
                s.waitDecoder, s.waitEncoder);
    std::printf("  slowest stage: %s\n", slowest->name);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("corvinel-bench-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string clip = (dir / "testsrc2-1080p30.mp4").string();
    const std::string made =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=s=1920x1080:r=30:d=10 -c:v libx264 -preset medium "
        "-pix_fmt yuv420p '" +
        clip + "'";
    if (std::system(made.c_str()) != 0) {
        std::fprintf(stderr, "could not make the clip (is libx264 in this ffmpeg?)\n");
        return 1;
    }
    const ExportEncoder::Settings defaults;
    const int frames = 300;

    double bestExport = 1e300, bestFloor = 1e300;
    double bestExportCpu = 1e300, bestFloorCpu = 1e300;
    MovieExport::Stages bestStages;
    for (int round = 0; round < rounds; ++round) {
        ExportRequest request;
        request.movie = clip;
        request.target = (dir / "export.mp4").string();
        request.width = 1280;
        request.height = 720;
        request.look.length = 21;
        MovieExport::Stages stages;
        double exportCpu = 0;
        const double exportSeconds = timeExport(request, frames, &stages, &exportCpu);
        if (exportSeconds < 0) {
            return 1;
        }

        const std::string floor = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + clip +
                                  "' -vf scale=1280:720 -c:v libx264 -preset " + defaults.preset +
                                  " -crf " + std::to_string(defaults.crf) + " -pix_fmt yuv420p '" +
                                  (dir / "floor.mp4").string() + "'";
        const double floorCpuStart = cpu(RUSAGE_CHILDREN);
        const double floorStart = now();
        if (std::system(floor.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        const double floorSeconds = now() - floorStart;
        const double floorCpu = cpu(RUSAGE_CHILDREN) - floorCpuStart;
        std::printf(
            "round %d: export %.2f s (%.1f frames/s, CPU %.2f s), ffmpeg floor %.2f s "
            "(%.1f frames/s, CPU %.2f s)\n",
            round + 1, exportSeconds, frames / exportSeconds, exportCpu, floorSeconds,
            frames / floorSeconds, floorCpu);
        if (exportSeconds < bestExport) {
            bestStages = stages;
        }
        bestExport = std::min(bestExport, exportSeconds);
        bestFloor = std::min(bestFloor, floorSeconds);
        bestExportCpu = std::min(bestExportCpu, exportCpu);
        bestFloorCpu = std::min(bestFloorCpu, floorCpu);
    }
    std::printf(
        "export of 10 s of 1080p30 at 1280x720, trail 21, normal mode: %.1f frames/s "
        "(aim: above 30)\n",
        frames / bestExport);
    std::printf("ffmpeg, same clip, size and encoder settings (the floor): %.1f frames/s\n",
                frames / bestFloor);
    std::printf("time against the floor: %.2fx (aim: under 1.2x)\n", bestExport / bestFloor);
    std::printf("CPU: export %.2f s, floor %.2f s, %.2fx (aim: under 1.2x)\n", bestExportCpu,
                bestFloorCpu, bestExportCpu / bestFloorCpu);
    std::printf("the export's fastest round:\n");
    printStages(bestStages, frames);

    const std::string sounding = (dir / "testsrc2-1080p30-tone.mp4").string();
    const std::string withTone =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + clip +
        "' -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 -c:v copy "
        "-c:a aac -shortest '" +
        sounding + "'";
    if (std::system(withTone.c_str()) != 0) {
        std::fprintf(stderr, "could not give the clip its sound\n");
        return 1;
    }
    const double speeds[] = {1.0, 0.5, 2.0};
    const char* const names[] = {"1x", "1/2x", "2x"};
    double best[3] = {1e300, 1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (int i = 0; i < 3; ++i) {
            ExportRequest request;
            request.movie = sounding;
            request.target = (dir / "speed.mp4").string();
            request.width = 1280;
            request.height = 720;
            request.look.length = 21;
            request.speed = speeds[i];
            const double seconds = timeExport(request, frames);
            if (seconds < 0) {
                return 1;
            }
            std::printf(" %s %.2f s", names[i], seconds);
            best[i] = std::min(best[i], seconds);
        }
        std::printf("\n");
    }
    std::printf(
        "export with sound, same clip and settings, at 1x: %.2f s, 1/2x: %.2f s (%.2fx of 1x), "
        "2x: %.2f s (%.2fx of 1x)\n",
        best[0], best[1], best[1] / best[0], best[2], best[2] / best[0]);
    std::filesystem::remove_all(dir);
    return 0;
}

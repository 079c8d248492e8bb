// libFuzzer target over the movie opening path: probe and open from memory, decode a few
// pictures on the movie's own decoder thread and convert them to RGBA, as the viewer does.
// An input may hold more files than the movie (MemoryFiles.h), which a playlist in it names:
// the demuxer's nested opens reach them through the same rules as on the disk. Any input must
// end in a movie or in a refusal that says why, without a sanitizer report.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "MemoryFiles.h"

#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/Movie.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
// Small enough that a crafted size cannot take the fuzzer's memory; the movie scales
// larger pictures down to it, which exercises the scaling path too.
constexpr int kMaxPictureSize = 1024;
constexpr int kPictures = 3;
// For the probe, and again for the pictures. A playlist still being written waits as long as
// its last entry lasts before it reads the list again; the probe is given up then, as the
// viewer gives up one that a later open supersedes.
constexpr auto kDeadline = std::chrono::seconds(2);
// Where the reads of each picture go, so that they are not optimised away.
volatile uint32_t pictureSum = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvinel;
    FrameQueue queue(kMaxPictureSize);  // outlives the movie
    std::string error;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable probed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!probed.wait_for(lock, kDeadline, [&] { return done; })) {
            cancel = true;
        }
    });
    std::unique_ptr<Movie> movie =
        Movie::openMemory(fuzz::splitFiles(data, size), "input", &error, &cancel);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    probed.notify_all();
    watchdog.join();
    if (!movie) {
        if (error.find("input") == std::string::npos) {
            std::fprintf(stderr, "refused without naming the input: \"%s\"\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    const SizeF natural = movie->naturalSize();
    if (!(natural.width > 0 && natural.height > 0)) {
        std::fprintf(stderr, "opened with no size: %g x %g\n", natural.width, natural.height);
        std::abort();
    }
    movie->attach(queue, Movie::AttachOptions{1.0, 2});
    // Every queued picture is due at an output time this far ahead, so each take returns
    // the newest at once and the decoder never waits for the clock.
    const TimeStamp later = TimeStamp::at(HostClock::now() + HostClock::ticks(3600));
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    int taken = 0;
    while (taken < kPictures && !movie->ended() && std::chrono::steady_clock::now() < end) {
        if (PicturePtr p = queue.takePictureForTime(later)) {
            if (p->width <= 0 || p->height <= 0 || p->width > kMaxPictureSize ||
                p->height > kMaxPictureSize || p->stride < 4 * p->width) {
                std::fprintf(stderr, "picture out of bounds: %d x %d, stride %d\n", p->width,
                             p->height, p->stride);
                std::abort();
            }
            // Reads every byte, so a short buffer shows under the address sanitizer.
            uint32_t sum = 0;
            for (int y = 0; y < p->height; ++y) {
                const uint8_t* row = p->data + static_cast<size_t>(y) * p->stride;
                for (int x = 0; x < 4 * p->width; ++x) {
                    sum += row[x];
                }
            }
            pictureSum = sum;
            queue.recycle(std::move(p));
            ++taken;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    movie.reset();
    return 0;
}

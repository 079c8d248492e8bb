// Movies whose sound comes in the layouts files have (mono, stereo, 5.1 AAC, as phones and
// cameras write them) through both of the sound's resamplers: the one that plays it and the
// export's. CTest also runs these under valgrind's memcheck (memcheck.SoundLayouts), which
// tells a resampler set up from a value never initialised however the stack happens to lie.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/ExportDecoder.h"
#include "sources/Movie.h"
#include "support/SoundRecorder.h"

namespace corvinel {
namespace {

using fixtures::Recorder;

struct Layout {
    const char* name;
    const char* ffmpegLayout;
};

void PrintTo(const Layout& l, std::ostream* out) {
    *out << l.name;
}

// Takes every picture as it becomes due, so that the movie plays on.
class Display {
public:
    explicit Display(FrameQueue& queue) : _queue(queue), _thread([this] { run(); }) {}
    ~Display() {
        _stop = true;
        _thread.join();
    }

private:
    void run() {
        const uint64_t period = HostClock::ticks(1.0 / 60);
        while (!_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            if (PicturePtr p =
                    _queue.takePictureForTime(TimeStamp::refresh(HostClock::now(), period))) {
                _queue.recycle(std::move(p));
            }
        }
    }

    FrameQueue& _queue;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

class SoundLayoutsTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        std::string why;
        if (!fixtures::soundServerAvailable(&why)) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(fixtures::ffmpeg(
            std::string("-f lavfi -i color=c=gray:s=64x48:r=25:d=2 -f lavfi -i "
                        "\"sine=frequency=1000:sample_rate=44100:duration=2,aformat=channel_"
                        "layouts=") +
            GetParam().ffmpegLayout + "\" -c:v libx264 -preset veryfast -pix_fmt yuv420p " +
            "-c:a aac -shortest \"" + path + "\""));
    }

    fixtures::TempDir dir;
    const std::string path = dir.file("layout.mp4");
};

TEST_P(SoundLayoutsTest, TheSoundIsHeard) {
    fixtures::NullSink sink;
    ASSERT_TRUE(sink.ok());
    Recorder recorder(sink.name());
    ASSERT_TRUE(recorder.ok());
    // The queue outlives the display and the movie, which go first.
    FrameQueue queue{4096};
    Display display(queue);
    std::string error;
    std::unique_ptr<Movie> movie = Movie::open(path, &error);
    ASSERT_TRUE(movie) << error;
    ASSERT_TRUE(movie->hasSound());
    movie->attach(queue);
    // The sine (an eighth of full scale), mixed to the sink's channels, is heard well above
    // silence.
    const auto heard = [&] {
        for (float x : recorder.frames()) {
            if (std::fabs(x) > 0.05f) {
                return true;
            }
        }
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!heard() && std::chrono::steady_clock::now() < end) {
        recorder.waitFor(recorder.count() + Recorder::kRate / 10, 1);
    }
    float loudest = 0;
    for (float x : recorder.frames()) {
        loudest = std::max(loudest, std::fabs(x));
    }
    EXPECT_TRUE(heard()) << "nothing heard of the movie's sound; loudest " << loudest << " of "
                         << recorder.count() << " frames";
}

TEST_P(SoundLayoutsTest, TheExportGetsAllOfTheSound) {
    std::string error;
    std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(path, &error);
    ASSERT_TRUE(decoder) << error;
    const int rate = decoder->info().sampleRate;
    ASSERT_GT(rate, 0);
    int64_t samples = 0;
    decoder->start(1, 4096, [&](AVFrame* f) {
        samples += f->nb_samples;
        return true;
    });
    while (PicturePtr p = decoder->next()) {
        decoder->recycle(std::move(p));
    }
    decoder->finish();
    EXPECT_EQ(decoder->error(), "");
    // Two seconds, give or take the encoder's priming and last frame.
    EXPECT_NEAR(static_cast<double>(samples) / rate, 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(SoundLayouts, SoundLayoutsTest,
                         ::testing::Values(Layout{"Mono", "mono"}, Layout{"Stereo", "stereo"},
                                           Layout{"FivePointOne", "5.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvinel

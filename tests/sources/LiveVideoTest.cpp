// The live source against a stand-in camera (FFmpeg's lavfi device), delivering into a
// frame queue, which needs no GL.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/LiveVideo.h"
#include "support/StandardError.h"

extern "C" {
#include <libavutil/log.h>
}

namespace corvinel {
namespace {

using Rgba = std::array<int, 4>;

class LiveVideoTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("CORVINEL_CAPTURE"); }

    std::unique_ptr<LiveVideo> start(const std::string& input, FrameQueue* ctx) {
        setenv("CORVINEL_CAPTURE", input.c_str(), 1);
        std::string error;
        auto live = LiveVideo::initWithVisualContext(ctx, &error);
        EXPECT_TRUE(live) << error;
        return live;
    }

    // Runs the event loop (and so the capture timer) until done() or the time is up.
    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) {
                return true;
            }
            QTest::qWait(2);
        }
        return done();
    }
    // The next picture the exchange offers.
    PicturePtr nextPicture(int timeoutMs = 20000) {
        PicturePtr picture;
        pumpUntil(
            [&] {
                picture = context.takePictureForTime(TimeStamp::current());
                return picture != nullptr;
            },
            timeoutMs);
        return picture;
    }
    static Rgba at(const Picture& p, int x, int y) {
        const uint8_t* px = p.data + y * p.stride + x * 4;
        return {px[0], px[1], px[2], px[3]};
    }

    FrameQueue context{4096};
};

constexpr const char* kCamera = "lavfi:testsrc2=size=640x480:rate=30";

TEST_F(LiveVideoTest, FramesArriveNumberedFromZeroAtTheCameraRate) {
    auto live = start(kCamera, &context);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->size().width, 640);
    EXPECT_EQ(live->size().height, 480);

    std::vector<PicturePtr> pictures;
    const uint64_t begin = HostClock::now();
    for (int i = 0; i < 10; ++i) {
        PicturePtr p = nextPicture();
        ASSERT_TRUE(p) << "picture " << i;
        pictures.push_back(std::move(p));
    }
    const double seconds = static_cast<double>(HostClock::now() - begin) / HostClock::frequency();

    EXPECT_EQ(pictures.front()->sequence, 0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = *pictures[i];
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, 480);
        // Each frame keeps the number it was read with: the stand-in's n-th frame is at
        // n/30 s. (A main thread that stalls may skip a picture, never renumber one.)
        EXPECT_EQ(p.sequence, std::llround(p.pts * 30));
        EXPECT_GE(p.originHost, begin);
        if (i > 0) {
            EXPECT_GT(p.sequence, pictures[i - 1]->sequence);
            EXPECT_GE(p.originHost, pictures[i - 1]->originHost);
        }
    }
    // Paced like a camera: nine frame periods of 1/30 s at the least, not as fast as
    // the generator can run.
    EXPECT_GE(seconds, 9.0 / 30 - 0.01);
}

// A red left half and a blue right half at the camera's own size.
std::string halves(int w, int h) {
    return "lavfi:color=c=red:size=" + std::to_string(w) + "x" + std::to_string(h) +
           ":rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill";
}

TEST_F(LiveVideoTest, EveryCameraSizeArrivesScaledTo640x480) {
    for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto live = start(halves(w, h), &context);
        ASSERT_TRUE(live);
        PicturePtr p = nextPicture();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->width, 640);
        ASSERT_EQ(p->height, 480);
        // Scaled, not cropped or boxed: the halves meet in the middle of the full picture.
        for (auto [x, y, want] : {std::tuple{4, 4, Rgba{255, 0, 0, 255}},
                                  {300, 240, Rgba{255, 0, 0, 255}},
                                  {340, 240, Rgba{0, 0, 255, 255}},
                                  {635, 475, Rgba{0, 0, 255, 255}}}) {
            const Rgba got = at(*p, x, y);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(got[k], want[k], 12) << "at " << x << "," << y << " channel " << k;
            }
        }
        live.reset();
        context.takePictureForTime(TimeStamp::current());
    }
}

TEST_F(LiveVideoTest, AnInputThatCannotBeOpenedGivesNullAndNamesIt) {
    struct Case {
        const char* input;
        const char* named;
    };
    for (const Case& c : {Case{"v4l2:/dev/video-none", "/dev/video-none"},
                          Case{"nosuchinput:/dev/video0", "nosuchinput"},
                          Case{"lavfi:nosuchfilter=size=640x480", "nosuchfilter"},
                          Case{"no-colon-here", "no-colon-here"}}) {
        SCOPED_TRACE(c.input);
        setenv("CORVINEL_CAPTURE", c.input, 1);
        std::string error;
        EXPECT_FALSE(LiveVideo::initWithVisualContext(&context, &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_NE(error.find(": "), std::string::npos) << "no reason given: " << error;
    }
    EXPECT_EQ(context.takePictureForTime(TimeStamp::current()), nullptr);
}

// The caller tells the failure in one line of its own: FFmpeg adds none beside it, even at
// the level the viewer logs at.
TEST_F(LiveVideoTest, AnInputThatCannotBeOpenedLeavesStandardErrorToTheCaller) {
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    for (const char* input : {"v4l2:/dev/video-none", "lavfi:nosuchfilter=size=640x480"}) {
        SCOPED_TRACE(input);
        setenv("CORVINEL_CAPTURE", input, 1);
        std::string error;
        const std::string printed = standardErrorOf(
            [&] { EXPECT_FALSE(LiveVideo::initWithVisualContext(&context, &error)); });
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(error.empty());
    }
    // Elsewhere FFmpeg still speaks.
    const std::string printed = standardErrorOf([] { av_log(nullptr, AV_LOG_ERROR, "still\n"); });
    EXPECT_EQ(printed, "still\n");
    av_log_set_level(level);
}

TEST_F(LiveVideoTest, TearDownStopsDelivery) {
    auto live = start(kCamera, &context);
    ASSERT_TRUE(live);
    ASSERT_TRUE(nextPicture());
    live.reset();
    // Nothing may arrive afterwards, however long the event loop runs.
    EXPECT_FALSE(nextPicture(300));
}

TEST_F(LiveVideoTest, AFrameThatFailsToDecodeStillUsesItsNumber) {
    auto live = start(kCamera, &context);
    ASSERT_TRUE(live);
    // No event loop here, so the timer feeds nothing in between.
    const int64_t first = live->frameNumber();
    const std::vector<uint8_t> garbage(17, 0x55);
    EXPECT_LT(live->handleData(garbage.data(), static_cast<int>(garbage.size()), 1000), 0);
    EXPECT_EQ(context.takePictureForTime(TimeStamp::current()), nullptr);

    std::vector<uint8_t> gray(640 * 480 * 3 / 2, 128);  // one yuv420p picture
    EXPECT_EQ(live->handleData(gray.data(), static_cast<int>(gray.size()), 1001), 0);
    PicturePtr p = context.takePictureForTime(TimeStamp::current());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sequence, first + 1);
    EXPECT_EQ(live->frameNumber(), first + 2);
    EXPECT_NEAR(at(*p, 320, 240)[1], 128, 12);
}

TEST_F(LiveVideoTest, ACameraThatStopsDeliveringFailsOnceNamingIt) {
    auto live = start("lavfi:testsrc2=size=640x480:rate=30:duration=0.3", &context);
    ASSERT_TRUE(live);
    QSignalSpy failed(live.get(), &LiveVideo::failed);
    ASSERT_TRUE(failed.wait(20000));
    QTest::qWait(100);
    ASSERT_EQ(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    EXPECT_TRUE(message.contains("testsrc2")) << message.toStdString();
    // Every frame it delivered was handed on before it was declared gone.
    EXPECT_EQ(live->frameNumber(), 9);
}

TEST_F(LiveVideoTest, WithoutAFrameQueueTheCaptureStillRuns) {
    auto live = start(kCamera, nullptr);
    ASSERT_TRUE(live);
    EXPECT_TRUE(pumpUntil([&] { return live->frameNumber() >= 3; }));
}

}  // namespace
}  // namespace corvinel

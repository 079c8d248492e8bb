// The live source against a stand-in camera (FFmpeg's lavfi device, or an MJPEG file for a
// compressed camera), delivering into a frame queue, which needs no GL.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}
#include <linux/videodev2.h>

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/CaptureDevices.h"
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

public:
    static Rgba at(const Picture& p, int x, int y) {
        const uint8_t* px = p.data + y * p.stride + x * 4;
        return {px[Picture::kRed], px[Picture::kGreen], px[Picture::kBlue], px[Picture::kAlpha]};
    }

protected:
    FrameQueue context{4096};
};

constexpr const char* kCamera = "lavfi:testsrc2=size=640x480:rate=30";

TEST_F(LiveVideoTest, FramesArriveNumberedFromZeroAtTheCameraRate) {
    // The reader may bring in the first frame before start() returns.
    const uint64_t opened = HostClock::now();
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
        EXPECT_GE(p.originHost, opened);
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

// Scaled, not cropped or boxed: the halves meet in the middle of the full picture.
void expectHalves(const Picture& p) {
    const int w = p.width, h = p.height;
    for (auto [x, y, want] : {std::tuple{4, 4, Rgba{255, 0, 0, 255}},
                              {w / 2 - 20, h / 2, Rgba{255, 0, 0, 255}},
                              {w / 2 + 20, h / 2, Rgba{0, 0, 255, 255}},
                              {w - 5, h - 5, Rgba{0, 0, 255, 255}}}) {
        const Rgba got = LiveVideoTest::at(p, x, y);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k], want[k], 12) << "at " << x << "," << y << " channel " << k;
        }
    }
}

TEST_F(LiveVideoTest, EveryCameraSizeArrivesAtItsOwnSize) {
    for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto live = start(halves(w, h), &context);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->size().width, w);
        EXPECT_EQ(live->size().height, h);
        PicturePtr p = nextPicture();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->width, w);
        ASSERT_EQ(p->height, h);
        expectHalves(*p);
        live.reset();
        context.takePictureForTime(TimeStamp::current());
    }
}

TEST_F(LiveVideoTest, APictureTooLargeForTheDisplayIsScaledDownToFit) {
    context.setMaxPictureSize(512);
    auto live = start(halves(1280, 720), &context);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->size().width, 512);
    EXPECT_EQ(live->size().height, 288);
    PicturePtr p = nextPicture();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->width, 512);
    ASSERT_EQ(p->height, 288);
    expectHalves(*p);
}

// While the display asks for mipmaps the capture decoder makes each picture's chain; once it
// no longer asks, the pictures come without one and without its room.
TEST_F(LiveVideoTest, PicturesComeWithTheirChainsWhileTheQueueAsksForThem) {
    context.setMipmaps(true);
    auto live = start(halves(64, 48), &context);
    ASSERT_TRUE(live);
    PicturePtr p = nextPicture();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->levels(), 7);  // 64x48 down to 1x1
    // Level 2 (16x12) still shows the halves: red at the left, blue at the right.
    const uint8_t* level = p->level(2);
    EXPECT_NEAR(level[(6 * 16 + 2) * 4 + Picture::kRed], 255, 12);
    EXPECT_NEAR(level[(6 * 16 + 13) * 4 + Picture::kBlue], 255, 12);
    EXPECT_NEAR(level[(6 * 16 + 13) * 4 + Picture::kRed], 0, 12);
    context.recycle(std::move(p));

    context.setMipmaps(false);
    EXPECT_TRUE(pumpUntil([&] {
        PicturePtr q = context.takePictureForTime(TimeStamp::current());
        const bool plain = q && !q->chainRoom() && q->levels() == 1;
        context.recycle(std::move(q));
        return plain;
    }));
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
    // A camera that has stopped: nothing of its own arrives between the frames handed in.
    auto live = start("lavfi:testsrc2=size=640x480:rate=30:duration=0.1", &context);
    ASSERT_TRUE(live);
    QSignalSpy failed(live.get(), &LiveVideo::failed);
    ASSERT_TRUE(failed.wait(20000));
    context.takePictureForTime(TimeStamp::current());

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
    // The timer's call, however often it comes again, finds the source failed already.
    for (int i = 0; i < 3; ++i) {
        live->taskGrabber();
    }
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

// A camera that sends MJPEG, as most sold today do above 640×480: the stand-in's pictures
// encoded, read from a file at their own pace.
TEST_F(LiveVideoTest, AnMjpegCameraIsDecodedOffTheMainThread) {
    fixtures::TempDir dir;
    const std::string file = dir.file("camera.mkv");
    ASSERT_TRUE(
        fixtures::ffmpeg("-f lavfi -i \"color=c=red:size=1280x720:rate=30:duration=3,"
                         "drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill\" -c:v mjpeg -q:v 2 "
                         "-pix_fmt yuvj422p \"" +
                         file + "\""));
    CaptureDevice camera{"MJPEG camera", file, "matroska", file, {}, {}};
    std::string error;
    auto live = LiveVideo::initWithVisualContext(&context, camera, nullptr, &error);
    ASSERT_TRUE(live) << error;
    EXPECT_EQ(live->size().width, 1280);
    EXPECT_EQ(live->size().height, 720);

    // No event loop runs here: whatever arrives was decoded on another thread.
    std::vector<PicturePtr> pictures;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pictures.size() < 3 && std::chrono::steady_clock::now() < end) {
        if (PicturePtr p = context.takePictureForTime(TimeStamp::current())) {
            pictures.push_back(std::move(p));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_EQ(pictures.size(), 3u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = *pictures[i];
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 720);
        expectHalves(p);
        EXPECT_EQ(p.sequence, std::llround(p.pts * 30));
        if (i > 0) {
            EXPECT_GT(p.sequence, pictures[i - 1]->sequence);
        }
    }
}

constexpr const char* kTwoModes =
    "lavfi:testsrc2=size=1280x720:rate=30||testsrc2=size=640x480:rate=30";

TEST_F(LiveVideoTest, TheStandInOpensTheModeChosen) {
    setenv("CORVINEL_CAPTURE", kTwoModes, 1);
    const std::optional<CaptureDevice> standIn = standInDevice();
    ASSERT_TRUE(standIn);
    ASSERT_EQ(standIn->modes.size(), 2u);
    const CaptureMode& large = standIn->modes[0];
    ASSERT_EQ(large.width, 1280);

    std::string error;
    auto live = LiveVideo::initWithVisualContext(&context, *standIn, &large, &error);
    ASSERT_TRUE(live) << error;
    EXPECT_EQ(live->size().width, 1280);
    EXPECT_EQ(live->size().height, 720);
    ASSERT_TRUE(live->mode());
    EXPECT_EQ(live->mode()->key(), large.key());
    EXPECT_EQ(live->device().id, kTwoModes);
    PicturePtr p = nextPicture();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 1280);
    EXPECT_EQ(p->height, 720);
    live.reset();

    // Without a choice, the best of its modes: the described 640×480.
    live = LiveVideo::initWithVisualContext(&context, &error);
    ASSERT_TRUE(live) << error;
    EXPECT_EQ(live->size().width, 640);
    ASSERT_TRUE(live->mode());
    EXPECT_EQ(live->mode()->key(), "640x480@30/1:yuv420p");
}

TEST(CaptureDevices, TheStandInIsListedFirstWithOneModePerInput) {
    struct Case {
        const char* capture;  // null: unset
        bool listed;
        std::string url;
        std::vector<std::string> modes;
        const char* problem;  // in the problem, or null for none
    };
    const Case cases[] = {
        {nullptr, false, "", {}, nullptr},
        {"", false, "", {}, nullptr},
        {"no-colon-here", true, "no-colon-here", {}, "FORMAT:URL"},
        {"v4l2:/dev/video-none", true, "/dev/video-none", {}, nullptr},
        // One input is the mode it gives, learnt as it opens.
        {"lavfi:testsrc2=size=320x240:rate=30", true, "testsrc2=size=320x240:rate=30", {}, nullptr},
        {kTwoModes,
         true,
         "testsrc2=size=1280x720:rate=30",
         {"1280x720@30/1:yuv420p", "640x480@30/1:yuv420p"},
         nullptr},
        // An input that does not open is no mode; the others stay.
        {"lavfi:nosuchfilter||testsrc2=size=320x240:rate=15",
         true,
         "nosuchfilter",
         {"320x240@15/1:yuv420p"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture ? c.capture : "(unset)");
        if (c.capture) {
            setenv("CORVINEL_CAPTURE", c.capture, 1);
        } else {
            unsetenv("CORVINEL_CAPTURE");
        }
        const std::vector<CaptureDevice> devices = captureDevices();
        const bool first = !devices.empty() && c.capture && devices.front().id == c.capture;
        EXPECT_EQ(first, c.listed);
        if (!first) {
            continue;
        }
        const CaptureDevice& d = devices.front();
        EXPECT_EQ(d.url, c.url);
        std::vector<std::string> keys;
        for (const CaptureMode& m : d.modes) {
            keys.push_back(m.key());
            EXPECT_FALSE(m.url.empty());
        }
        EXPECT_EQ(keys, c.modes);
        if (c.problem) {
            EXPECT_NE(d.problem.find(c.problem), std::string::npos) << d.problem;
        } else {
            EXPECT_EQ(d.problem, "");
        }
    }
    unsetenv("CORVINEL_CAPTURE");
}

// No camera here: the search has to come back empty-handed from what is not one.
TEST(CaptureDevices, NodesThatAreNoCameraAreLeftOutWithoutFailing) {
    fixtures::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_symlink("/dev/null", dir.file("video0"));            // opens, knows no V4L2
    ASSERT_TRUE(fixtures::writeFile(dir.file("video1"), "plain"));  // a file, not a device
    fs::create_symlink(dir.file("gone"), dir.file("video2"));       // does not open
    fs::create_directory(dir.file("by-id"));
    fs::create_symlink(dir.file("video0"), dir.file("by-id/usb-Camera-video-index0"));
    EXPECT_TRUE(v4l2Devices(dir.path(), dir.file("by-id")).empty());
    EXPECT_TRUE(v4l2Devices(dir.file("nowhere"), dir.file("nowhere")).empty());
    EXPECT_TRUE(v4l2Modes(dir.file("video0")).empty());
    EXPECT_TRUE(v4l2Modes(dir.file("video2")).empty());
}

TEST(CaptureDevices, EveryV4l2FormatNameIsOneFfmpegReads) {
    const uint32_t formats[] = {V4L2_PIX_FMT_YUYV,    V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YUV420,
                                V4L2_PIX_FMT_YUV422P, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_RGB24,
                                V4L2_PIX_FMT_BGR24,   V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_RGB565,
                                V4L2_PIX_FMT_MJPEG,   V4L2_PIX_FMT_JPEG, V4L2_PIX_FMT_H264};
    for (uint32_t fourcc : formats) {
        const auto [name, compressed] = v4l2FormatName(fourcc);
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        // libavdevice's input_format takes a codec name for compressed video, a pixel format
        // name for raw video.
        if (compressed) {
            EXPECT_NE(avcodec_descriptor_get_by_name(name.c_str()), nullptr);
        } else {
            EXPECT_NE(av_get_pix_fmt(name.c_str()), AV_PIX_FMT_NONE);
        }
    }
    EXPECT_EQ(v4l2FormatName(v4l2_fourcc('Z', 'Z', 'Z', 'Z')).first, "");
}

TEST(CaptureDevices, RangesOfSizesOfferTheUsualSizesThatFit) {
    using Sizes = std::vector<std::pair<int, int>>;
    struct Case {
        std::array<int, 6> range;  // min, max, step of the width, then of the height
        Sizes sizes;
    };
    const Case cases[] = {
        {{1, 1920, 1, 1, 1080, 1},
         {{320, 240},
          {640, 360},
          {640, 480},
          {800, 600},
          {1024, 768},
          {1280, 720},
          {1280, 960},
          {1920, 1080}}},
        // Steps of 16 from 16: 360 and 600 are off the grid.
        {{16, 1280, 16, 16, 720, 16}, {{320, 240}, {640, 480}, {1280, 720}}},
        // Nothing usual fits: the largest size still does.
        {{100, 500, 100, 100, 400, 100}, {{500, 400}}},
        {{640, 640, 0, 480, 480, 0}, {{640, 480}}},
        {{0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const auto& r = c.range;
        EXPECT_EQ(stepwiseSizes(r[0], r[1], r[2], r[3], r[4], r[5]), c.sizes)
            << r[0] << ".." << r[1] << " x " << r[3] << ".." << r[4];
    }
}

}  // namespace
}  // namespace corvinel

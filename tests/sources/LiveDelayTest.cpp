// Delayed live video through the real capture path: a stand-in camera (FFmpeg's lavfi device)
// whose every picture carries its own frame number in bars, so that the picture shown is
// known by what it shows, delivered into a frame queue, which needs no GL.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/CaptureDevices.h"
#include "sources/LiveVideo.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

// 320×240 grey at 30 pictures a second; the frame number's ten lowest bits as ten columns of
// 32 pixels, white for 1, lowest bit on the left.
// `source` adds options to the picture's source.
std::string counter(const std::string& source = "") {
    return "lavfi:color=c=black:size=320x240:rate=30" + source +
           ",format=gray,geq=lum='255*mod(floor(N/pow(2,floor(X/32))),2)'";
}
const std::string kCounter = counter();
constexpr double kFramePeriod = 1.0 / 30;

int counterOf(const Picture& p) {
    int n = 0;
    for (int bit = 0; bit < 10; ++bit) {
        const uint8_t* px = p.data + (p.height / 2) * p.stride + (bit * 32 + 16) * 4;
        n |= (px[0] > 128 ? 1 : 0) << bit;
    }
    return n;
}

double secondsSince(uint64_t host, uint64_t now = HostClock::now()) {
    return (static_cast<double>(now) - static_cast<double>(host)) / HostClock::frequency();
}

// A picture as the display took it: when, and what it showed.
struct Taken {
    uint64_t at;
    int counter;
    int64_t sequence;
    uint64_t origin;
    Picture::Place place;
};

class LiveDelayTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("CORVINEL_CAPTURE"); }

    // The stand-in camera, delayed from its first picture on.
    std::unique_ptr<LiveVideo> start(const std::string& input,
                                     const LiveVideo::DelaySettings& delay) {
        setenv("CORVINEL_CAPTURE", input.c_str(), 1);
        const std::vector<CaptureDevice> devices = captureDevices();
        EXPECT_FALSE(devices.empty());
        if (devices.empty()) {
            return nullptr;
        }
        std::string error;
        auto live =
            LiveVideo::initWithVisualContext(&queue, devices.front(), nullptr, &error, delay);
        EXPECT_TRUE(live) << error;
        return live;
    }

    // Takes pictures as a display would (each as soon as it is due, the event loop running
    // for the capture's timer) until done() holds or the deadline passes.
    std::vector<Taken> takeUntil(const std::function<bool(const std::vector<Taken>&)>& done,
                                 double seconds = 20) {
        std::vector<Taken> taken;
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done(taken) && std::chrono::steady_clock::now() < end) {
            if (PicturePtr p = queue.takePictureForTime(TimeStamp::current())) {
                taken.push_back(
                    {HostClock::now(), counterOf(*p), p->sequence, p->originHost, p->place});
                queue.recycle(std::move(p));
            } else {
                QTest::qWait(1);
            }
        }
        return taken;
    }
    void showsChangesAtOnce(const std::string& camera);
    static std::function<bool(const std::vector<Taken>&)> count(size_t n) {
        return [n](const std::vector<Taken>& t) { return t.size() >= n; };
    }

    FrameQueue queue{4096};
};

// Each picture is what its number says, shown the delay after its capture, never before,
// and late by no more than a frame period and a half in the middle of the run (the display's
// refresh adds up to one more; a busy machine's wake-ups a little).
void expectDelayed(const std::vector<Taken>& taken, double delay) {
    ASSERT_FALSE(taken.empty());
    std::vector<double> late;
    for (const Taken& t : taken) {
        EXPECT_EQ(t.counter, t.sequence % 1024);
        const double age = secondsSince(t.origin, t.at);
        EXPECT_GE(age, delay - 0.002) << "picture " << t.sequence << " shown early";
        late.push_back(age - delay);
    }
    std::nth_element(late.begin(), late.begin() + late.size() / 2, late.end());
    EXPECT_LT(late[late.size() / 2], 1.5 * kFramePeriod) << "median lateness, seconds";
}

TEST_F(LiveDelayTest, EachPictureIsShownTheDelayAfterItsCapture) {
    for (const double delay : {1.0, 0.5}) {
        SCOPED_TRACE(delay);
        auto live = start(kCounter, {delay, 1});
        ASSERT_TRUE(live);
        EXPECT_EQ(live->delay(), delay);
        const std::vector<Taken> taken = takeUntil(count(30));
        ASSERT_EQ(taken.size(), 30u);
        expectDelayed(taken, delay);
        // In order, at the camera's pace: none of the pictures passed over.
        for (size_t i = 1; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].sequence, taken[i - 1].sequence + 1);
        }
        EXPECT_EQ(live->delayShown(), delay);
        // Raw pictures wait as the camera gave them, every one since the delay was set: a
        // byte a pixel here, not the four of a converted picture.
        const double perPicture =
            static_cast<double>(live->delayBytes()) / static_cast<double>(live->frameNumber());
        EXPECT_NEAR(perPicture, 320 * 240, 320 * 240 * 0.15);
    }
}

// The counter's pictures as an H.264 camera sends them: a key frame every tenth picture, the
// others each needing the one before.
std::string h264Camera(const fixtures::TempDir& dir) {
    const std::string file = dir.file("camera.mkv");
    const std::string graph = counter(":duration=15").substr(std::string("lavfi:").size());
    return fixtures::ffmpeg("-f lavfi -i \"" + graph +
                            "\" -c:v libx264 -preset ultrafast -g 10 -bf 0 -pix_fmt yuv420p \"" +
                            file + "\"")
               ? "matroska:" + file
               : std::string();
}

TEST_F(LiveDelayTest, AChangeOfDelayShowsAtOnceBeforeATrailMadeAgain) {
    fixtures::TempDir dir;
    const std::string cameras[] = {kCounter, h264Camera(dir)};
    for (const std::string& camera : cameras) {
        SCOPED_TRACE(camera);
        ASSERT_FALSE(camera.empty());
        showsChangesAtOnce(camera);
    }
}

void LiveDelayTest::showsChangesAtOnce(const std::string& camera) {
    constexpr uint32_t kLength = 5;
    auto live = start(camera, {1.5, kLength});
    ASSERT_TRUE(live);
    ASSERT_EQ(takeUntil(count(20)).size(), 20u);

    struct Step {
        double delay;
    } steps[] = {{0.5}, {1.5}, {0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.delay);
        const uint64_t asked = HostClock::now();
        live->setDelay(step.delay, kLength);
        // The new front first, then the trail behind it, newest first.
        std::vector<Taken> taken = takeUntil([&](const std::vector<Taken>& t) {
            const auto r = std::find_if(t.begin(), t.end(), [](const Taken& p) {
                return p.place == Picture::Place::Restart;
            });
            return r != t.end() && t.end() - r >= static_cast<std::ptrdiff_t>(kLength);
        });
        const auto restart = std::find_if(taken.begin(), taken.end(), [](const Taken& t) {
            return t.place == Picture::Place::Restart;
        });
        ASSERT_NE(restart, taken.end());
        EXPECT_LT(secondsSince(asked, restart->at), 0.3) << "the change took its time";
        EXPECT_NEAR(secondsSince(restart->origin, restart->at), step.delay, 3 * kFramePeriod);
        EXPECT_EQ(restart->counter, restart->sequence % 1024);
        for (uint32_t k = 1; k < kLength; ++k) {
            ASSERT_LT(restart + k, taken.end());
            EXPECT_EQ(restart[k].place, Picture::Place::Behind);
            EXPECT_EQ(restart[k].sequence, restart->sequence - k);
            EXPECT_EQ(restart[k].counter, restart[k].sequence % 1024);
        }
        // Then on at the new delay.
        const std::vector<Taken> after = takeUntil(count(10));
        ASSERT_EQ(after.size(), 10u);
        if (step.delay > 0) {
            expectDelayed(after, step.delay);
        } else {
            EXPECT_LT(secondsSince(after.back().origin, after.back().at), 0.2);
            EXPECT_EQ(live->delayBytes(), 0u) << "off holds nothing";
        }
    }
}

TEST_F(LiveDelayTest, ABudgetTooSmallForTheDelayGivesTheLongestItHoldsAndSaysSoOnce) {
    // About two thirds of a second of these pictures (77 kB each, 30 a second).
    constexpr size_t kBudget = 1'600'000;
    auto live = start(kCounter, {3, 1, kBudget});
    ASSERT_TRUE(live);
    QSignalSpy bounded(live.get(), &LiveVideo::delayBounded);
    ASSERT_TRUE(bounded.wait(5000));
    const double shown = live->delayShown();
    EXPECT_GE(shown, 0.3);
    EXPECT_LE(shown, 0.7);
    const QString message = bounded.at(0).at(0).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("3 s"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::number(shown, 'f', 1))) << message.toStdString();

    const std::vector<Taken> taken = takeUntil(count(20));
    ASSERT_EQ(taken.size(), 20u);
    expectDelayed(taken, shown);
    EXPECT_LE(live->delayBytes(), kBudget);

    // Another delay beyond the bound takes it at once and says so again; one within it is
    // shown as asked, without a word.
    live->setDelay(2, 1);
    EXPECT_TRUE(bounded.wait(2000));
    EXPECT_EQ(bounded.count(), 2);
    live->setDelay(0.2, 1);
    ASSERT_EQ(takeUntil(count(20)).size(), 20u);
    expectDelayed(takeUntil(count(10)), 0.2);
    EXPECT_EQ(bounded.count(), 2);
}

TEST_F(LiveDelayTest, ACameraThatGoesAwayWhileDelayedShowsWhatWasHeldThenFails) {
    // Thirty pictures, then the camera is gone.
    auto live = start(counter(":duration=1"), {1, 1});
    ASSERT_TRUE(live);
    uint64_t failedAt = 0;
    QObject::connect(live.get(), &LiveVideo::failed, [&] { failedAt = HostClock::now(); });
    const std::vector<Taken> taken = takeUntil(
        [](const std::vector<Taken>& t) { return !t.empty() && t.back().sequence == 29; });
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().sequence, 29);
    expectDelayed(taken, 1);
    EXPECT_GE(taken.size(), 25u);  // a busy machine may pass over a few, in order
    // The end is told once the last picture has had its delay, not when the camera went.
    ASSERT_TRUE(deadline::waitUntil([&] {
        QTest::qWait(1);
        return failedAt != 0;
    }));
    EXPECT_GE(secondsSince(taken.back().origin, failedAt), 1.0);
}

}  // namespace
}  // namespace corvinel

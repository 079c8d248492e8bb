// The moving parts through the real decode: a movie's background found by a decoder of its
// own from a clip made here (a still room, a disc crossing it), pictures keyed against it on
// the export decoder's thread, a clip whose camera moves, and live video's taken background.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "core/MovingParts.h"
#include "platform/FrameQueue.h"
#include "sources/BackgroundFinder.h"
#include "sources/Chronophotograph.h"
#include "sources/ExportDecoder.h"
#include "sources/PictureKeyer.h"
#include "support/Clips.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

using clips::kCrossingHeight;
using clips::kCrossingWidth;
using clips::kDiscY;
using fixtures::TempDir;

constexpr int kPictures = 36;

const uint8_t* pixel(const Background& b, int x, int y) {
    return b.pixels.data() + (static_cast<size_t>(y) * b.width + x) * 4;
}
const uint8_t* pixel(const Picture& p, int x, int y) {
    return p.data + static_cast<size_t>(y) * p.stride + static_cast<size_t>(x) * 4;
}
// From a red, green and blue.
int distance(const uint8_t* p, const std::array<int, 3>& c) {
    return std::abs(p[Picture::kRed] - c[0]) + std::abs(p[Picture::kGreen] - c[1]) +
           std::abs(p[Picture::kBlue] - c[2]);
}

class MovingParts : public ::testing::Test {
protected:
    void SetUp() override {
        clip = dir.file("crossing.mp4");
        ASSERT_TRUE(clips::makeCrossingClip(clip, kPictures));
    }
    std::shared_ptr<const Background> find(const std::string& path) {
        BackgroundFinder::Request request;
        request.path = path;
        std::atomic<bool> called{false};
        BackgroundFinder finder(request, [&] { called = true; });
        EXPECT_TRUE(deadline::waitUntil([&] { return finder.finished(); }));
        EXPECT_TRUE(deadline::waitUntil([&] { return called.load(); }));
        EXPECT_EQ(finder.error(), "");
        return finder.background();
    }
    TempDir dir;
    std::string clip;
};

// The median of pictures spread over the clip is the room: where the disc passes it is the
// room's colour, not the disc's, though every sampled picture has the disc somewhere.
TEST_F(MovingParts, TheBackgroundIsTheRoomWithoutTheDisc) {
    std::shared_ptr<const Background> room = find(clip);
    ASSERT_TRUE(room);
    ASSERT_EQ(room->width, kCrossingWidth);
    ASSERT_EQ(room->height, kCrossingHeight);
    for (int n : {2, 10, 17, 25, 33}) {
        const int x = clips::discX(n);
        SCOPED_TRACE(n);
        EXPECT_LT(distance(pixel(*room, x, kDiscY), clips::roomAt(x, kDiscY)), 36);
        EXPECT_GT(distance(pixel(*room, x, kDiscY), clips::kDiscColour), 150);
    }
    // Also away from the disc's path.
    EXPECT_LT(distance(pixel(*room, 80, 8), clips::roomAt(80, 8)), 36);

    std::string error;
    BackgroundFinder::Request missing;
    missing.path = dir.file("none.mp4");
    EXPECT_FALSE(BackgroundFinder::find(missing, &error));
    EXPECT_NE(error.find("none.mp4"), std::string::npos) << error;
}

// Every picture of the clip as the export decodes it, keyed on its decoder thread: the disc
// opaque, the room transparent, at each sensitivity of the table; the colours kept.
TEST_F(MovingParts, ThePicturesAreKeyedAgainstTheBackground) {
    std::shared_ptr<const Background> room = find(clip);
    ASSERT_TRUE(room);
    for (int sensitivity : {3, kDefaultSensitivity, 8}) {
        SCOPED_TRACE(sensitivity);
        std::string error;
        std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(clip, &error);
        ASSERT_TRUE(decoder) << error;
        auto keyer = std::make_shared<PictureKeyer>();
        keyer->setSensitivity(sensitivity);
        keyer->setBackground(room);
        keyer->setEnabled(true);
        decoder->setKeyer(keyer);
        decoder->start(1, 0, nullptr);
        int n = 0;
        while (PicturePtr p = decoder->next()) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(p->keyed);
            EXPECT_FALSE(p->opaque);
            const int x = clips::discX(n);
            EXPECT_EQ(pixel(*p, x, kDiscY)[3], 255);
            EXPECT_LT(distance(pixel(*p, x, kDiscY), clips::kDiscColour), 60);
            // The room: above and below the disc's path, and where the disc was before.
            EXPECT_EQ(pixel(*p, x, 10)[3], 0);
            EXPECT_EQ(pixel(*p, x, kCrossingHeight - 10)[3], 0);
            if (n >= 6) {
                EXPECT_EQ(pixel(*p, clips::discX(n - 6), kDiscY)[3], 0);
            }
            decoder->recycle(std::move(p));
            ++n;
        }
        EXPECT_EQ(n, kPictures);
        EXPECT_EQ(decoder->error(), "");
        // The disc is about 1.7% of the picture.
        const double share = keyer->status().movingShare;
        EXPECT_GT(share, 0.01);
        EXPECT_LT(share, 0.04);
    }
}

// With a camera that moves there is no background: the median is a blur that most of each
// picture differs from, and the info line says so.
TEST_F(MovingParts, AMovingCameraKeysLittleAndSaysSo) {
    const std::string panning = dir.file("panning.mp4");
    ASSERT_TRUE(clips::makeCrossingClip(panning, kPictures, true));
    std::shared_ptr<const Background> blur = find(panning);
    ASSERT_TRUE(blur);
    std::string error;
    std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(panning, &error);
    ASSERT_TRUE(decoder) << error;
    auto keyer = std::make_shared<PictureKeyer>();
    keyer->setBackground(blur);
    keyer->setEnabled(true);
    decoder->setKeyer(keyer);
    decoder->start(1, 0, nullptr);
    while (PicturePtr p = decoder->next()) {
        decoder->recycle(std::move(p));
    }
    const PictureKeyer::Status status = keyer->status();
    EXPECT_GT(status.movingShare, 0.5);
    EXPECT_NE(formatMovingParts(KeyState::Keying, status.sensitivity, status.movingShare)
                  .find("camera move"),
              std::string::npos);
}

// The chronophotograph of the clip against the picture drawn from the clip's own rules: the
// disc at each place of every 6th picture, the room between them and everywhere else; with
// fading, the oldest disc is faint and the newest whole.
TEST_F(MovingParts, AChronophotographHoldsTheDiscAtEachOfItsPlaces) {
    ChronoRequest request;
    request.movie = clip;
    request.stride = 6;
    std::string error;
    std::unique_ptr<Chronophotograph> chrono = composeChronophotograph(request, &error);
    ASSERT_TRUE(chrono) << error;
    EXPECT_EQ(chrono->laidOver, kPictures / 6);
    ASSERT_EQ(chrono->picture.width, kCrossingWidth);
    for (int n = 0; n < kPictures; n += 6) {
        SCOPED_TRACE(n);
        const int x = clips::discX(n);
        EXPECT_LT(distance(pixel(chrono->picture, x, kDiscY), clips::kDiscColour), 60);
        EXPECT_LT(distance(pixel(chrono->picture, x, kDiscY - 5), clips::kDiscColour), 60);
        // Halfway to the next place: the room.
        const int between = clips::discX(n + 3);
        if (between < kCrossingWidth) {
            EXPECT_LT(
                distance(pixel(chrono->picture, between, kDiscY), clips::roomAt(between, kDiscY)),
                40);
        }
        EXPECT_LT(distance(pixel(chrono->picture, x, 10), clips::roomAt(x, 10)), 40);
    }

    request.fading = true;
    std::unique_ptr<Chronophotograph> faded = composeChronophotograph(request, &error);
    ASSERT_TRUE(faded) << error;
    const int oldest = clips::discX(0), newest = clips::discX(30);
    EXPECT_LT(distance(pixel(faded->picture, newest, kDiscY), clips::kDiscColour), 60);
    const int faint = distance(pixel(faded->picture, oldest, kDiscY), clips::kDiscColour);
    EXPECT_GT(faint, 100);
    // Faint, but there: a quarter of the way from the room to the disc.
    EXPECT_GT(distance(pixel(faded->picture, oldest, kDiscY), clips::roomAt(oldest, kDiscY)), 40);

    request.fading = false;
    request.from = 10;  // past the clip's end
    EXPECT_FALSE(composeChronophotograph(request, &error));
    EXPECT_FALSE(error.empty());
}

// Live video's background is the picture after the take, kept up by the running average; a
// picture with an alpha of its own, and any after forget(), is left alone.
TEST(PictureKeyerTest, LiveTakesTheNextPictureAndForgetsWithTheSource) {
    constexpr int w = 16, h = 8;
    auto paint = [&](Picture& p, int squareX) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* at = p.data + static_cast<size_t>(y) * p.stride + x * 4;
                const bool square = x >= squareX && x < squareX + 4 && y >= 2 && y < 6;
                at[0] = square ? 250 : 60;
                at[1] = square ? 250 : 70;
                at[2] = square ? 20 : 80;
                at[3] = 255;
            }
        }
        p.opaque = true;
        p.keyed = false;
    };
    PictureKeyer keyer;
    keyer.setEnabled(true);
    Picture picture(w, h);
    paint(picture, -10);                    // the empty scene
    EXPECT_FALSE(keyer.key(picture, 0.0));  // nothing taken yet
    EXPECT_FALSE(keyer.status().background);

    keyer.takeBackground();
    EXPECT_TRUE(keyer.status().takeAsked);
    EXPECT_TRUE(keyer.key(picture, 0.04));  // taken, and keyed: all background
    EXPECT_EQ(pixel(picture, 0, 0)[3], 0);
    EXPECT_TRUE(keyer.status().background);
    EXPECT_FALSE(keyer.status().takeAsked);

    paint(picture, 6);  // someone steps in
    EXPECT_TRUE(keyer.key(picture, 0.08));
    EXPECT_EQ(pixel(picture, 7, 3)[3], 255);
    EXPECT_EQ(pixel(picture, 1, 3)[3], 0);
    EXPECT_NEAR(keyer.status().movingShare, 16.0 / (w * h), 1e-9);

    paint(picture, 6);
    picture.opaque = false;  // an alpha of its own
    EXPECT_FALSE(keyer.key(picture, 0.12));
    EXPECT_EQ(pixel(picture, 1, 3)[3], 255);

    keyer.forget();
    paint(picture, 6);
    EXPECT_FALSE(keyer.key(picture, 0.16));
    EXPECT_FALSE(keyer.status().background);
    EXPECT_FALSE(picture.keyed);
}

}  // namespace
}  // namespace corvinel

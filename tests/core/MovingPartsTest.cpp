#include "core/MovingParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvinel {
namespace {

// A w×h RGBA picture of one colour.
std::vector<uint8_t> filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = 255;
    }
    return p;
}

void setPixel(std::vector<uint8_t>& p, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* at = p.data() + (static_cast<size_t>(y) * w + x) * 4;
    at[0] = r;
    at[1] = g;
    at[2] = b;
}

int alphaAt(const std::vector<uint8_t>& p, int w, int x, int y) {
    return p[(static_cast<size_t>(y) * w + x) * 4 + 3];
}

TEST(MovingPartsTest, SensitivityStepsLowerTheThresholdAndTheRampIsSoft) {
    EXPECT_EQ(keyThreshold(kDefaultSensitivity), 60);
    for (int s = kLeastSensitivity; s < kMostSensitivity; ++s) {
        EXPECT_GT(keyThreshold(s), keyThreshold(s + 1)) << s;
    }
    EXPECT_EQ(keyThreshold(kMostSensitivity + 3), keyThreshold(kMostSensitivity));
    EXPECT_EQ(keyThreshold(kLeastSensitivity - 3), keyThreshold(kLeastSensitivity));

    const KeyRamp ramp(60);
    EXPECT_EQ(ramp.alpha(0), 0);
    EXPECT_EQ(ramp.alpha(40), 0);
    EXPECT_EQ(ramp.alpha(80), 255);
    EXPECT_EQ(ramp.alpha(KeyRamp::kLargestDistance), 255);
    // A ramp, not a step: the middle is about half, and every step up the distance is small.
    EXPECT_NEAR(ramp.alpha(60), 128, 8);
    for (int d = 1; d <= KeyRamp::kLargestDistance; ++d) {
        EXPECT_GE(ramp.alpha(d), ramp.alpha(d - 1));
        EXPECT_LE(ramp.alpha(d) - ramp.alpha(d - 1), 13) << d;
    }
}

// A grey room with a little noise, a red ball and a skin-toned arm: at every sensitivity the
// room is background and the ball moves; the faint arm moves only at the sensitive end.
TEST(MovingPartsTest, KeysTheBackgroundAwayAtEverySensitivity) {
    constexpr int w = 8, h = 2;
    Background room(w, h);
    room.pixels = filled(w, h, 120, 110, 100);
    struct Case {
        int sensitivity;
        int armAlpha;  // -1: anything
    };
    const Case cases[] = {{1, 0}, {3, 0}, {5, -1}, {7, 255}, {9, 255}};
    for (const Case& c : cases) {
        std::vector<uint8_t> picture = filled(w, h, 120, 110, 100);
        setPixel(picture, w, 1, 0, 124, 107, 103);  // noise: a distance of 10
        setPixel(picture, w, 4, 1, 230, 30, 20);    // the ball
        setPixel(picture, w, 6, 1, 150, 130, 120);  // the arm: a distance of 70
        const uint64_t moving =
            keyPixels(picture.data(), w * 4, w, h, room, KeyRamp(keyThreshold(c.sensitivity)));
        SCOPED_TRACE(c.sensitivity);
        EXPECT_EQ(alphaAt(picture, w, 0, 0), 0);
        EXPECT_EQ(alphaAt(picture, w, 1, 0), 0);
        EXPECT_EQ(alphaAt(picture, w, 4, 1), 255);
        if (c.armAlpha >= 0) {
            EXPECT_EQ(alphaAt(picture, w, 6, 1), c.armAlpha);
        }
        EXPECT_EQ(moving, 1u + (alphaAt(picture, w, 6, 1) >= 128 ? 1 : 0));
        // The colours stay as they were.
        EXPECT_EQ(picture[(1 * w + 4) * 4], 230);
    }
    // A background of another size keys nothing.
    std::vector<uint8_t> other = filled(4, 4, 0, 0, 0);
    EXPECT_EQ(keyPixels(other.data(), 16, 4, 4, room, KeyRamp(60)), 0u);
    EXPECT_EQ(alphaAt(other, 4, 0, 0), 255);
}

// The median keeps what is there in more than half of the pictures: a subject that passes
// through fewer of them is left out, one that stays in most is taken for the background.
TEST(MovingPartsTest, MedianLeavesOutWhatIsThereInLessThanHalf) {
    constexpr int w = 4, h = 3, n = 21;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> p = filled(w, h, 100, 50, 200);
        if (i < n / 2) {  // 10 of 21: a passing ball
            setPixel(p, w, 1, 1, 255, 0, 0);
        }
        if (i <= n / 2) {  // 11 of 21: a chair put down and left there
            setPixel(p, w, 3, 2, 0, 255, 0);
        }
        setPixel(p, w, i % w, 0, 0, 0, 255);  // a ball crossing the top row
        pictures.push_back(std::move(p));
    }
    std::vector<const uint8_t*> rows;
    for (const auto& p : pictures) {
        rows.push_back(p.data());
    }
    for (int threads : {1, 3}) {
        const Background b = medianBackground(rows, w * 4, w, h, threads);
        ASSERT_EQ(b.width, w);
        auto at = [&](int x, int y, int c) {
            return b.pixels[(static_cast<size_t>(y) * w + x) * 4 + c];
        };
        EXPECT_EQ(at(1, 1, 0), 100);
        EXPECT_EQ(at(1, 1, 1), 50);
        EXPECT_EQ(at(3, 2, 1), 255);
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(at(x, 0, 2), 200) << x;
        }
        EXPECT_EQ(at(0, 2, 3), 255);
    }
}

TEST(MovingPartsTest, SamplesStayWithinTheMovieAndTheMemory) {
    EXPECT_EQ(backgroundSamples(1500, 1920, 1080, 256u << 20), 21);
    EXPECT_EQ(backgroundSamples(5, 1920, 1080, 256u << 20), 5);
    EXPECT_EQ(backgroundSamples(0, 640, 480, 256u << 20), 21);  // a length not told
    const int big = backgroundSamples(5000, 3840, 2160, 256u << 20);
    EXPECT_GE(big, 9);
    EXPECT_LT(big, 21);
    EXPECT_EQ(big % 2, 1);
}

// The live background follows a change of light within the time it is given, and what is
// keyed as moving (a person standing in front) much more slowly.
TEST(MovingPartsTest, FollowedBackgroundKeepsUpWithTheLight) {
    constexpr int w = 2, h = 1;
    FollowedBackground followed;
    EXPECT_TRUE(followed.empty());
    std::vector<uint8_t> dim = filled(w, h, 100, 100, 100);
    followed.take(dim.data(), w * 4, w, h);
    EXPECT_EQ(followed.background().pixels[0], 100);

    std::vector<uint8_t> bright = filled(w, h, 140, 140, 140);
    bright[4 + 3] = 255;                            // pixel 1 keyed as moving
    bright[3] = 0;                                  // pixel 0 keyed as background
    for (int frame = 0; frame < 5 * 30; ++frame) {  // five seconds at 30 a second
        followed.follow(bright.data(), w * 4, 1.0 / 30, 1.0);
    }
    EXPECT_NEAR(followed.background().pixels[0], 140, 2);
    const int slow = followed.background().pixels[4];
    EXPECT_GT(slow, 105);
    EXPECT_LT(slow, 130);

    followed.clear();
    EXPECT_TRUE(followed.empty());
}

// A keyed picture laid over the canvas: its moving pixels by their alpha times the weight,
// its background not at all; the weights whole, or from a quarter up to whole when fading.
TEST(MovingPartsTest, LayOverExposesOnlyWhatMoved) {
    constexpr int w = 3, h = 1;
    std::vector<uint8_t> picture = filled(w, h, 200, 0, 100);
    picture[3] = 0;        // background
    picture[4 + 3] = 255;  // moved
    picture[8 + 3] = 128;  // the ramp's middle
    struct Case {
        double weight;
        int moved, edge;  // red of pixels 1 and 2 over a canvas red of 40
    };
    for (const Case& c : {Case{1.0, 200, 120}, Case{0.5, 120, 80}, Case{0.25, 80, 60}}) {
        SCOPED_TRACE(c.weight);
        Background canvas(w, h);
        canvas.pixels = filled(w, h, 40, 40, 40);
        layOver(canvas, picture.data(), w * 4, c.weight);
        EXPECT_EQ(canvas.pixels[0], 40);
        EXPECT_NEAR(canvas.pixels[4], c.moved, 1);
        EXPECT_NEAR(canvas.pixels[8], c.edge, 1);
        EXPECT_EQ(canvas.pixels[4 + 3], 255);
    }
    EXPECT_EQ(chronoWeight(0, 5, false), 1.0);
    EXPECT_EQ(chronoWeight(0, 5, true), 0.25);
    EXPECT_EQ(chronoWeight(2, 5, true), 0.625);
    EXPECT_EQ(chronoWeight(4, 5, true), 1.0);
    EXPECT_EQ(chronoWeight(9, 5, true), 1.0);  // beyond a guessed count
    EXPECT_EQ(chronoWeight(0, 1, true), 1.0);
}

TEST(MovingPartsTest, InfoLineSaysTheStateAndWarns) {
    EXPECT_EQ(formatMovingParts(KeyState::Off, 5, 0), "off");
    EXPECT_EQ(formatMovingParts(KeyState::Finding, 5, 0), "finding the background");
    EXPECT_EQ(formatMovingParts(KeyState::Keying, 5, 0.12), "sensitivity 5 of 9, 12% moving");
    EXPECT_EQ(formatMovingParts(KeyState::Keying, 7, 0.034), "sensitivity 7 of 9, 3.4% moving");
    EXPECT_NE(formatMovingParts(KeyState::Keying, 5, 0.9).find("camera move"), std::string::npos);
    EXPECT_NE(formatMovingParts(KeyState::Keying, 5, 0.0).find("nothing moves"), std::string::npos);
    EXPECT_NE(formatMovingParts(KeyState::NoBackground, 5, 0).find("Take Background"),
              std::string::npos);
}

}  // namespace
}  // namespace corvinel

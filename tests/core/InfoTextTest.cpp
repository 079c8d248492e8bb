#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/InfoText.h"

namespace corvinel {
namespace {

TEST(InfoText, Formats) {
    EXPECT_EQ(formatInfoSize(640, 480), "640x480");
    EXPECT_EQ(formatInfoSize(1008, 756), "1008x756");
    EXPECT_EQ(formatInfoSize(0, 0), "0x0");
    EXPECT_EQ(formatInfoSize(320.5, 240.25), "320.5x240.25");
    // Six significant digits, then the exponent form.
    EXPECT_EQ(formatInfoSize(1234567, 0.1f), "1.23457e+06x0.1");

    EXPECT_EQ(formatInfoRate(30), "30.0");
    EXPECT_EQ(formatInfoRate(29.97), "30.0");
    EXPECT_EQ(formatInfoRate(59.94), "59.9");
    EXPECT_EQ(formatInfoRate(0), "0.0");
    EXPECT_EQ(formatInfoRate(1e300).size(), 303u);  // 301 digits, the point, one decimal

    EXPECT_EQ(formatInfoCount(0), "");
    EXPECT_EQ(formatInfoCount(1), "x1");
    EXPECT_EQ(formatInfoCount(11), "x11");
    EXPECT_EQ(formatInfoCount(2147483647u), "x2147483647");
}

TEST(InfoText, Position) {
    EXPECT_EQ(formatInfoPosition(83.4, 250), "00:01:23.40 / 00:04:10.00");
    EXPECT_EQ(formatInfoPosition(0, 0.04), "00:00:00.00 / 00:00:00.04");
    // Hundredths are rounded, and carry into the seconds.
    EXPECT_EQ(formatInfoPosition(59.996, 3600 * 12 + 1.5), "00:01:00.00 / 12:00:01.50");
    EXPECT_EQ(formatInfoPosition(5, 0), "00:00:05.00");
    EXPECT_EQ(formatInfoPosition(-1, 250), "");
    EXPECT_EQ(formatInfoPosition(std::numeric_limits<double>::quiet_NaN(), 250), "");
    // The speed beside it; nothing without a position.
    EXPECT_EQ(formatInfoPosition(83.4, 250, 0.25), "00:01:23.40 / 00:04:10.00 at 1/4\u00d7");
    EXPECT_EQ(formatInfoPosition(5, 0, 2), "00:00:05.00 at 2\u00d7");
    EXPECT_EQ(formatInfoPosition(-1, 250, 2), "");
    // The locale's decimal point, in the seconds and in the speed alike, of any length.
    EXPECT_EQ(formatInfoPosition(83.4, 250, 1.5, ","), "00:01:23,40 / 00:04:10,00 at 1,5\u00d7");
    EXPECT_EQ(formatInfoPosition(5, 0, 0.25, "\u066b"), "00:00:05\u066b00 at 1/4\u00d7");
}

TEST(InfoText, PictureStem) {
    EXPECT_EQ(pictureStem("clip", 83.4), "clip 00-01-23.40");
    EXPECT_EQ(pictureStem("a b.c", 0), "a b.c 00-00-00.00");
    EXPECT_EQ(pictureStem("clip", -1), "clip");
    EXPECT_EQ(pictureStem("clip", std::numeric_limits<double>::infinity()), "clip");
}

TEST(InfoText, TextsInPanelOrder) {
    const InfoTexts t = infoTexts({640, 480}, 25.04, 16, {1008, 756}, 60.0);
    EXPECT_EQ(t.movieSize, "640x480");
    EXPECT_EQ(t.frameRate, "25.0");
    EXPECT_EQ(t.count, "x16");
    EXPECT_EQ(t.viewSize, "1008x756");
    EXPECT_EQ(t.renderRate, "60.0");
}

TEST(InfoRefreshLimiter, FirstRefreshPassesThenAtMostTwiceASecond) {
    constexpr uint64_t kSecond = 1000000000ull;
    const uint64_t start = 1000 * kSecond;
    InfoRefreshLimiter limiter;
    EXPECT_TRUE(limiter.due(start));
    EXPECT_EQ(limiter.updatePeriod(), kSecond / 2);
    EXPECT_EQ(limiter.lastUpdate(), start);
    // Exactly the period later is not yet due; one tick more is.
    EXPECT_FALSE(limiter.due(start + kSecond / 2));
    EXPECT_EQ(limiter.lastUpdate(), start);
    EXPECT_TRUE(limiter.due(start + kSecond / 2 + 1));

    // Requests at 60 Hz for three seconds: six refreshes, at least half a second apart.
    InfoRefreshLimiter sixty;
    int refreshes = 0;
    uint64_t last = 0;
    for (int i = 0; i < 180; ++i) {
        const uint64_t now = start + i * kSecond / 60;
        if (sixty.due(now)) {
            if (refreshes > 0) {
                EXPECT_GT(now - last, kSecond / 2);
            }
            last = now;
            ++refreshes;
        }
    }
    EXPECT_EQ(refreshes, 6);
}

}  // namespace
}  // namespace corvinel

/*
 * Checks the stride helpers at their edges: stepping longer or shorter stops at 100 and at 1, text
 * parses only when it spells one of the steps exactly, and a picture without a number is kept only
 * at stride 1.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Stride.h"

namespace corvinel {
namespace {

TEST(StrideTest, TheKeysStepThroughTheStridesAndStopAtTheEnds) {
    struct Case {
        int from, up, down;
    };
    const Case cases[] = {
        {1, 2, 1},                                                           // every picture stays
        {2, 3, 1},  {5, 10, 4}, {10, 20, 5}, {50, 100, 20}, {100, 100, 50},  // every 100th stays
        {7, 10, 5},  // between steps: the nearest step that way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(longerStride(c.from), c.up);
        EXPECT_EQ(shorterStride(c.from), c.down);
    }
}

TEST(StrideTest, OnlyTheStepsAreTakenFromTheCommandLine) {
    for (int s : kStrides) {
        EXPECT_EQ(parseStride(std::to_string(s)), s);
    }
    // 6 and 7 fall between steps and 200 lies beyond them; " 10", "10x" and "0010" would pass a
    // lenient parser that skips a space, stops at the x or ignores leading zeros.
    for (const char* text : {"0", "6", "7", "200", "-10", "10x", "", " 10", "1e1", "0010"}) {
        EXPECT_EQ(parseStride(text), std::nullopt) << "\"" << text << "\"";
    }
}

TEST(StrideTest, PicturesOnTheStride) {
    EXPECT_TRUE(onStride(7, 1));
    EXPECT_TRUE(onStride(-1, 1));  // no number: every picture is kept at 1
    EXPECT_TRUE(onStride(0, 10));
    EXPECT_TRUE(onStride(120, 10));
    EXPECT_FALSE(onStride(125, 10));
    EXPECT_FALSE(onStride(-1, 10));
    EXPECT_EQ(formatStride(1), "every picture");
    EXPECT_EQ(formatStride(3), "every 3rd");
    EXPECT_EQ(formatStride(100), "every 100th");
}

}  // namespace
}  // namespace corvinel

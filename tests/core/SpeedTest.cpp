/*
 * Checks the playback speeds, which are powers of two from 1/16 to 4, through four free functions
 * that share no state. The same steps bound the keys and the command line, while sound covers a
 * narrower range and naming also accepts speeds between steps.
 */
#include <gtest/gtest.h>

#include "core/Speed.h"

namespace corvinel {
namespace {

TEST(SpeedTest, TheKeysStepThroughTheSpeedsAndStopAtTheEnds) {
    struct Case {
        double from, faster, slower;
    };
    const Case cases[] = {
        {1.0 / 16, 1.0 / 8, 1.0 / 16},  // the slowest stays
        {1.0 / 8, 1.0 / 4, 1.0 / 16},
        {1.0 / 4, 1.0 / 2, 1.0 / 8},
        {1.0 / 2, 1.0, 1.0 / 4},
        {1.0, 2.0, 1.0 / 2},
        {2.0, 4.0, 1.0},
        {4.0, 4.0, 2.0},  // the fastest stays
        {1.5, 2.0, 1.0},  // between steps: the nearest step that way
        {0.3, 0.5, 0.25},
    };
    // 0.3 lies between 1/4 and 1/2, so one key press lands on a step again in either direction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_DOUBLE_EQ(fasterSpeed(c.from), c.faster);
        EXPECT_DOUBLE_EQ(slowerSpeed(c.from), c.slower);
    }
}

TEST(SpeedTest, SoundPlaysFromAQuarterToFourTimes) {
    // Both ends are inclusive: 1/4 and 4 play, 0.2 and 4.5 do not. The steps 1/8 and 1/16 are
    // therefore valid but silent.
    const std::pair<double, bool> cases[] = {{1.0 / 16, false}, {1.0 / 8, false}, {0.2, false},
                                             {1.0 / 4, true},   {1.0 / 2, true},  {1.0, true},
                                             {2.0, true},       {4.0, true},      {4.5, false}};
    for (const auto& [speed, plays] : cases) {
        EXPECT_EQ(soundPlaysAt(speed), plays) << speed;
    }
}

TEST(SpeedTest, NamesAreFractionsBelowOneAndMultiplesAbove) {
    // 0.75 stays decimal rather than becoming 3/4; the fractions here all have a numerator of one.
    const std::pair<double, const char*> cases[] = {
        {1.0 / 16, "1/16\u00d7"}, {1.0 / 8, "1/8\u00d7"}, {1.0 / 4, "1/4\u00d7"},
        {1.0 / 2, "1/2\u00d7"},   {1.0, "1\u00d7"},       {2.0, "2\u00d7"},
        {4.0, "4\u00d7"},         {1.5, "1.5\u00d7"},     {0.75, "0.75\u00d7"},
    };
    for (const auto& [speed, name] : cases) {
        EXPECT_EQ(formatSpeed(speed), name) << speed;
    }
}

TEST(SpeedTest, OnlyTheStepsAreTakenFromTheCommandLine) {
    const std::pair<const char*, double> taken[] = {
        {"1/16", 1.0 / 16}, {"0.0625", 1.0 / 16}, {"1/8", 1.0 / 8}, {"0.25", 1.0 / 4},
        {"1/2", 1.0 / 2},   {".5", 1.0 / 2},      {"1", 1.0},       {"2/2", 1.0},
        {"2", 2.0},         {"4.0", 4.0},
    };
    // Exact equality works because powers of two have exact binary values.
    for (const auto& [text, speed] : taken) {
        EXPECT_EQ(parseSpeed(text), speed) << "\"" << text << "\"";
    }
    // Value and spelling must both fit: 3 is no step, and 2e0 is refused although it equals 2.
    for (const char* text : {"0",  "3",  "8", "1/3", "1/32", "0.3", "-2",  "+2",   "2x", "1/0",
                             "/2", "1/", "",  " 2",  "2e0",  "inf", "nan", "1..0", ".",  "1/2/2"}) {
        EXPECT_EQ(parseSpeed(text), std::nullopt) << "\"" << text << "\"";
    }
}

}  // namespace
}  // namespace corvinel

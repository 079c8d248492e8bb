#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/FrameRate.h"
#include "core/HostClock.h"

namespace corvinel {
namespace {

constexpr uint64_t kSecond = 1000000000ull;

TEST(FrameRate, RateOverTheRecordedStamps) {
    struct Case {
        int ticks;
        uint64_t interval;
        double rate;
    } cases[] = {{0, 0, 0.0},
                 {1, 0, 0.0},
                 {2, kSecond, 1.0},
                 {60, kSecond / 60, 60.0},
                 {200, kSecond / 30, 30.0},  // only the last 50 stamps count
                 {5, 0, 0.0}};               // stamps of one instant: no rate, no division by 0
    for (const auto& c : cases) {
        FrameRate meter;
        uint64_t newest = 1000;
        for (int i = 0; i < c.ticks; ++i) {
            newest = 1000 + i * c.interval;
            meter.tickAt(newest);
        }
        EXPECT_NEAR(meter.rate(newest), c.rate, 0.01) << c.ticks << " ticks";
        EXPECT_EQ(meter.count(), std::min(c.ticks, FrameRate::kMaxCount));
    }
}

TEST(FrameRate, ForgetsStampsOlderThanTheLastFifty) {
    FrameRate meter;
    for (int i = 0; i < 50; ++i) {
        meter.tickAt(i * kSecond);  // 1 per second...
    }
    for (int i = 0; i < 49; ++i) {
        meter.tickAt(50 * kSecond + i * kSecond / 10);  // ...then 10 per second
    }
    // Newest 50: one slow stamp then 49 fast ones; 49 intervals over 0.1*48 + 1 s.
    EXPECT_NEAR(meter.rate(50 * kSecond + 48 * kSecond / 10), 49.0 / (48 * 0.1 + 1.0), 1e-6);
}

// A meter read later than its last stamp: the rate holds through the window, then it is 0.
TEST(FrameRate, FallsToZeroWhenNothingTicksForLongerThanTheWindow) {
    FrameRate meter;
    const uint64_t start = 5 * kSecond;
    const uint64_t newest = start + 29 * kSecond / 30;
    for (int i = 0; i < 30; ++i) {
        meter.tickAt(start + i * kSecond / 30);
    }
    const uint64_t window = HostClock::ticks(FrameRate::kWindowSeconds);
    const struct {
        uint64_t now;
        double rate;
    } cases[] = {
        {newest, 30.0},
        {newest + window / 2, 30.0},
        {newest + window, 30.0},
        {newest + window + 1, 0.0},
        {newest + 3600 * kSecond, 0.0},
        // Read on another thread just before a tick it then sees: not a stamp of long ago.
        {newest - kSecond / 60, 30.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(meter.rate(c.now), c.rate, 0.01) << "now " << c.now - start;
    }
    // Ticking again brings the rate back at once.
    const uint64_t resumed = newest + 10 * kSecond;
    meter.tickAt(resumed);
    meter.tickAt(resumed + kSecond / 30);
    EXPECT_GT(meter.rate(resumed + kSecond / 30), 0.0);
}

}  // namespace
}  // namespace corvinel

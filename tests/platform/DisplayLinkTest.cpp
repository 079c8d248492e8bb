// The display link on its own: which ticks manual mode makes, and what a wake-up ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/DisplayLink.h"

namespace corvinel {
namespace {

// The ticks a link made, as (now, output) host times.
class Ticks {
public:
    DisplayLink::Callback callback() {
        return [this](const TimeStamp& now, const TimeStamp& output) {
            std::lock_guard lock(_mutex);
            _seen.push_back({now.hostTime, output.hostTime});
            _changed.notify_all();
        };
    }
    struct Tick {
        uint64_t now;
        uint64_t output;
    };
    std::vector<Tick> seen() {
        std::lock_guard lock(_mutex);
        return _seen;
    }
    // The first tick whose output time is the moment it ran: a wake-up's, never a refresh's,
    // which shows the refresh after the coming one. False when none came in time.
    bool waitForWakeTick(Tick* found, std::chrono::milliseconds timeout) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] {
            for (const Tick& t : _seen) {
                if (t.output == t.now) {
                    *found = t;
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Tick> _seen;
};

TEST(DisplayLink, ManualModeTicksOnlyThroughTickWithTheGivenOutputTime) {
    Ticks ticks;
    DisplayLink link(ticks.callback());
    link.setManual(true);
    link.start();
    // Wake-ups between hand-made ticks, while the link waits and while it runs them.
    for (uint64_t output : {1000u, 2000u, 3000u}) {
        link.wake();
        ASSERT_TRUE(link.tick(TimeStamp::at(output), 20000));
        link.wake();
    }
    ASSERT_TRUE(link.run([] {}, 20000));
    std::vector<uint64_t> outputs;
    for (const auto& t : ticks.seen()) {
        outputs.push_back(t.output);
    }
    EXPECT_EQ(outputs, (std::vector<uint64_t>{1000, 2000, 3000}));
    EXPECT_EQ(link.ticks(), 3u);
}

TEST(DisplayLink, AWakeUpTicksAtOnceWithTheTimeOfThatMomentAndInManualModeWhenItEnds) {
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "running");
        Ticks ticks;
        DisplayLink link(ticks.callback());
        // A second between refreshes: the first tick to come is the wake-up's.
        link.setRefreshRate(1);
        link.setManual(manual);
        link.start();
        const uint64_t before = HostClock::now();
        link.wake();
        if (manual) {
            link.setManual(false);  // the wake-up it kept ticks now
        }
        // A refresh that came first would have taken the wake-up with it.
        Ticks::Tick tick{};
        ASSERT_TRUE(ticks.waitForWakeTick(&tick, std::chrono::seconds(20)));
        EXPECT_GE(tick.output, before);
    }
}

}  // namespace
}  // namespace corvinel

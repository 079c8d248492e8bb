// Measures how often something happens: the last 50 event times, newest first. The rate is
// measured up to now: once nothing has happened for longer than the meter's window (a paused
// movie, a still view), it is 0, not the last rate there was.
//
// Threads: tick() is called by one thread (the display thread) while another reads rate()
// (the info refresh). The stamps are atomics, so a read may mix two ticks but never tears;
// a stamp newer than the reader's now (a tick that came in between) counts as now.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvinel {

class FrameRate {
public:
    static constexpr int kMaxCount = 50;
    // Longer than any pause between events of a running source that the meter shows a rate
    // for (one every two seconds), shorter than a user waits for a pause to show.
    static constexpr double kWindowSeconds = 2.0;

    FrameRate();
    void tick();
    void tickAt(uint64_t hostTime);  // tick() with a given time, for tests
    // Events per second over the recorded stamps, as of this moment; 0 with fewer than two
    // stamps, or when the newest is older than the window.
    double rate() const;
    double rate(uint64_t now) const;  // rate() as of a given host time, for tests
    int count() const { return _count.load(std::memory_order_relaxed); }

private:
    std::atomic<int> _count{0};
    double _frequency;
    uint64_t _window;  // kWindowSeconds in host ticks
    std::atomic<uint64_t> _stamps[kMaxCount + 1];
};

}  // namespace corvinel

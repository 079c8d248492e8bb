// Measures how often something happens: the last 50 event times, newest first.
//
// Threads: tick() is called by one thread (the display thread) while another reads rate()
// (the info refresh). The stamps are atomics, so a read may mix two ticks but never tears.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvinel {

class FrameRate {
public:
    static constexpr int kMaxCount = 50;

    FrameRate();
    void tick();
    void tickAt(uint64_t hostTime);  // tick() with a given time, for tests
    // Events per second over the recorded stamps; 0 with fewer than two stamps.
    double rate() const;
    int count() const { return _count.load(std::memory_order_relaxed); }

private:
    std::atomic<int> _count{0};
    double _frequency;
    std::atomic<uint64_t> _stamps[kMaxCount + 1];
};

}  // namespace corvinel

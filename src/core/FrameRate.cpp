#include "core/FrameRate.h"

#include <algorithm>

#include "core/HostClock.h"

namespace corvinel {

FrameRate::FrameRate()
    : _frequency(HostClock::frequency()), _window(HostClock::ticks(kWindowSeconds)) {
    for (auto& s : _stamps) {
        s.store(0, std::memory_order_relaxed);
    }
}

void FrameRate::tick() {
    tickAt(HostClock::now());
}

void FrameRate::tickAt(uint64_t hostTime) {
    const int count = _count.load(std::memory_order_relaxed);
    for (int i = count; i >= 1; --i) {
        _stamps[i].store(_stamps[i - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    _stamps[0].store(hostTime, std::memory_order_relaxed);
    _count.store(std::min(count + 1, kMaxCount), std::memory_order_release);
}

double FrameRate::rate() const {
    return rate(HostClock::now());
}

double FrameRate::rate(uint64_t now) const {
    const int count = _count.load(std::memory_order_acquire);
    if (count < 2) {
        return 0.0;
    }
    const uint64_t newest = _stamps[0].load(std::memory_order_relaxed);
    const uint64_t oldest = _stamps[count - 1].load(std::memory_order_relaxed);
    // Unsigned: a stamp after `now` must not read as one from long ago.
    if (newest < now && now - newest > _window) {
        return 0.0;  // nothing for longer than the window: stopped
    }
    if (newest <= oldest) {
        return 0.0;  // a read that straddled a tick, or stamps of one instant
    }
    return static_cast<double>(count - 1) / (static_cast<double>(newest - oldest) / _frequency);
}

}  // namespace corvinel

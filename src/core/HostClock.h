// The host clock and the time stamps that every timed operation takes.
// Thread-safe: the clock is a pure read of CLOCK_MONOTONIC.
#pragma once

#include <cstdint>

namespace corvinel {

// Host time: nanoseconds of the monotonic clock.
struct HostClock {
    static uint64_t now();
    static constexpr double frequency() { return 1e9; }
    // Seconds to ticks, truncated as unsigned 64-bit.
    static uint64_t ticks(double seconds) { return static_cast<uint64_t>(frequency() * seconds); }
};

// The display's time-stamp record: the host time of an output, and which fields are valid.
// A refresh's stamp also carries the display's refresh period (host ticks; 0 when the output
// is not a refresh of a known rate).
struct TimeStamp {
    enum : uint64_t { kHostTimeValid = 2 };

    uint32_t version = 0;
    uint64_t hostTime = 0;
    uint64_t flags = 0;
    uint64_t refreshPeriod = 0;

    // The latest due time that this output shows: a picture goes out at the refresh nearest
    // its due time, so it is never more than half a refresh early or late.
    uint64_t showsUpTo() const { return hostTime + refreshPeriod / 2; }

    static TimeStamp at(uint64_t host) {
        TimeStamp t;
        t.hostTime = host;
        t.flags = kHostTimeValid;
        return t;
    }
    static TimeStamp current() { return at(HostClock::now()); }
    static TimeStamp refresh(uint64_t host, uint64_t period) {
        TimeStamp t = at(host);
        t.refreshPeriod = period;
        return t;
    }
};

}  // namespace corvinel

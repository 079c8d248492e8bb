/*
 * Reads the monotonic clock as one nanosecond count: 2 s and 5 ns give 2000000005.
 */
#include "core/HostClock.h"

#include <time.h>

namespace corvinel {

uint64_t HostClock::now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace corvinel

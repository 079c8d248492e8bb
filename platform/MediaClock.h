// What a clocked producer follows in place of the host clock while it runs: the media time
// being heard (or otherwise presented) at a host time. The movie's sound output is one.
//
// Threads: mediaTimeAt is called from any thread, under the frame queue's mutex, so an
// implementation takes only a lock of its own that is never held while waiting or calling out.
#pragma once

#include <cstdint>

namespace corvinel {

class MediaClock {
public:
    virtual ~MediaClock() = default;
    // The media time (seconds on the producer's pts scale) at `hostTime`, a host-clock time
    // close to now. False while this clock does not run (not started, paused, silenced,
    // failed); its producer then keeps to the host clock from where it last was.
    virtual bool mediaTimeAt(uint64_t hostTime, double* media) const = 0;
};

}  // namespace corvinel

// The two clocks of a movie with sound, and how each asks the other where it stands.
//
// MediaClock: what a clocked producer follows in place of the host clock while it runs, the
// media time being heard (or otherwise presented) at a host time. The movie's sound output is
// one. PictureClock: where the pictures stand at a host time, which the sound lines up with
// when it starts again after a hole (a new stream, a reconnected server). The movie's frame
// producer is one.
//
// Threads and locks: both are asked from any thread. A MediaClock is asked under the frame
// queue's mutex, so an implementation takes only a lock of its own that is never held while
// waiting or calling out. A PictureClock takes the frame queue's mutex itself, so it is asked
// only from outside it (the sound output asks under libpulse's main-loop lock and its queue
// mutex, which come before the frame queue's). Being two types, neither can be given where the
// other is wanted, which would take the frame queue's mutex twice.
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

class PictureClock {
public:
    virtual ~PictureClock() = default;
    // The media time of the pictures at `hostTime` (seconds on the same scale as the sound's);
    // false while they have no time yet (before the first picture).
    virtual bool mediaTimeAt(uint64_t hostTime, double* media) const = 0;
};

}  // namespace corvinel

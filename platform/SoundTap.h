// The movie's sound as it goes to the sound server, for one listener in the whole program: a
// recording of the view takes it with the pictures. What the output hands the server is told
// with the host time at which it will be heard: at the speed played (stretched), nothing
// while paused or at a speed without sound, and marked silent while muted.
//
// Threads: listen, from any thread (the main thread's recording); hand and listening from the
// sound output's threads (libpulse's, the decoder's) under its main-loop lock. The listener is
// called under the tap's own mutex, innermost but for what the listener takes itself: once
// listen(nullptr) has returned, it is called no more.
#pragma once

#include <cstdint>

namespace corvinel {

class SoundListener {
public:
    virtual ~SoundListener() = default;
    // `frames` interleaved float frames of `channels` at `rate`, the first heard at
    // `heardAt` (host-clock ticks); `muted`: they are heard as silence. Quick: it must not
    // wait.
    virtual void heard(const float* samples, int frames, int rate, int channels, uint64_t heardAt,
                       bool muted) = 0;
};

namespace SoundTap {
// The listener from now on (null: none); it must outlive its use, until listen(nullptr).
void listen(SoundListener* listener);
// Someone listens: an output works out when its sound is heard only then.
bool listening();
void hand(const float* samples, int frames, int rate, int channels, uint64_t heardAt, bool muted);
}  // namespace SoundTap

}  // namespace corvinel

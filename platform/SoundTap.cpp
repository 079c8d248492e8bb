/*
 * Passes sound to one listener held under a mutex; an atomic flag mirrors the pointer so
 * listening() takes no lock.
 */
#include "platform/SoundTap.h"

#include <atomic>
#include <mutex>

namespace corvinel::SoundTap {

namespace {
std::mutex mutex;
SoundListener* current = nullptr;  // mutex
std::atomic<bool> anyone{false};
}  // namespace

void listen(SoundListener* listener) {
    std::lock_guard lock(mutex);
    current = listener;
    anyone.store(listener != nullptr);
}

bool listening() {
    return anyone.load(std::memory_order_relaxed);
}

void hand(const float* samples, int frames, int rate, int channels, uint64_t heardAt, bool muted) {
    // Held through heard(), so listen() waits for a call in progress, and heard() must not call
    // listen().
    std::lock_guard lock(mutex);
    // Tested again here because the listener may have gone since listening() was read.
    if (current) {
        current->heard(samples, frames, rate, channels, heardAt, muted);
    }
}

}  // namespace corvinel::SoundTap

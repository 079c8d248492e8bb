// Waits that end by a deadline of their own, long enough for a busy machine and a sanitizer
// build, and far shorter than the test runner's timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace corvinel::deadline {

constexpr std::chrono::milliseconds kDefault{20000};

// Polls done() until it holds; false when it still does not once the time is up.
template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout = kDefault) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs fn on this thread. A call that does not return in time (a join that deadlocks) can
// only be waited out, so the test program then ends at once, saying what hung.
template <typename Fn>
void finishWithin(const char* what, Fn fn, std::chrono::milliseconds timeout = kDefault) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, timeout, [&] { return done; })) {
            std::fprintf(stderr, "%s: still not done after %lld ms\n", what,
                         static_cast<long long>(timeout.count()));
            std::abort();
        }
    });
    fn();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
}

}  // namespace corvinel::deadline

// Calls the display tick once per refresh of the screen, on a thread of its own, with the
// time stamp of the coming output. Deadlines are absolute on the host clock, so the ticks
// do not drift, and a late tick skips the refreshes it missed rather than bunching up.
//
// Threads: every public call is made from the owning (main) thread, except that wake(),
// run() and tick() may be called from any thread other than the link's own. The callback,
// jobs and the stop hook run on the link's thread.
#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/HostClock.h"

namespace corvinel {

class DisplayLink {
public:
    using Callback = std::function<void(const TimeStamp& now, const TimeStamp& output)>;

    explicit DisplayLink(Callback callback);
    ~DisplayLink();  // stops the link

    // Hz; 60 when unknown (0 or not finite).
    void setRefreshRate(double hz);
    double refreshRate() const;
    // Manual mode ticks only through tick(): for tests that drive the display by hand. A
    // wake-up in manual mode is only recorded, and ticks once manual mode ends.
    void setManual(bool manual);

    void start();
    // Runs the stop hook on the link's thread, then ends the thread and joins it.
    void stop();
    void setStopHook(std::function<void()> hook);
    // Whether `id` is the link's thread (false once it is joined).
    bool runsOn(std::thread::id id) const { return _thread.joinable() && _thread.get_id() == id; }
    // Qt's view of the link's thread, valid while running (a GL context moves to it).
    QThread* thread() const { return _qthread; }

    // An extra tick as soon as possible, with the output time of that moment (in manual
    // mode, once it ends).
    void wake();
    // Runs fn on the link's thread between ticks and waits for it. False when the link is
    // not running, or when timeoutMs passes first (fn then still runs later).
    bool run(std::function<void()> fn, int timeoutMs = -1);
    // One tick with the given output time, run on the link's thread; waits like run().
    bool tick(const TimeStamp& output, int timeoutMs = -1);

    uint64_t ticks() const { return _ticks.load(std::memory_order_relaxed); }

private:
    void loop();

    Callback _callback;
    // A plain thread rather than a QThread, so that its start and join are visible to the
    // thread sanitizer; Qt adopts it.
    std::thread _thread;
    QThread* _qthread = nullptr;
    std::function<void()> _stopHook;

    mutable std::mutex _mutex;  // guards the fields below
    std::condition_variable _wakeup;
    std::deque<std::function<void()>> _jobs;
    bool _stop = false;
    bool _woken = false;
    bool _manual = false;
    double _hz = 60.0;
    std::atomic<uint64_t> _ticks{0};
};

}  // namespace corvinel

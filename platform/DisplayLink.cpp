/*
 * Runs one thread that takes turns between posted jobs and display ticks, and sleeps on a
 * condition variable until the next deadline, a wake-up, a job or a stop. Other threads change the
 * flags and the job queue under one mutex and then notify; the loop gives the mutex up while it
 * calls out. run() and tick() need start() first and return false without it.
 */
#include "platform/DisplayLink.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace corvinel {

DisplayLink::DisplayLink(Callback callback) : _callback(std::move(callback)) {}

DisplayLink::~DisplayLink() {
    stop();
}

void DisplayLink::setRefreshRate(double hz) {
    std::lock_guard lock(_mutex);
    // A rate below 1 Hz also becomes 60, so a period lasts one second at most.
    _hz = (std::isfinite(hz) && hz >= 1.0) ? hz : 60.0;
    _wakeup.notify_all();
}

double DisplayLink::refreshRate() const {
    std::lock_guard lock(_mutex);
    return _hz;
}

void DisplayLink::setManual(bool manual) {
    std::lock_guard lock(_mutex);
    _manual = manual;
    _wakeup.notify_all();
}

void DisplayLink::setStopHook(std::function<void()> hook) {
    _stopHook = std::move(hook);
}

void DisplayLink::start() {
    if (_thread.joinable()) {
        return;
    }
    std::unique_lock lock(_mutex);
    _stop = false;
    _qthread = nullptr;
    _thread = std::thread([this] {
        {
            std::lock_guard l(_mutex);
            _qthread = QThread::currentThread();  // Qt adopts the thread here
            _qthread->setObjectName(QStringLiteral("display link"));
        }
        _wakeup.notify_all();
        loop();
    });
    // The new thread needs the mutex, held here until this wait, to publish _qthread; once start()
    // returns, thread() is set.
    _wakeup.wait(lock, [this] { return _qthread != nullptr; });
}

void DisplayLink::stop() {
    if (!_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wakeup.notify_all();
    _thread.join();
    _qthread = nullptr;
}

void DisplayLink::wake() {
    std::lock_guard lock(_mutex);
    _woken = true;
    _wakeup.notify_all();
}

bool DisplayLink::run(std::function<void()> fn, int timeoutMs) {
    if (!_thread.joinable()) {
        return false;
    }
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared, since after a timeout run() has returned while the queued job still has to set the
    // flag.
    auto done = std::make_shared<Done>();
    {
        std::lock_guard lock(_mutex);
        // Tested under the mutex that guards _stop, so a job is either refused here or queued in
        // time for the loop's last drain.
        if (_stop) {
            return false;
        }
        _jobs.push_back([fn = std::move(fn), done] {
            fn();
            std::lock_guard l(done->m);
            done->done = true;
            done->cv.notify_all();
        });
    }
    _wakeup.notify_all();
    std::unique_lock l(done->m);
    if (timeoutMs < 0) {
        done->cv.wait(l, [&] { return done->done; });
        return true;
    }
    return done->cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return done->done; });
}

bool DisplayLink::tick(const TimeStamp& output, int timeoutMs) {
    // As a job, this ticks in manual mode too and leaves the refresh deadline as it is.
    return run(
        [this, output] {
            _ticks.fetch_add(1, std::memory_order_relaxed);
            _callback(TimeStamp::current(), output);
        },
        timeoutMs);
}

void DisplayLink::loop() {
    std::unique_lock lock(_mutex);
    auto period = [this] { return static_cast<uint64_t>(HostClock::frequency() / _hz); };
    uint64_t next = HostClock::now() + period();
    while (!_stop) {
        if (!_jobs.empty()) {
            auto job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        const uint64_t now = HostClock::now();
        const uint64_t p = period();
        const bool refresh = !_manual && now >= next;
        if (refresh || (_woken && !_manual)) {
            // A refresh shows at the next one; a wake-up shows what is there right now.
            const TimeStamp out = refresh ? TimeStamp::refresh(next + p, p) : TimeStamp::at(now);
            _woken = false;
            if (refresh) {
                // Absolute deadlines: the next one after now, skipping any we missed.
                next += p * ((now - next) / p + 1);
            }
            lock.unlock();
            _ticks.fetch_add(1, std::memory_order_relaxed);
            _callback(TimeStamp::at(now), out);
            lock.lock();
            continue;
        }
        if (_manual) {
            _wakeup.wait(lock);
        } else {
            // Here now is before next, or the refresh branch would have run, so the unsigned
            // difference cannot wrap.
            _wakeup.wait_for(lock, std::chrono::nanoseconds(next - now));
        }
    }
    // Jobs posted before the stop still run, so that nobody waits forever.
    while (!_jobs.empty()) {
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    // The hook comes after the last job and without the mutex, while thread() is still set: stop()
    // clears it only after the join.
    lock.unlock();
    if (_stopHook) {
        _stopHook();
    }
}

}  // namespace corvinel

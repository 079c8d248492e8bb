// A bounded first-in first-out queue between threads, and the counted wait it is made of.
//
// BoundedQueue holds items up to its capacity: each counts 1 of it, unless the queue's Weigh
// says otherwise (an item that weighs nothing never waits for room). A push waits for room and
// a pop for an item, each until a deadline when it is given one; close() says that no more
// come, after which the pops take what is left and then hear of the end; abort() wakes every
// waiter at once and refuses every push and pop from then on, the items staying for drain().
// A push moves its item in only when it went in: on any other outcome the caller still holds
// it, to free it or to hand it elsewhere.
//
// CountedCondition is the wait alone, for a queue whose rules are its own (the frame queue's
// producers, the sound output's samples): a condition variable that knows how many threads
// wait on it, so that a test sees a thread wait instead of taking a sleep for proof.
//
// Threads: any thread calls anything. A BoundedQueue's `_mutex` guards its items, their load
// and the closed and aborted flags; Weigh is called under it and must take no lock. A
// CountedCondition is used under its owner's mutex, which guards its count.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvinel {

class CountedCondition {
public:
    using Clock = std::chrono::steady_clock;

    // Under `lock`: returns once ready() holds, or false once `deadline` (when there is one)
    // has passed first. A thread that finds ready() true at once is not counted as waiting.
    template <typename Ready>
    bool wait(std::unique_lock<std::mutex>& lock, Ready ready,
              std::optional<Clock::time_point> deadline = std::nullopt) {
        if (ready()) {
            return true;
        }
        ++_waiting;
        bool done = true;
        if (deadline) {
            done = _condition.wait_until(lock, *deadline, ready);
        } else {
            _condition.wait(lock, ready);
        }
        --_waiting;
        return done;
    }
    void notifyAll() { _condition.notify_all(); }
    // Threads inside wait(); read under the owner's mutex.
    int waiting() const { return _waiting; }

private:
    std::condition_variable _condition;
    int _waiting = 0;
};

// Every item counts one.
struct OneEach {
    template <typename T>
    size_t operator()(const T&) const {
        return 1;
    }
};

template <typename T, typename Weigh = OneEach>
class BoundedQueue {
public:
    using Clock = std::chrono::steady_clock;
    enum class Status {
        Done,      // pushed, popped, or there is room
        TimedOut,  // the deadline passed first (at once for tryPush and tryPop)
        Closed,    // a push after close(), or a pop once closed and empty
        Aborted,   // after abort(), whatever the queue holds
    };

    explicit BoundedQueue(size_t capacity, Weigh weigh = {})
        : _capacity(std::max<size_t>(capacity, 1)), _weigh(std::move(weigh)) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Waits while `item` does not fit. An item heavier than the capacity goes into an empty
    // queue, so that it never waits for ever.
    Status push(T&& item) { return pushWithin(item, Wait::Forever, {}); }
    Status push(T&& item, Clock::time_point deadline) {
        return pushWithin(item, Wait::Until, deadline);
    }
    Status tryPush(T&& item) { return pushWithin(item, Wait::Never, {}); }
    // Never waits: when the queue is full, the oldest items are taken out to make room. What
    // did not stay is returned: those items, or `item` itself once closed or aborted.
    std::vector<T> pushEvicting(T&& item) {
        std::vector<T> left;
        {
            std::lock_guard lock(_mutex);
            if (_aborted || _closed) {
                left.push_back(std::move(item));
                return left;
            }
            const size_t weight = _weigh(item);
            while (!fitsLocked(weight)) {
                _load -= _weigh(_items.front());
                left.push_back(std::move(_items.front()));
                _items.pop_front();
            }
            _load += weight;
            _items.push_back(std::move(item));
        }
        _arrived.notifyAll();
        return left;
    }

    // Waits for an item and moves it into *out.
    Status pop(T* out) { return popWithin(out, Wait::Forever, {}); }
    Status pop(T* out, Clock::time_point deadline) { return popWithin(out, Wait::Until, deadline); }
    Status tryPop(T* out) { return popWithin(out, Wait::Never, {}); }

    // Waits until an item of that weight would fit, without pushing one: a producer that
    // fills a buffer for the next item only once there is room for it. The next push of that
    // weight then does not wait, while this thread is the only one to push.
    Status waitForRoom(size_t weight = 1) {
        std::unique_lock lock(_mutex);
        _room.wait(lock, [&] { return _aborted || _closed || fitsLocked(weight); });
        return _aborted ? Status::Aborted : _closed ? Status::Closed : Status::Done;
    }

    // No more items come: pushes return Closed, and pops take what is left, then return
    // Closed. Wakes every waiter.
    void close() {
        {
            std::lock_guard lock(_mutex);
            _closed = true;
        }
        _room.notifyAll();
        _arrived.notifyAll();
    }
    // Wakes every waiter; every push and pop returns Aborted from now on.
    void abort() {
        {
            std::lock_guard lock(_mutex);
            _aborted = true;
        }
        _room.notifyAll();
        _arrived.notifyAll();
    }
    // Takes every item out, oldest first: to free them after an abort, or to start afresh.
    std::vector<T> drain() {
        std::vector<T> items;
        {
            std::lock_guard lock(_mutex);
            items.reserve(_items.size());
            for (T& item : _items) {
                items.push_back(std::move(item));
            }
            _items.clear();
            _load = 0;
        }
        _room.notifyAll();
        return items;
    }

    // An item of that weight would go in now without waiting (while this thread is the only
    // one to push, the next push of it does not wait); false once closed or aborted.
    bool hasRoom(size_t weight = 1) const {
        std::lock_guard lock(_mutex);
        return !_aborted && !_closed && fitsLocked(weight);
    }
    size_t capacity() const { return _capacity; }
    size_t size() const {
        std::lock_guard lock(_mutex);
        return _items.size();
    }
    bool aborted() const {
        std::lock_guard lock(_mutex);
        return _aborted;
    }
    // Threads waiting for room (in push or waitForRoom), and for an item (in pop), for tests.
    int waitingForRoom() const {
        std::lock_guard lock(_mutex);
        return _room.waiting();
    }
    int waitingForItems() const {
        std::lock_guard lock(_mutex);
        return _arrived.waiting();
    }

private:
    enum class Wait { Forever, Until, Never };

    bool fitsLocked(size_t weight) const {
        return weight == 0 || _items.empty() || _load + weight <= _capacity;
    }
    template <typename Ready>
    bool waitLocked(CountedCondition& condition, std::unique_lock<std::mutex>& lock, Wait wait,
                    Clock::time_point deadline, Ready ready) {
        switch (wait) {
            case Wait::Forever:
                return condition.wait(lock, ready);
            case Wait::Until:
                return condition.wait(lock, ready, deadline);
            case Wait::Never:
                break;
        }
        return ready();
    }

    Status pushWithin(T& item, Wait wait, Clock::time_point deadline) {
        {
            std::unique_lock lock(_mutex);
            const size_t weight = _weigh(item);
            if (!waitLocked(_room, lock, wait, deadline,
                            [&] { return _aborted || _closed || fitsLocked(weight); })) {
                return Status::TimedOut;
            }
            if (_aborted) {
                return Status::Aborted;
            }
            if (_closed) {
                return Status::Closed;
            }
            _load += weight;
            _items.push_back(std::move(item));
        }
        _arrived.notifyAll();
        return Status::Done;
    }

    Status popWithin(T* out, Wait wait, Clock::time_point deadline) {
        {
            std::unique_lock lock(_mutex);
            if (!waitLocked(_arrived, lock, wait, deadline,
                            [&] { return _aborted || _closed || !_items.empty(); })) {
                return Status::TimedOut;
            }
            if (_aborted) {
                return Status::Aborted;
            }
            if (_items.empty()) {
                return Status::Closed;
            }
            _load -= _weigh(_items.front());
            *out = std::move(_items.front());
            _items.pop_front();
        }
        _room.notifyAll();
        return Status::Done;
    }

    const size_t _capacity;
    const Weigh _weigh;
    mutable std::mutex _mutex;
    CountedCondition _room;     // an item went out, or the queue closed or aborted
    CountedCondition _arrived;  // an item came in, or the queue closed or aborted
    std::deque<T> _items;       // oldest first
    size_t _load = 0;           // the items' weight
    bool _closed = false;
    bool _aborted = false;
};

}  // namespace corvinel

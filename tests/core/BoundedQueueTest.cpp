/*
 * Exercises a bounded queue from one thread and from several: how a blocked call ends, which
 * status it returns, who owns an item that was refused, and how capacity is counted. The first
 * test is a table in which threads block on a queue, the main thread makes one change, and the
 * statuses and leftover items are compared with the row. The others need no second thread, since
 * there the calls that could block find the queue holding an item, closed or aborted. Items are
 * mostly unique pointers, so a null pointer shows that ownership has moved.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/BoundedQueue.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

using namespace std::chrono_literals;
using Item = std::unique_ptr<int>;
using Queue = BoundedQueue<Item>;
using Status = Queue::Status;

Item item(int value) {
    return std::make_unique<int>(value);
}

// Takes the items by value, so a caller hands them over and they are destroyed on return. Each
// pointer is dereferenced unchecked and must not be null.
std::vector<int> values(std::vector<Item> items) {
    std::vector<int> out;
    for (const Item& i : items) {
        out.push_back(*i);
    }
    return out;
}

// One thread (or a few) waits in the queue; then something happens that should end the wait.
TEST(BoundedQueue, WhatEndsAWait) {
    enum class Op { Push, Pop, WaitForRoom };
    enum class Then { Pop, Push, Drain, Close, Abort, Deadline };
    const struct Case {
        const char* name;
        Op op;  // a push or a wait for room starts on a full queue {1, 2}; a pop on an empty one
        int waiters;
        Then then;
        Status want;            // what each waiter's call returns
        std::vector<int> left;  // the queue's items afterwards, oldest first
    } cases[] = {
        {"a pop makes room for a push", Op::Push, 1, Then::Pop, Status::Done, {2, 10}},
        {"a drain makes room for a push", Op::Push, 1, Then::Drain, Status::Done, {10}},
        {"a close refuses a waiting push", Op::Push, 1, Then::Close, Status::Closed, {1, 2}},
        {"an abort wakes every push", Op::Push, 3, Then::Abort, Status::Aborted, {1, 2}},
        {"a push gives up at its deadline", Op::Push, 1, Then::Deadline, Status::TimedOut, {1, 2}},
        {"a push ends a pop's wait", Op::Pop, 1, Then::Push, Status::Done, {}},
        {"a close ends every pop", Op::Pop, 3, Then::Close, Status::Closed, {}},
        {"an abort wakes every pop", Op::Pop, 3, Then::Abort, Status::Aborted, {}},
        {"a pop gives up at its deadline", Op::Pop, 1, Then::Deadline, Status::TimedOut, {}},
        {"room comes, nothing is pushed", Op::WaitForRoom, 1, Then::Pop, Status::Done, {2}},
        {"a close ends a wait for room", Op::WaitForRoom, 1, Then::Close, Status::Closed, {1, 2}},
        {"an abort ends a wait for room", Op::WaitForRoom, 2, Then::Abort, Status::Aborted, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue(2);
        if (c.op != Op::Pop) {
            ASSERT_EQ(queue.push(item(1)), Status::Done);
            ASSERT_EQ(queue.push(item(2)), Status::Done);
        }
        // Fixed before the threads start, so a waiter may block for less than 30 ms; what is
        // checked is that it does not return before this moment.
        const auto until = std::chrono::steady_clock::now() + 30ms;
        struct Waiter {
            Item mine;  // a push's item, or what a pop took
            Status status = Status::Done;
            std::chrono::steady_clock::time_point returned;
            std::thread thread;
        };
        // Sized once and never grown, because the running threads hold references to its elements
        // and a reallocation would leave them dangling.
        std::vector<Waiter> waiters(static_cast<size_t>(c.waiters));
        for (size_t i = 0; i < waiters.size(); ++i) {
            Waiter& w = waiters[i];
            if (c.op == Op::Push) {
                // Waiters offer 10, 11 and 12, distinct from the 1 and 2 already queued, so the
                // leftovers show whose item got in.
                w.mine = item(10 + static_cast<int>(i));
            }
            // The capture binds to the vector's element, which outlives this loop pass. Each
            // thread writes only to its own element, so the waiters need no lock among themselves.
            w.thread = std::thread([&, &w = w] {
                const bool timed = c.then == Then::Deadline;
                switch (c.op) {
                    case Op::Push:
                        w.status = timed ? queue.push(std::move(w.mine), until)
                                         : queue.push(std::move(w.mine));
                        break;
                    case Op::Pop:
                        w.status = timed ? queue.pop(&w.mine, until) : queue.pop(&w.mine);
                        break;
                    case Op::WaitForRoom:
                        w.status = queue.waitForRoom();
                        break;
                }
                // Stamped in the waiter's own thread, so the time spent on joining does not count
                // towards when the call returned.
                w.returned = std::chrono::steady_clock::now();
            });
        }
        if (c.then != Then::Deadline) {
            // The change must come only once all the waiters are counted as blocked; otherwise a
            // call could meet the changed queue without ever waiting. Deadline rows skip this, as
            // their waiters may time out before they are seen waiting.
            ASSERT_TRUE(deadline::waitUntil([&] {
                return (c.op == Op::Pop ? queue.waitingForItems() : queue.waitingForRoom()) ==
                       c.waiters;
            }));
        }
        Item taken;
        std::vector<Item> drained;
        switch (c.then) {
            case Then::Pop:
                // Takes the 1 from {1, 2}; a waiting push then adds its 10 behind the 2, which
                // gives {2, 10}. With a wait for room, only {2} remains.
                ASSERT_EQ(queue.tryPop(&taken), Status::Done);
                EXPECT_EQ(*taken, 1);
                break;
            case Then::Push:
                ASSERT_EQ(queue.push(item(20)), Status::Done);
                break;
            case Then::Drain:
                drained = queue.drain();
                EXPECT_EQ(values(std::move(drained)), (std::vector<int>{1, 2}));
                break;
            case Then::Close:
                queue.close();
                break;
            case Then::Abort:
                queue.abort();
                break;
            case Then::Deadline:
                break;
        }
        // The joins come before the checks below, so the main thread reads each waiter's fields
        // only after its thread has finished writing them.
        deadline::finishWithin(c.name, [&] {
            for (Waiter& w : waiters) {
                w.thread.join();
            }
        });
        for (const Waiter& w : waiters) {
            EXPECT_EQ(w.status, c.want);
            if (c.then == Then::Deadline) {
                EXPECT_GE(w.returned, until);  // not before its deadline
            }
            if (c.op == Op::Push) {
                // A refused item is still the caller's.
                EXPECT_EQ(w.mine != nullptr, c.want != Status::Done);
            } else if (c.op == Op::Pop) {
                // The pointer starts null, so it stays null unless the pop really delivered
                // something; the 20 is the item pushed by the main thread.
                EXPECT_EQ(w.mine != nullptr, c.want == Status::Done);
                if (w.mine) {
                    EXPECT_EQ(*w.mine, 20);
                }
            }
        }
        // Every way out of a wait, including timeout and abort, has to take the waiter off its
        // count again.
        EXPECT_EQ(queue.waitingForRoom(), 0);
        EXPECT_EQ(queue.waitingForItems(), 0);
        // Draining still hands over the items after a close or an abort, which lets one check
        // serve all the rows.
        EXPECT_EQ(values(queue.drain()), c.left);
    }
}

// One queue goes from open to closed to aborted. Closing refuses new items but still gives out 1
// and 2; aborting then takes precedence over the close, and the 3 can be had only by draining.
TEST(BoundedQueue, AClosedQueueHandsOutWhatIsLeftInOrderAnAbortedOneNothing) {
    Queue queue(3);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(queue.tryPush(item(i)), Status::Done);
    }
    Item refused = item(4);
    // A try never waits, so a full queue answers with the timeout status at once. The refused
    // pointer must survive, as the same item is offered again after the close and after the abort.
    EXPECT_EQ(queue.tryPush(std::move(refused)), Status::TimedOut);  // full
    ASSERT_TRUE(refused);
    queue.close();
    EXPECT_EQ(queue.tryPush(std::move(refused)), Status::Closed);
    ASSERT_TRUE(refused);
    Item out;
    ASSERT_EQ(queue.pop(&out), Status::Done);
    EXPECT_EQ(*out, 1);
    ASSERT_EQ(queue.tryPop(&out), Status::Done);
    EXPECT_EQ(*out, 2);

    queue.abort();
    // Still holds the 2 from the last pop; cleared so that the check below can tell that the
    // aborted pop delivered nothing.
    out.reset();
    EXPECT_EQ(queue.pop(&out), Status::Aborted);  // the item left stays for the drain
    EXPECT_FALSE(out);
    EXPECT_EQ(queue.tryPush(std::move(refused)), Status::Aborted);
    EXPECT_EQ(queue.waitForRoom(), Status::Aborted);
    EXPECT_TRUE(queue.aborted());
    EXPECT_EQ(values(queue.drain()), std::vector<int>{3});
    EXPECT_EQ(queue.size(), 0u);

    // An empty queue reports a timeout while it is open, since an item could still come, and
    // closed once none can.
    Queue empty(1);
    EXPECT_EQ(empty.tryPop(&out), Status::TimedOut);
    empty.close();
    EXPECT_EQ(empty.tryPop(&out), Status::Closed);
}

// The returned vector holds whatever did not stay: nothing while there is room, the oldest item
// when full. Pushing 3 onto {1, 2} returns {1} and leaves {2, 3}, which the refused 4 does not
// disturb.
TEST(BoundedQueue, PushEvictingMakesRoomWithTheOldest) {
    Queue queue(2);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(queue.pushEvicting(item(i)).empty());
    }
    EXPECT_EQ(values(queue.pushEvicting(item(3))), std::vector<int>{1});
    EXPECT_EQ(queue.size(), 2u);
    queue.close();
    // Once closed, what did not stay is the item itself.
    EXPECT_EQ(values(queue.pushEvicting(item(4))), std::vector<int>{4});
    EXPECT_EQ(values(queue.drain()), (std::vector<int>{2, 3}));
}

// The capacity counts what each item weighs: here the big ones; the small ones never wait.
TEST(BoundedQueue, WeighedItemsFillTheCapacityByTheirWeight) {
    struct Weighed {
        int id;
        size_t weight;
    };
    struct ByWeight {
        size_t operator()(const Weighed& w) const { return w.weight; }
    };
    using WeighedQueue = BoundedQueue<Weighed, ByWeight>;
    using S = WeighedQueue::Status;
    // An item enters if its weight still fits, if it weighs nothing, or if the queue is empty. So
    // 5 enters an empty queue of capacity 2, and the 1 after it is refused because the queue is
    // already over its capacity.
    const struct {
        const char* name;
        size_t capacity;
        std::vector<size_t> weights;  // pushed in order without waiting
        std::vector<S> want;
    } cases[] = {
        {"by count", 2, {1, 1, 1}, {S::Done, S::Done, S::TimedOut}},
        {"the weightless pass a full queue",
         1,
         {1, 0, 0, 1},
         {S::Done, S::Done, S::Done, S::TimedOut}},
        {"heavier than all, into an empty queue", 2, {5, 1}, {S::Done, S::TimedOut}},
        {"what fits exactly", 3, {2, 1, 1}, {S::Done, S::Done, S::TimedOut}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeighedQueue queue(c.capacity);
        for (size_t i = 0; i < c.weights.size(); ++i) {
            EXPECT_EQ(queue.tryPush(Weighed{static_cast<int>(i), c.weights[i]}), c.want[i])
                << "item " << i;
        }
    }
    // A pop gives back what its item weighed, no more.
    WeighedQueue queue(3);
    // Weights 2 and 1 fill the capacity of 3. Popping the first leaves 1 in use, so a weight of 3
    // would make 4 and is refused, while a weight of 2 makes exactly 3 and enters.
    ASSERT_EQ(queue.tryPush(Weighed{0, 2}), S::Done);
    ASSERT_EQ(queue.tryPush(Weighed{1, 1}), S::Done);
    Weighed out{};
    ASSERT_EQ(queue.tryPop(&out), S::Done);
    EXPECT_EQ(out.id, 0);
    EXPECT_EQ(queue.tryPush(Weighed{2, 3}), S::TimedOut);
    EXPECT_EQ(queue.tryPush(Weighed{3, 2}), S::Done);
}

}  // namespace
}  // namespace corvinel

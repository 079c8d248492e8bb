// The frame queue's side of steps and seeks, as a movie's decoder and the display use it: what
// a step makes due, what a trail made again brings in and in which order, what is never passed
// over as late, and what an interrupt or an abort does in the middle of it.
//
// Each case is a script of calls on one clocked producer. Pictures are ten seconds apart and
// the display asks far ahead or at once, so that the milliseconds a busy machine takes between
// two calls never change what is due.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FrameQueue.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

enum class Do {
    Deliver,
    Restart,  // restartTrail
    Behind,   // deliverBehind
    Step,
    Pause,
    Play,
    Interrupt,
    Resume,
    Abort,             // the whole queue's
    Take,              // the display, `value` seconds from now
    DeliverWhileFull,  // a delivery on a thread of its own, seen waiting for room
    Woken,             // that delivery has returned `ok`
};

struct Action {
    Do what;
    double value = 0;                           // a picture's pts, or when the display takes
    bool ok = true;                             // what the call returns
    std::optional<double> want = std::nullopt;  // the pts a step or a take comes to
    Picture::Place place = Picture::Place::Front;
};

Action deliver(double pts, bool ok = true) {
    return {Do::Deliver, pts, ok};
}
Action restart(double pts, bool ok = true) {
    return {Do::Restart, pts, ok};
}
Action behind(double pts, bool ok = true) {
    return {Do::Behind, pts, ok};
}
Action step(std::optional<double> to) {
    return {Do::Step, 0, to.has_value(), to};
}
Action take(double after, std::optional<double> pts, Picture::Place place = Picture::Place::Front) {
    return {Do::Take, after, true, pts, place};
}
Action just(Do what) {
    return {what};
}
Action deliverWhileFull(double pts) {
    return {Do::DeliverWhileFull, pts};
}
Action woken(bool ok) {
    return {Do::Woken, 0, ok};
}

constexpr int kCapacity = 6;  // pictures queued ahead before a delivery waits
constexpr auto kNothing = std::nullopt;
constexpr double kLater = 1000;  // seconds: everything queued is due by then while playing
constexpr auto kRestart = Picture::Place::Restart;
constexpr auto kBehind = Picture::Place::Behind;

struct Case {
    const char* name;
    std::vector<Action> script;
};

std::string describe(const Action& a) {
    const char* names[] = {"deliver", "restart", "behind",           "step",
                           "pause",   "play",    "interrupt",        "resume",
                           "abort",   "take",    "deliverWhileFull", "woken"};
    return std::string(names[static_cast<int>(a.what)]) + "(" + std::to_string(a.value) + ")";
}

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    FrameQueue queue(4096);
    auto producer = queue.attach(FrameProducer::Timing::Clocked, kCapacity);
    int64_t sequence = 0;
    auto picture = [&](double pts) {
        PicturePtr p = producer->acquire(8, 8);
        p->pts = pts;
        p->sequence = sequence++;
        return p;
    };
    std::thread waiting;
    bool waitingResult = false;
    // A script that stops part way (a failed assertion) does not leave its delivery waiting.
    struct JoinOnExit {
        FrameQueue& queue;
        std::thread& thread;
        ~JoinOnExit() {
            if (thread.joinable()) {
                queue.abort();
                thread.join();
            }
        }
    } joinOnExit{queue, waiting};
    for (size_t i = 0; i < c.script.size(); ++i) {
        const Action& a = c.script[i];
        SCOPED_TRACE(::testing::Message() << "call " << i << ": " << describe(a));
        switch (a.what) {
            case Do::Deliver:
                EXPECT_EQ(producer->deliver(picture(a.value)), a.ok);
                break;
            case Do::Restart:
                EXPECT_EQ(producer->restartTrail(picture(a.value)), a.ok);
                break;
            case Do::Behind:
                EXPECT_EQ(producer->deliverBehind(picture(a.value)), a.ok);
                break;
            case Do::Step: {
                double pts = -1;
                EXPECT_EQ(producer->step(&pts), a.ok);
                if (a.want) {
                    EXPECT_EQ(pts, *a.want);
                }
                break;
            }
            case Do::Pause:
                producer->setRate(0);
                break;
            case Do::Play:
                producer->setRate(1);
                break;
            case Do::Interrupt:
                producer->interrupt();
                break;
            case Do::Resume:
                producer->resume();
                break;
            case Do::Abort:
                queue.abort();
                break;
            case Do::Take: {
                const TimeStamp at = TimeStamp::at(HostClock::now() + HostClock::ticks(a.value));
                EXPECT_EQ(queue.isNewImageAvailable(at), a.want.has_value());
                PicturePtr shown = queue.takePictureForTime(at);
                ASSERT_EQ(shown != nullptr, a.want.has_value());
                if (shown) {
                    EXPECT_EQ(shown->pts, *a.want);
                    EXPECT_EQ(static_cast<int>(shown->place), static_cast<int>(a.place));
                    queue.recycle(std::move(shown));
                }
                break;
            }
            case Do::DeliverWhileFull: {
                PicturePtr p = picture(a.value);
                waiting = std::thread([&, p = std::move(p)]() mutable {
                    waitingResult = producer->deliver(std::move(p));
                });
                ASSERT_TRUE(deadline::waitUntil([&] { return queue.waitingDeliveries() == 1; }));
                break;
            }
            case Do::Woken:
                deadline::finishWithin(c.name, [&] { waiting.join(); });
                EXPECT_EQ(waitingResult, a.ok);
                break;
        }
    }
    ASSERT_FALSE(waiting.joinable()) << "a script that starts a waiting delivery ends it";
}

// Paused, a step makes the next picture due now; playing, a display that comes late shows the
// newest picture due and passes over the older ones; a picture a step brought in is never
// passed over, however many steps come before the display takes one.
TEST(FrameQueueStep, WhatAStepMakesDueAndWhatIsPassedOver) {
    const Case cases[] = {
        {"one step, one picture",
         {deliver(0), deliver(10), deliver(20), take(0, 0), just(Do::Pause), take(kLater, kNothing),
          step(10), take(0, 10), take(kLater, kNothing), step(20), take(0, 20)}},
        {"a step with nothing queued brings in the next delivered",
         {deliver(0), take(0, 0), just(Do::Pause), step(kNothing), take(kLater, kNothing),
          deliver(10), take(0, 10), deliver(20), take(kLater, kNothing)}},
        {"steps faster than the display: each is shown",
         {deliver(0), deliver(10), deliver(20), deliver(30), take(0, 0), just(Do::Pause), step(10),
          step(20), step(30), take(0, 10), take(0, 20), take(0, 30), take(kLater, kNothing)}},
        {"playing, a late display passes over what it missed",
         {deliver(0), deliver(10), deliver(20), deliver(30), take(0, 0), take(25, 20),
          take(kLater, 30)}},
        {"a stepped picture is shown after the one due before it, not in its place",
         {deliver(0), deliver(10), deliver(20), just(Do::Pause), step(10), take(0, 0), take(0, 10),
          take(kLater, kNothing)}},
        {"playing on after steps, each stepped picture is still shown",
         {deliver(0), deliver(10), deliver(20), deliver(30), take(0, 0), just(Do::Pause), step(10),
          step(20), just(Do::Play), take(kLater, 10), take(kLater, 20), take(kLater, 30)}},
        {"playing on after a step goes on from the stepped picture",
         {deliver(0), deliver(10), deliver(20), take(0, 0), just(Do::Pause), step(10), take(0, 10),
          just(Do::Play), take(5, kNothing), take(15, 20)}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

// A seek's trail: the newest picture restarts the trail and the clock, the older ones go
// behind it newest first (before any picture that plays on from it), and none of them is
// passed over; an interrupt (the next seek asked) or an abort stops it part way.
TEST(FrameQueueStep, ATrailMadeAgainAndWhatStopsIt) {
    const Case cases[] = {
        {"the newest first, the older behind, then it plays on",
         {deliver(0), deliver(10), take(0, 0), restart(100), behind(90), behind(80), deliver(110),
          deliver(120), take(kLater, 100, kRestart), take(kLater, 90, kBehind),
          take(kLater, 80, kBehind), take(kLater, 120)}},
        {"the clock stands at the new place",
         {deliver(0), take(0, 0), restart(100), deliver(110), take(0, 100, kRestart),
          take(5, kNothing), take(15, 110)}},
        {"older pictures go before those that play on",
         {restart(100), deliver(110), behind(90), take(kLater, 100, kRestart),
          take(kLater, 90, kBehind), take(kLater, 110)}},
        {"paused, the trail comes in and the pictures after it wait",
         {deliver(0), take(0, 0), just(Do::Pause), restart(50), behind(40), deliver(60),
          take(kLater, 50, kRestart), take(kLater, 40, kBehind), take(kLater, kNothing)}},
        {"a restart forgets the steps asked before it",
         {deliver(0), take(0, 0), just(Do::Pause), step(kNothing), restart(50),
          take(0, 50, kRestart), deliver(60), take(kLater, kNothing)}},
        {"an interrupt drops the queue and refuses pictures until resumed",
         {deliver(0), deliver(10), take(0, 0), just(Do::Pause), step(10), just(Do::Interrupt),
          take(kLater, kNothing), deliver(20, false), restart(20, false), behind(15, false),
          just(Do::Resume), restart(30), take(0, 30, kRestart)}},
        {"an interrupt forgets a pending step",
         {deliver(0), take(0, 0), just(Do::Pause), step(kNothing), just(Do::Interrupt),
          just(Do::Resume), deliver(10), take(kLater, kNothing)}},
        {"an interrupt mid-trail: the next trail replaces it",
         {restart(100), behind(90), just(Do::Interrupt), behind(80, false), just(Do::Resume),
          restart(200), behind(190), take(kLater, 200, kRestart), take(kLater, 190, kBehind),
          take(kLater, kNothing)}},
        {"an interrupt wakes a delivery waiting for room",
         {deliver(0), deliver(10), deliver(20), deliver(30), deliver(40), deliver(50),
          deliverWhileFull(60), just(Do::Interrupt), woken(false), just(Do::Resume), restart(100),
          take(kLater, 100, kRestart)}},
        {"an abort mid-trail refuses the rest",
         {deliver(0), take(0, 0), restart(100), behind(90), just(Do::Abort), take(kLater, kNothing),
          behind(80, false), restart(110, false), deliver(120, false), step(kNothing)}},
        {"an abort wakes a delivery waiting for room",
         {deliver(0), deliver(10), deliver(20), deliver(30), deliver(40), deliver(50),
          deliverWhileFull(60), just(Do::Abort), woken(false), restart(100, false),
          take(kLater, kNothing)}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

}  // namespace
}  // namespace corvinel

// A movie's pictures at other speeds than normal, through the real decode: clips whose
// pictures show their numbers as bars, played at a speed set while they play, and shown by a
// display of 60 Hz. Slower, every picture comes, spaced out; faster than the display shows,
// those that cannot be shown are passed over, and the movie keeps to its clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/Movie.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

struct Shown {
    int number;
    double at;  // host seconds of the refresh it was taken for
};

// A display at 60 Hz on a thread of its own that reads each picture it takes.
class NumberDisplay {
public:
    explicit NumberDisplay(FrameQueue& queue) : _queue(queue), _thread([this] { run(); }) {}
    ~NumberDisplay() {
        _stop = true;
        _thread.join();
    }
    std::vector<Shown> shown() const {
        std::lock_guard lock(_mutex);
        return _shown;
    }

private:
    void run() {
        const uint64_t period = HostClock::ticks(1.0 / 60);
        uint64_t next = HostClock::now();
        while (!_stop) {
            next += period;
            const uint64_t now = HostClock::now();
            if (next > now) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
            }
            if (PicturePtr p = _queue.takePictureForTime(TimeStamp::refresh(next, period))) {
                const int n = clips::numberInRow(p->data + p->stride * (p->height / 2), p->width);
                std::lock_guard lock(_mutex);
                _shown.push_back({n, static_cast<double>(next) / HostClock::frequency()});
                _queue.recycle(std::move(p));
            }
        }
    }

    FrameQueue& _queue;
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::vector<Shown> _shown;
    std::thread _thread;
};

struct SpeedCase {
    const char* name;
    double speed;
    int clipRate;
    double perSecond;  // pictures of the movie a second of host time goes through
    bool passesOver;   // faster than the display's 60 pictures a second
};

void PrintTo(const SpeedCase& c, std::ostream* out) {
    *out << c.name;
}

class SpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedTest, PicturesComeInOrderAtTheSpeedsPace) {
    const SpeedCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string path = dir.file("numbered.mp4");
    // Long enough not to loop while it is watched.
    ASSERT_TRUE(clips::makeNumberedClip(path, 900, 30, c.clipRate));
    FrameQueue queue(4096);  // outlives the movie
    std::string error;
    std::unique_ptr<Movie> movie = Movie::open(path, &error);
    ASSERT_TRUE(movie) << error;
    NumberDisplay display(queue);
    movie->attach(queue);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // plays at 1 a while
    movie->setRate(static_cast<float>(c.speed));
    const double changed = static_cast<double>(HostClock::now()) / HostClock::frequency();
    // Watched for two seconds of host time after the first few hundred milliseconds.
    const auto watchedEnough = [&] {
        const auto s = display.shown();
        return !s.empty() && s.back().at > changed + 2.3;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!watchedEnough() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(watchedEnough());
    std::vector<Shown> watched;
    for (const Shown& s : display.shown()) {
        if (s.at > changed + 0.3 && s.at <= changed + 2.3) {
            watched.push_back(s);
        }
    }
    ASSERT_GE(watched.size(), 20u);
    int steps = 0;
    int skipped = 0;
    for (size_t i = 1; i < watched.size(); ++i) {
        const int step = watched[i].number - watched[i - 1].number;
        EXPECT_GT(step, 0) << "picture " << watched[i].number << " after " << watched[i - 1].number;
        steps += step;
        skipped += step > 1 ? step - 1 : 0;
    }
    // The movie's pace, pictures per second of host time: the median of the paces between
    // pictures shown at least a second apart. A display or decoder that falls behind for a
    // moment on a busy machine and catches up moves a few points off the line, not the
    // median, where the pace from the first picture to the last would take its whole lag.
    std::vector<double> paces;
    for (size_t i = 0; i < watched.size(); ++i) {
        for (size_t j = i + 1; j < watched.size(); ++j) {
            const double apart = watched[j].at - watched[i].at;
            if (apart >= 1.0) {
                paces.push_back((watched[j].number - watched[i].number) / apart);
            }
        }
    }
    ASSERT_FALSE(paces.empty());
    std::nth_element(paces.begin(), paces.begin() + static_cast<long>(paces.size() / 2),
                     paces.end());
    const double pace = paces[paces.size() / 2];
    EXPECT_NEAR(pace, c.perSecond, c.perSecond * 0.08);
    if (c.passesOver) {
        // Half of them go unshown: passed over, not queued up behind the clock.
        EXPECT_GT(skipped, steps / 3);
    } else {
        // Each shown in turn, one a refresh at most: very few lost to a busy machine.
        EXPECT_LT(skipped, steps / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedTest,
                         ::testing::Values(SpeedCase{"QuarterOf240", 0.25, 240, 60.0, false},
                                           SpeedCase{"HalfOf25", 0.5, 25, 12.5, false},
                                           SpeedCase{"DoubleOf60", 2.0, 60, 120.0, true},
                                           SpeedCase{"FourTimes25", 4.0, 25, 100.0, true}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvinel

// A movie's sound against a real sound server (the tests' own, with null sinks): what reaches
// the sink's monitor across loops, pauses, mute, rate changes and the close, how the pictures
// go when there is no server or it goes away, and how the sound comes back with a new one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/Movie.h"
#include "support/ChildProcess.h"
#include "support/Deadline.h"
#include "support/SoundRecorder.h"

namespace corvinel {
namespace {

using namespace std::chrono_literals;
using fixtures::Recorder;
using fixtures::TempDir;

constexpr int kRate = Recorder::kRate;
constexpr float kLoud = 0.4f;           // the clip's loud tone peaks at 0.6, the soft one at 0.2
constexpr float kSilence = 0.02f;       // below the soft tone by far
constexpr size_t kQuiet = kRate / 100;  // 10 ms below the loud level before an onset counts

double hostSeconds() {
    return static_cast<double>(HostClock::now()) / HostClock::frequency();
}

struct Shown {
    double pts;
    bool white;
    double at;  // host seconds of the output time it was taken for
};

// A display at 60 Hz on a thread of its own, stamping its refreshes as the display link does:
// takes what is due at each output time.
class Presenter {
public:
    explicit Presenter(FrameQueue& queue) : _queue(queue), _thread([this] { run(); }) {}
    ~Presenter() {
        _stop = true;
        _thread.join();
    }
    std::vector<Shown> shown() const {
        std::lock_guard lock(_mutex);
        return _shown;
    }
    size_t count() const {
        std::lock_guard lock(_mutex);
        return _shown.size();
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
                if (p->place == Picture::Place::Behind) {
                    // Behind the trail after a seek: never shown in front.
                    _queue.recycle(std::move(p));
                    continue;
                }
                std::lock_guard lock(_mutex);
                _shown.push_back({p->pts, fixtures::isWhite(*p),
                                  static_cast<double>(next) / HostClock::frequency()});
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

// The recorded frames with every silent stretch (a pause) cut out: what was heard, in order.
std::vector<float> withoutSilence(const std::vector<float>& x) {
    std::vector<float> heard;
    size_t run = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        run = std::fabs(x[i]) < kSilence ? run + 1 : 0;
        heard.push_back(x[i]);
        // A sine passes zero within a frame or two; longer is silence, dropped as it comes.
        if (run == 8) {
            heard.resize(heard.size() - 8);
        } else if (run > 8) {
            heard.pop_back();
        }
    }
    return heard;
}

// Each white picture is shown when its tone is heard: how long after it (seconds), for the
// pictures shown after host time `after`, sorted. The recording's times are good to a few
// milliseconds and the display's output times to a refresh, hence the tolerance.
constexpr double kInStep = 0.030;
std::vector<double> pictureOffsets(const std::vector<Shown>& shown,
                                   const std::vector<size_t>& tones, const Recorder& recorder,
                                   double after) {
    std::vector<double> offsets;
    for (const Shown& s : shown) {
        if (!s.white || s.at < after) {
            continue;
        }
        double best = 1e9;
        for (size_t tone : tones) {
            const double d = s.at - recorder.hostTimeOf(tone);
            if (std::fabs(d) < std::fabs(best)) {
                best = d;
            }
        }
        offsets.push_back(best);
    }
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// Sets environment variables for a scope and puts the old values back.
class Environment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!fixtures::soundServerAvailable(&why)) {
            GTEST_SKIP() << why;
        }
        sink.emplace();
        ASSERT_TRUE(sink->ok());
        ASSERT_TRUE(fixtures::makeToneMovie(path, 2));
        std::string error;
        movie = Movie::open(path, &error);
        ASSERT_TRUE(movie) << error;
        ASSERT_TRUE(movie->hasSound());
        recorder = std::make_unique<Recorder>(sink->name());
        ASSERT_TRUE(recorder->ok());
    }
    void TearDown() override {
        movie.reset();
        recorder.reset();
        sink.reset();
    }

    // Waits until the recording holds this much more sound than now.
    void record(double seconds) {
        ASSERT_TRUE(recorder->waitFor(recorder->count() + static_cast<size_t>(seconds * kRate),
                                      seconds + 5));
    }
    // The tones' onsets in `seconds` of sound heard without a stutter: a machine too busy to
    // feed the server in time makes it play silence, which puts off everything after it
    // whatever the loop does. Then another stretch is heard, a few times at most. *since:
    // the host time at which the stretch heard began.
    std::vector<size_t> tonesHeard(double seconds, double* since) {
        size_t from = 0;
        for (int tries = 0; tries < 4; ++tries) {
            from = recorder->count();
            const int stutters = movie->soundUnderflows();
            record(seconds);
            if (movie->soundUnderflows() == stutters) {
                break;
            }
        }
        const auto x = recorder->frames();
        auto tones = fixtures::onsets(
            std::vector<float>(x.begin() + static_cast<long>(from), x.end()), kLoud, kQuiet);
        for (size_t& tone : tones) {
            tone += from;
        }
        *since = recorder->hostTimeOf(from);
        return tones;
    }

    TempDir dir;
    const std::string path = dir.file("tones.mov");
    std::optional<fixtures::NullSink> sink;
    std::unique_ptr<Recorder> recorder;
    FrameQueue queue{4096};
    std::unique_ptr<Movie> movie;
};

TEST_F(SoundTest, TonesComeASecondApartAcrossLoopPointsAndThePicturesKeepStep) {
    Presenter presenter(queue);
    movie->attach(queue);
    // Two loop points of the two-second clip, and some.
    double since = 0;
    const auto tones = tonesHeard(5.6, &since);
    ASSERT_GE(tones.size(), 5u);
    // From the second tone on: a monitor may miss the first instant of a stream that starts
    // on a running sink (and a later stretch may begin inside a tone). Two loop points lie
    // among any five tones.
    for (size_t k = 2; k < tones.size(); ++k) {
        SCOPED_TRACE(k);
        // A second apart to the millisecond: no gap, no repeat, nothing lost at the loop.
        EXPECT_NEAR(static_cast<double>(tones[k] - tones[k - 1]), kRate, kRate / 1000.0);
    }

    const auto offsets = pictureOffsets(presenter.shown(), tones, *recorder, since);
    ASSERT_GE(offsets.size(), 4u);
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep)
        << "median offset of the pictures after their sound, seconds";
}

// A section loops as the whole movie does: its sound cut at the end of its last picture and
// begun again at its first, so the tone inside it comes round at the section's length, 0.8 s
// (1.5 s were its end not cut), and the pictures keep step.
TEST_F(SoundTest, TonesComeRoundASectionAtItsLengthAndThePicturesKeepStep) {
    Presenter presenter(queue);
    movie->attach(queue);
    movie->setSection(std::pair(0.5, 1.26), -1);
    // A loop point lies between any two tones; the stretch holds four of them at least, and
    // is short, as a stretch with a stutter is heard again.
    double since = 0;
    const auto tones = tonesHeard(3.8, &since);
    ASSERT_GE(tones.size(), 4u);
    for (size_t k = 2; k < tones.size(); ++k) {
        SCOPED_TRACE(k);
        // 0.8 s apart to the millisecond: no gap, no repeat, nothing past the end.
        EXPECT_NEAR(static_cast<double>(tones[k] - tones[k - 1]), 0.8 * kRate, kRate / 1000.0);
    }
    // The white picture of a tone at the stretch's very start may have come just before it.
    const auto offsets = pictureOffsets(presenter.shown(), tones, *recorder, since);
    ASSERT_GE(offsets.size(), 3u);
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep)
        << "median offset of the pictures after their sound, seconds";
}

// An output that starts late (a device waking from its sleep, a Bluetooth headset): the
// pictures wait for the sound instead of running ahead of it by as much.
TEST_F(SoundTest, PicturesWaitForSoundThatStartsLate) {
    ASSERT_TRUE(fixtures::suspendSink(sink->name(), true));
    Presenter presenter(queue);
    movie->attach(queue);
    std::this_thread::sleep_for(400ms);  // how late the sound starts, not a wait for a thread
    ASSERT_TRUE(fixtures::suspendSink(sink->name(), false));
    const double woken = hostSeconds();
    record(3.5);
    const auto tones = fixtures::onsets(recorder->frames(), kLoud, kQuiet);
    // Past the first second, while the clock settles on the sound.
    const auto offsets = pictureOffsets(presenter.shown(), tones, *recorder, woken + 1.0);
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep);
}

// A jump while playing: the sound goes to the new place with the pictures, whose tones then
// come a second apart again and in step with their white pictures.
TEST_F(SoundTest, AJumpMovesTheSoundWithThePictures) {
    Presenter presenter(queue);
    movie->attach(queue);
    record(1.3);
    const double jumped = hostSeconds();
    movie->goTo(0.5, 3);  // half way between two tones
    record(3.2);
    const auto tones = fixtures::onsets(recorder->frames(), kLoud, kQuiet);
    std::vector<size_t> after;
    for (size_t tone : tones) {
        if (recorder->hostTimeOf(tone) > jumped + 0.2) {
            after.push_back(tone);
        }
    }
    ASSERT_GE(after.size(), 2u);
    for (size_t k = 1; k < after.size(); ++k) {
        EXPECT_NEAR(static_cast<double>(after[k] - after[k - 1]), kRate, kRate / 100.0);
    }
    const auto offsets = pictureOffsets(presenter.shown(), after, *recorder, jumped + 0.2);
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep)
        << "median offset of the pictures after their sound, seconds";
    // The very first white picture of the new place is heard with its tone: no sound of the
    // old place is left queued ahead of it.
    for (const Shown& shown : presenter.shown()) {
        if (shown.white && shown.at > jumped) {
            double nearest = 1e9;
            for (size_t tone : tones) {
                nearest = std::min(nearest, std::fabs(shown.at - recorder->hostTimeOf(tone)));
            }
            EXPECT_LT(nearest, kInStep) << "the first white picture after the jump";
            break;
        }
    }
}

TEST_F(SoundTest, PauseSilencesAtOnceAndResumeGoesOnFromThere) {
    Presenter presenter(queue);
    movie->attach(queue);
    record(1.3);
    const double paused = hostSeconds();
    movie->setRate(0);
    record(0.6);
    const double resumed = hostSeconds();
    movie->setRate(1);
    record(2.5);

    const auto x = recorder->frames();
    // Silence within 50 ms of the pause, and until the resume.
    const size_t from = recorder->frameAt(paused + 0.050);
    // The recording's times are good to a few milliseconds.
    const size_t to = recorder->frameAt(resumed - 0.005);
    ASSERT_LT(from, to);
    float loudest = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) {
        loudest = std::max(loudest, std::fabs(x[i]));
    }
    EXPECT_LT(loudest, kSilence) << "sound went on after the pause";
    // With the silence cut out, the tones keep their second: resumed where it stopped.
    const auto tones = fixtures::onsets(withoutSilence(x), kLoud, kQuiet);
    ASSERT_GE(tones.size(), 3u);
    for (size_t k = 2; k < tones.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(static_cast<double>(tones[k] - tones[k - 1]), kRate, kRate / 1000.0);
    }
    // And the pictures came back in step with it.
    const auto heard = fixtures::onsets(x, kLoud, kQuiet);
    const auto offsets = pictureOffsets(presenter.shown(), heard, *recorder, resumed);
    ASSERT_GE(offsets.size(), 1u);
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep);
    // The pictures held still through the pause, too.
    for (const Shown& s : presenter.shown()) {
        EXPECT_FALSE(s.at > paused + 0.05 && s.at < resumed) << "a picture during the pause";
    }
}

TEST_F(SoundTest, MuteSilencesTheSoundAndThePicturesGoOn) {
    Presenter presenter(queue);
    movie->attach(queue);
    record(0.5);
    const double muted = hostSeconds();
    movie->setMuted(true);
    const size_t picturesBefore = presenter.count();
    record(1.0);
    const double unmuted = hostSeconds();
    const size_t picturesAfter = presenter.count();
    movie->setMuted(false);
    record(0.5);

    const auto x = recorder->frames();
    float loudest = 0;
    for (size_t i = recorder->frameAt(muted + 0.05); i < recorder->frameAt(unmuted - 0.005); ++i) {
        loudest = std::max(loudest, std::fabs(x[i]));
    }
    EXPECT_LT(loudest, kSilence);
    EXPECT_GE(picturesAfter - picturesBefore, 15u) << "the pictures stopped with the sound";
    float back = 0;
    for (size_t i = recorder->frameAt(unmuted + 0.1); i < x.size(); ++i) {
        back = std::max(back, std::fabs(x[i]));
    }
    EXPECT_GT(back, 0.15f) << "no sound after unmuting";
}

TEST_F(SoundTest, RatesBeyondTheStretchAreSilentAndRateOneBringsTheSoundBack) {
    Presenter presenter(queue);
    movie->attach(queue);
    record(0.5);
    const double fast = hostSeconds();
    movie->setRate(8);
    record(1.0);
    const double normal = hostSeconds();
    const auto during = presenter.shown();
    movie->setRate(1);
    // Back at 1, the tones return a second apart. The sound may take a while to start again
    // on a busy machine, and may start in the middle of a tone: it is heard until three
    // onsets have come, and the last two are measured.
    std::vector<size_t> tones;
    for (double heard = 0; tones.size() < 3 && heard < 8; heard += 0.5) {
        record(0.5);
        const auto x = recorder->frames();
        tones = fixtures::onsets(
            std::vector<float>(x.begin() + static_cast<long>(recorder->frameAt(normal + 0.2)),
                               x.end()),
            kLoud, kQuiet);
    }
    ASSERT_GE(tones.size(), 3u);
    EXPECT_NEAR(static_cast<double>(tones[tones.size() - 1] - tones[tones.size() - 2]), kRate,
                kRate / 1000.0);

    const auto x = recorder->frames();
    float loudest = 0;
    for (size_t i = recorder->frameAt(fast + 0.05); i < recorder->frameAt(normal - 0.005); ++i) {
        loudest = std::max(loudest, std::fabs(x[i]));
    }
    EXPECT_LT(loudest, kSilence);
    // The pictures ran at twice the pace on the host clock meanwhile.
    std::vector<const Shown*> fastOnes;
    for (const Shown& s : during) {
        if (s.at > fast + 0.1) {
            fastOnes.push_back(&s);
        }
    }
    ASSERT_GE(fastOnes.size(), 10u);
    const double media = fastOnes.back()->pts - fastOnes.front()->pts;
    const double host = fastOnes.back()->at - fastOnes.front()->at;
    EXPECT_NEAR(media / host, 8.0, 0.8);
}

// The frequency of the soft tone in `seconds` of the recording from frame `from`, by its
// zero crossings.
double toneFrequency(const std::vector<float>& x, size_t from, double seconds) {
    const size_t to = std::min(x.size(), from + static_cast<size_t>(seconds * kRate));
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        crossings += (x[i - 1] < 0) != (x[i] < 0) ? 1 : 0;
    }
    return to > from ? crossings / 2.0 / (static_cast<double>(to - from) / kRate) : 0;
}

// At half and at twice the speed, switched to while playing: the tones come a second of the
// movie apart, which is two seconds or half a second heard; the soft tone keeps its pitch
// (1 kHz, where a sound played faster would rise); and each white picture is shown when its
// tone is heard, as at normal speed.
class SoundSpeedTest : public SoundTest, public ::testing::WithParamInterface<double> {};

TEST_P(SoundSpeedTest, TheSoundIsStretchedWithItsPitchKeptAndInStepWithThePictures) {
    const double speed = GetParam();
    Presenter presenter(queue);
    movie->attach(queue);
    record(0.7);
    const double changed = hostSeconds();
    movie->setRate(static_cast<float>(speed));
    // Four tones after the change, at least.
    record(std::max(4.5 / speed, 2.5));
    const auto x = recorder->frames();
    const size_t from = recorder->frameAt(changed);
    const double apart = kRate / speed;
    // A hole in a tone's loud start (a busy machine's, the sanitizers' slowness) makes it
    // start twice: a tone that starts again within a quarter of the spacing is the same one.
    std::vector<size_t> tones;
    for (size_t onset : fixtures::onsets(
             std::vector<float>(x.begin() + static_cast<long>(from), x.end()), kLoud, kQuiet)) {
        if (tones.empty() || static_cast<double>(onset - tones.back()) > apart / 4) {
            tones.push_back(onset);
        }
    }
    ASSERT_GE(tones.size(), 3u);
    // No tone is lost at the change: what the output held for the speed before is heard
    // again at the new one, from where the pictures are.
    EXPECT_LT(static_cast<double>(tones.front()), apart) << "the first tone after the change";
    // The stretch splices the sound some milliseconds at a time, and a busy machine may make
    // a hole now and then: each tone within a few percent of its place, and on average to a
    // few thousandths.
    for (size_t k = 1; k < tones.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(static_cast<double>(tones[k] - tones[k - 1]), apart, apart * 0.03);
    }
    const double mean =
        static_cast<double>(tones.back() - tones.front()) / static_cast<double>(tones.size() - 1);
    EXPECT_NEAR(mean, apart, apart * 0.005) << "frames from one tone to the next, on average";
    for (size_t k = 0; k + 1 < tones.size(); ++k) {
        // Past the loud start, within the soft tone before the next one.
        const size_t soft =
            from + tones[k] + static_cast<size_t>(0.12 * kRate / speed + 0.02 * kRate);
        EXPECT_NEAR(toneFrequency(x, soft, 0.15), 1000.0, 30.0) << "tone " << k;
    }
    std::vector<size_t> heard;
    for (size_t tone : tones) {
        heard.push_back(tone + from);
    }
    const auto offsets = pictureOffsets(presenter.shown(), heard, *recorder, changed + 0.3);
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep)
        << "median offset of the pictures after their sound, seconds";
    // The first white picture at the new speed comes with its tone too.
    for (const Shown& shown : presenter.shown()) {
        if (shown.white && shown.at > changed) {
            double nearest = 1e9;
            for (size_t tone : heard) {
                nearest = std::min(nearest, std::fabs(shown.at - recorder->hostTimeOf(tone)));
            }
            EXPECT_LT(nearest, kInStep) << "the first white picture after the change";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundSpeedTest, ::testing::Values(0.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param < 1 ? std::string("Half") : std::string("Double");
                         });

// A change of speed while the movie plays with its sound: from the second picture after it,
// the pictures come at the new pace in the display's output times, with no stall or rush
// while the sound at the new speed gets going (the pictures follow the host clock at the new
// speed until it is heard, and it is heard from where they are by then). Generous bounds: a
// busy machine's.
struct Change {
    double from;
    double to;
};
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.from << "x to " << c.to << "x";
}

class SoundSpeedChangeTest : public SoundTest, public ::testing::WithParamInterface<Change> {};

TEST_P(SoundSpeedChangeTest, ThePicturesTakeTheNewPaceAtOnce) {
    const Change change = GetParam();
    Presenter presenter(queue);
    movie->attach(queue);
    movie->setRate(static_cast<float>(change.from));
    record(0.8);
    const double changed = hostSeconds();
    movie->setRate(static_cast<float>(change.to));
    record(1.3);
    std::vector<Shown> after;
    for (const Shown& s : presenter.shown()) {
        if (s.at > changed && s.at < changed + 1.2) {
            after.push_back(s);
        }
    }
    // 1.2 s at a quarter of 25 pictures a second is 7 of them.
    ASSERT_GE(after.size(), 6u);
    const double period = 1.0 / 25 / change.to;  // host seconds between pictures
    for (size_t k = 2; k < after.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(after[k].at - after[k - 1].at, 2 * period + 0.15) << "a stall";
        EXPECT_GT(after[k].pts, after[k - 1].pts);
    }
    const double media = after.back().pts - after[1].pts;
    const double host = after.back().at - after[1].at;
    EXPECT_NEAR(media / host, change.to, change.to * 0.15) << "the pace from the second picture";
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundSpeedChangeTest,
                         ::testing::Values(Change{1, 2}, Change{1, 0.5}, Change{2, 0.25},
                                           Change{0.5, 4}, Change{4, 1}),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             const auto name = [](double speed) {
                                 return speed < 1 ? "Over" + std::to_string(std::lround(1 / speed))
                                                  : std::to_string(std::lround(speed));
                             };
                             return "From" + name(info.param.from) + "To" + name(info.param.to);
                         });

TEST_F(SoundTest, ClosingStopsTheSoundAtOnceAndNothingStaleFollows) {
    Presenter presenter(queue);
    movie->attach(queue);
    record(0.8);
    const double closed = hostSeconds();
    movie.reset();
    // Another file opens at once, as after an open or a drop; it has no sound of its own.
    const std::string silent = dir.file("silent.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(silent, 10, 25));
    std::string error;
    auto next = Movie::open(silent, &error);
    ASSERT_TRUE(next) << error;
    next->attach(queue);
    record(0.8);
    const auto x = recorder->frames();
    float loudest = 0;
    for (size_t i = recorder->frameAt(closed + 0.05); i < x.size(); ++i) {
        loudest = std::max(loudest, std::fabs(x[i]));
    }
    EXPECT_LT(loudest, kSilence) << "sound after the close";
    // The soft tone was playing: it fades out over the last milliseconds rather than stopping
    // at full strength, which clicks.
    size_t end = 0;
    for (size_t i = recorder->frameAt(closed - 0.2); i < recorder->frameAt(closed + 0.05); ++i) {
        if (std::fabs(x[i]) > kSilence) {
            end = i;
        }
    }
    ASSERT_GT(end, recorder->frameAt(closed - 0.1)) << "no sound before the close";
    auto peak = [&](size_t from, size_t to) {
        float p = 0;
        for (size_t i = from; i <= to; ++i) {
            p = std::max(p, std::fabs(x[i]));
        }
        return p;
    };
    const size_t ms = kRate / 1000;
    const float before = peak(end - 40 * ms, end - 30 * ms);
    EXPECT_GT(before, 0.15f);
    EXPECT_LT(peak(end - ms, end), before / 2) << "the sound stops at full strength";
    // And it fades the sound that was playing, in phase: no step beyond a 1 kHz sine's.
    float step = 0;
    for (size_t i = end - 30 * ms; i < end + 2 * ms; ++i) {
        step = std::max(step, std::fabs(x[i + 1] - x[i]));
    }
    EXPECT_LT(step, 0.05f) << "the fade jumps";
}

TEST_F(SoundTest, ABrokenSoundStreamLeavesThePicturesPlaying) {
    // One byte in four of every sound packet scrambled: the decoder rejects most of them.
    const std::string broken = dir.file("broken.mkv");
    ASSERT_TRUE(
        fixtures::ffmpeg("-f lavfi -i color=c=black:s=64x48:r=25:d=2 -f lavfi -i sine=d=2 "
                         "-c:v libx264 -preset veryfast -c:a aac -bsf:a noise=amount=4 \"" +
                         broken + "\""));
    std::string error;
    movie = Movie::open(broken, &error);
    ASSERT_TRUE(movie) << error;
    Presenter presenter(queue);
    movie->attach(queue);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (presenter.count() < 60 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    const auto shown = presenter.shown();
    ASSERT_GE(shown.size(), 60u);
    // Across the loop point, at the movie's pace.
    EXPECT_NEAR((shown.back().pts - shown[5].pts) / (shown.back().at - shown[5].at), 1.0, 0.1);
}

// No server at all: the pictures play on the host clock and one line says why.
TEST(SoundlessTest, WithoutAServerThePicturesPlayAndOneLineSaysWhy) {
    TempDir dir;
    const std::string path = dir.file("tones.mov");
    ASSERT_TRUE(fixtures::makeToneMovie(path, 2));
    const char* names[] = {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // A runtime folder with no server in it.
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", dir.file("pulse").c_str(), 1);
    ::unsetenv("PULSE_SERVER");

    std::string error;
    auto movie = Movie::open(path, &error);
    ASSERT_TRUE(movie) << error;
    FrameQueue queue(4096);
    ::testing::internal::CaptureStderr();
    movie->attach(queue);
    std::vector<Shown> shown;
    {
        Presenter presenter(queue);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (presenter.count() < 30 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        shown = presenter.shown();
    }
    movie.reset();
    const std::string said = ::testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < std::size(names); ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }

    ASSERT_GE(shown.size(), 30u);
    // On the host clock at the movie's pace.
    const double media = shown.back().pts - shown.front().pts;
    const double host = shown.back().at - shown.front().at;
    EXPECT_NEAR(media / host, 1.0, 0.1);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("tones.mov"), std::string::npos) << said;
    EXPECT_NE(said.find("without sound"), std::string::npos) << said;
}

// A sound server of the test's own, run beside it as with-sound-server runs the tests' one, in
// the foreground so that it can be killed dead and started again on the same socket, as after
// a crash. Should the test die first, the server goes by itself once it has had no client for
// a few seconds.
class PrivateServer {
public:
    static constexpr const char* kSink = "doomed";
    explicit PrivateServer(const std::string& runtime) : _runtime(runtime) {}
    // Starts a server and waits until it takes connections; false when it does not.
    bool start() {
        _process = std::make_unique<ChildProcess>();
        const bool started =
            _process->start("pulseaudio",
                            {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=5",
                             "--disallow-exit", "--log-target=stderr", "--log-level=error", "-L",
                             std::string("module-null-sink rate=48000 sink_name=") + kSink, "-L",
                             "module-native-protocol-unix auth-anonymous=1"},
                            {{"XDG_RUNTIME_DIR", _runtime},
                             {"PULSE_RUNTIME_PATH", _runtime + "/pulse"},
                             {"PULSE_STATE_PATH", _runtime + "/state"},
                             {"HOME", _runtime}});
        // The socket of a server killed before stays behind: it counts once it answers.
        return started &&
               deadline::waitUntil([this] { return listening() || !_process->running(); }, 10s) &&
               listening();
    }
    ~PrivateServer() { kill(); }
    std::string address() const { return "unix:" + socketPath(); }
    void kill() {
        if (_process) {
            _process->kill();
        }
    }

private:
    std::string socketPath() const { return _runtime + "/pulse/native"; }
    bool listening() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath();
        if (fd < 0 || path.size() >= sizeof address.sun_path) {
            if (fd >= 0) {
                ::close(fd);
            }
            return false;
        }
        std::copy(path.begin(), path.end(), address.sun_path);
        const bool answered =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return answered;
    }

    std::string _runtime;
    std::unique_ptr<ChildProcess> _process;
};

TEST(SoundServerLossTest, WhenTheServerGoesAwayThePicturesGoOnAndOneLineSaysWhy) {
    TempDir dir;
    const std::string path = dir.file("tones.mov");
    ASSERT_TRUE(fixtures::makeToneMovie(path, 2));
    std::filesystem::create_directories(dir.file("runtime"));
    PrivateServer server(dir.file("runtime"));
    if (!server.start()) {
        GTEST_SKIP() << "no sound server could be started";
    }
    Environment environment;
    environment.set("PULSE_SERVER", server.address().c_str());
    environment.set("PULSE_SINK", nullptr);
    std::string error;
    auto movie = Movie::open(path, &error);
    ASSERT_TRUE(movie) << error;
    FrameQueue queue(4096);
    Presenter presenter(queue);
    ::testing::internal::CaptureStderr();
    movie->attach(queue);
    const auto waitFor = [&](size_t pictures) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (presenter.count() < pictures && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        return presenter.count() >= pictures;
    };
    bool playing = false;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!(playing = fixtures::sinkInputOn(PrivateServer::kSink).found) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    const bool before = waitFor(10);
    server.kill();
    const size_t killed = presenter.count();
    const bool after = waitFor(killed + 40);
    movie.reset();
    const std::string said = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(playing) << "the sound never reached the server";
    ASSERT_TRUE(before && after) << presenter.count() << " pictures; " << said;
    // The pictures after the loss keep the movie's pace on the host clock.
    const auto shown = presenter.shown();
    const Shown& first = shown[killed + 5];
    const Shown& last = shown.back();
    EXPECT_NEAR((last.pts - first.pts) / (last.at - first.at), 1.0, 0.1);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("tones.mov"), std::string::npos) << said;
    EXPECT_NE(said.find("without sound"), std::string::npos) << said;
}

// A new server on the same socket, as after a crash and a restart: the sound comes back by
// itself and in step with the pictures, whether the movie played on meanwhile, was paused
// across the restart, or was paused and played while the new server held the stream back.
enum class Pause { None, AcrossTheRestart, WhileHeldBack };
class SoundServerReturnTest : public ::testing::TestWithParam<Pause> {};

TEST_P(SoundServerReturnTest, ANewServerOnTheSameSocketGetsTheSoundBackInStep) {
    const Pause pause = GetParam();
    TempDir dir;
    const std::string path = dir.file("tones.mov");
    ASSERT_TRUE(fixtures::makeToneMovie(path, 2));
    std::filesystem::create_directories(dir.file("runtime"));
    PrivateServer server(dir.file("runtime"));
    if (!server.start()) {
        GTEST_SKIP() << "no sound server could be started";
    }
    Environment environment;
    environment.set("PULSE_SERVER", server.address().c_str());
    environment.set("PULSE_SINK", nullptr);
    std::string error;
    auto movie = Movie::open(path, &error);
    ASSERT_TRUE(movie) << error;
    FrameQueue queue(4096);
    Presenter presenter(queue);
    ::testing::internal::CaptureStderr();
    movie->attach(queue);
    const auto pictures = [&](size_t count) {
        return deadline::waitUntil([&] { return presenter.count() >= count; }, 10s);
    };
    // pactl answers in a few milliseconds; asked no more often than that.
    const auto streamOnSink = [] {
        std::this_thread::sleep_for(10ms);
        return fixtures::sinkInputOn(PrivateServer::kSink).found;
    };
    const bool playing = deadline::waitUntil(streamOnSink, 10s);
    const bool before = pictures(10);
    server.kill();
    const bool goneOn = pictures(presenter.count() + 25);
    if (pause == Pause::AcrossTheRestart) {
        movie->setRate(0);
    }
    const bool restarted = server.start();
    const double started = hostSeconds();
    // A sink asleep, as a device that wakes: it takes the stream but does not play it yet.
    bool asleep = pause != Pause::WhileHeldBack ||
                  (restarted && fixtures::suspendSink(PrivateServer::kSink, true));
    if (pause == Pause::AcrossTheRestart) {
        movie->setRate(1);
    }
    // The movie's stream is back on the new server by itself.
    const bool back = restarted && deadline::waitUntil(streamOnSink, 15s);
    const double cameBack = hostSeconds();
    double played = started;
    if (pause == Pause::WhileHeldBack) {
        movie->setRate(0);
        asleep = fixtures::suspendSink(PrivateServer::kSink, false) && asleep;
        played = hostSeconds();
        movie->setRate(1);
    }
    std::optional<Recorder> recorder;
    if (back) {
        recorder.emplace(PrivateServer::kSink);
    }
    const bool heard =
        recorder && recorder->ok() && recorder->waitFor(static_cast<size_t>(3.5 * kRate), 10);
    movie.reset();
    const std::string said = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(playing) << "the sound never reached the server";
    ASSERT_TRUE(before && goneOn) << "the pictures stopped; " << said;
    ASSERT_TRUE(restarted && asleep) << "the second server did not start, or its sink not sleep";
    ASSERT_TRUE(back) << "the sound did not come back to the new server within 15 s; " << said;
    ASSERT_TRUE(heard) << "the new server's sink could not be recorded";
    RecordProperty("secondsToComeBack", std::to_string(cameBack - started));
    // From the second onset on: the recording may begin in the middle of a tone. The tones
    // keep their second: the movie's sound, played on.
    const auto tones = fixtures::onsets(recorder->frames(), kLoud, kQuiet);
    ASSERT_GE(tones.size(), 3u);
    for (size_t k = 2; k < tones.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(static_cast<double>(tones[k] - tones[k - 1]), kRate, kRate / 1000.0);
    }
    const auto shown = presenter.shown();
    const auto offsets = pictureOffsets(shown, tones, *recorder, recorder->hostTimeOf(0));
    ASSERT_GE(offsets.size(), 3u);
    RecordProperty("medianOffset", std::to_string(offsets[offsets.size() / 2]));
    EXPECT_LT(std::fabs(offsets[offsets.size() / 2]), kInStep)
        << "median offset of the pictures after their sound, seconds";
    // Nor were the pictures held back as it came: it went on from where they were, not from
    // what was queued before the loss, nor from where they were when the new server took the
    // stream, which a server may start a while later (a sink that wakes).
    const auto first =
        std::find_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.at > played; });
    ASSERT_GE(std::distance(first, shown.end()), 2) << "no pictures after the restart or play";
    const double behind = (shown.back().at - first->at) - (shown.back().pts - first->pts);
    RecordProperty("secondsBehind", std::to_string(behind));
    EXPECT_LT(std::fabs(behind), 0.2) << "seconds the pictures fell behind across the return";
    // One line for the loss and one for the return, and none for the tries in between.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    const size_t lost = said.find("without sound");
    EXPECT_NE(lost, std::string::npos) << said;
    EXPECT_NE(said.find("tones.mov\u201d has its sound again", lost), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundServerReturnTest,
                         ::testing::Values(Pause::None, Pause::AcrossTheRestart,
                                           Pause::WhileHeldBack),
                         [](const ::testing::TestParamInfo<Pause>& info) {
                             switch (info.param) {
                                 case Pause::AcrossTheRestart:
                                     return "PausedAcrossTheRestart";
                                 case Pause::WhileHeldBack:
                                     return "PausedWhileTheServerHoldsTheStream";
                                 default:
                                     return "PlayingThrough";
                             }
                         });

}  // namespace
}  // namespace corvinel

// The movie source against a frame queue, without GL: pictures taken as the display
// would take them, for their order, their times, the loop, the rate and bad input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/Deadline.h"
#include "support/StandardError.h"

namespace corvinel {
namespace {

using namespace std::chrono_literals;
using fixtures::TempDir;

constexpr double kPeriod = 1.0 / 25;  // the fixtures' frame period
// How late a picture may come when the decoder thread is starved on a busy machine.
constexpr double kLateness = 0.03;

struct Taken {
    int index;
    double pts;
    double at;  // seconds on the host clock of the output time it was taken for
};

double seconds(uint64_t host) {
    return static_cast<double>(host) / HostClock::frequency();
}

// A display that asks for every millisecond of output time in turn, never ahead of the host
// clock. When the test thread is held up it catches up through the missed output times, so
// no picture is skipped for the test's own lateness, and `at` is the output time a picture
// was first due for (to the millisecond) unless the decoder delivered it late. Made before the
// movie is attached, so that its output times start before the clock does; the first picture,
// due at once, is then taken at the first of them, and its `at` says nothing (see anchorOf).
class Display {
public:
    explicit Display(FrameQueue& context) : _context(context), _t(HostClock::now()) {}

    // Pictures taken until `count` were or the host clock passed `timeout` seconds from now.
    std::vector<Taken> take(size_t count, double timeout = 5) {
        std::vector<Taken> taken;
        const uint64_t end = HostClock::now() + HostClock::ticks(timeout);
        while (taken.size() < count && _t < end) {
            if (_t > HostClock::now()) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (PicturePtr p = _context.takePictureForTime(TimeStamp::at(_t))) {
                taken.push_back({fixtures::frameIndex(*p), p->pts, seconds(_t)});
                _context.recycle(std::move(p));
            }
            _t += HostClock::ticks(0.001);
        }
        return taken;
    }

private:
    FrameQueue& _context;
    uint64_t _t;
};

// The host time at which the clock's pts origin was due, from pictures taken after it:
// each is taken at or after its due time, so the earliest estimate is the closest.
double anchorOf(const std::vector<Taken>& taken, double rate) {
    double anchor = 1e300;
    for (size_t k = 1; k < taken.size(); ++k) {
        anchor = std::min(anchor, taken[k].at - (taken[k].pts - taken[0].pts) / rate);
    }
    return anchor;
}

std::unique_ptr<Movie> openOrFail(const std::string& path) {
    std::string error;
    auto movie = Movie::open(path, &error);
    EXPECT_TRUE(movie) << error;
    return movie;
}

// The first picture the queue gives, or nullptr when none has come by the deadline.
PicturePtr firstPicture(FrameQueue& queue) {
    PicturePtr p;
    deadline::waitUntil([&] {
        p = queue.takePictureForTime(TimeStamp::current());
        return p != nullptr;
    });
    return p;
}

class MovieTest : public ::testing::Test {
protected:
    // Attaches with room for `capacity` pictures and waits until the decoder has filled it
    // and waits for more. The pictures a test takes are then decoded before they fall due,
    // and which ones it sees, and when, follow from the movie clock alone, not from how fast
    // a busy machine decodes.
    void attachAhead(Movie& movie, double rate, int capacity) {
        movie.attach(context, {rate, capacity});
        EXPECT_TRUE(deadline::waitUntil([&] { return context.waitingDeliveries() == 1; }));
    }

    TempDir dir;
    FrameQueue context{4096};
};

class MovieRateTest : public MovieTest, public ::testing::WithParamInterface<double> {};

TEST_P(MovieRateTest, FramesArriveInOrderAtTheMoviesPace) {
    const double rate = GetParam();
    const std::string path = dir.file("ten.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 10, 25));
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    Display display(context);
    attachAhead(*movie, rate, 10);
    EXPECT_FLOAT_EQ(movie->rate(), static_cast<float>(rate));

    const auto taken = display.take(10);
    ASSERT_EQ(taken.size(), 10u);
    const double anchor = anchorOf(taken, rate);
    for (size_t k = 0; k < taken.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(taken[k].index, static_cast<int>(k));
        EXPECT_NEAR(taken[k].pts - taken[0].pts, k * kPeriod, 1e-3);
        if (k > 0) {
            // Each picture is due at anchor + media time / rate.
            EXPECT_LE(taken[k].at, anchor + (taken[k].pts - taken[0].pts) / rate + kLateness);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, MovieRateTest, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? "Normal" : "Double"; });

TEST_F(MovieTest, LoopShowsEveryFrameWithGrowingTimesAndNoStall) {
    const std::string path = dir.file("five.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 5, 25));
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    Display display(context);
    attachAhead(*movie, 0.5, 16);  // three passes and more

    const auto taken = display.take(13);  // two and a half passes
    ASSERT_EQ(taken.size(), 13u);
    const double anchor = anchorOf(taken, 0.5);
    for (size_t k = 0; k < taken.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(taken[k].index, static_cast<int>(k % 5));
        if (k > 0) {
            EXPECT_NEAR(taken[k].pts - taken[k - 1].pts, kPeriod, 1e-3);
            const double previous = k == 1 ? anchor : taken[k - 1].at;
            EXPECT_LE(taken[k].at - previous, kPeriod / 0.5 + kLateness);
        }
    }
}

TEST_F(MovieTest, PauseHoldsTheFrameAndResumeContinuesFromIt) {
    const std::string path = dir.file("ten.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 10, 25));
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    Display display(context);
    attachAhead(*movie, 1, 6);

    const auto before = display.take(4);
    ASSERT_EQ(before.size(), 4u);
    movie->setRate(0);
    // The clock stopped no later than this, in media time.
    const double position = seconds(HostClock::now()) - anchorOf(before, 1) + before[0].pts;
    EXPECT_EQ(movie->rate(), 0.0f);
    // What was due at the pause may still come; nothing after it ever does.
    Taken paused = before.back();
    for (const Taken& t : display.take(100, 0.4)) {
        EXPECT_LE(t.pts, position + 0.002);
        paused = t;
    }

    const double resumed = seconds(HostClock::now());
    movie->setRate(1);
    const auto after = display.take(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].index, (paused.index + 1) % 10);
    EXPECT_NEAR(after[0].pts - paused.pts, kPeriod, 1e-3);
    EXPECT_LE(after[0].at - resumed, kPeriod + kLateness);
}

TEST_F(MovieTest, NaturalSizeAppliesTheSampleAspectRatio) {
    struct Case {
        int width, height;
        const char* sar;
        float naturalWidth;
    };
    for (const Case& c :
         {Case{90, 72, "16/15", 96}, Case{64, 48, "1/1", 64}, Case{64, 48, "2/1", 128}}) {
        SCOPED_TRACE(c.sar);
        const std::string path = dir.file("sar.mkv");
        ASSERT_TRUE(fixtures::makeIndexedMovie(
            path, 1, 25, c.width, c.height,
            std::string("-vf setsar=") + c.sar + " -c:v libx264 -preset veryfast"));
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->naturalSize().width, c.naturalWidth);
        EXPECT_EQ(movie->naturalSize().height, static_cast<float>(c.height));
    }
}

// A clip tagged to be shown turned (a phone's portrait clip) is as large as it is shown, and
// its pictures, stored as they are, carry the turn to the display.
TEST_F(MovieTest, RotationTurnsTheNaturalSizeAndTravelsWithThePictures) {
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const std::string path = dir.file("turned" + std::to_string(rotation) + ".mp4");
        ASSERT_TRUE(clips::makeTurnedClip(path, rotation));
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->naturalSize().width, static_cast<float>(clips::kUprightWidth));
        EXPECT_EQ(movie->naturalSize().height, static_cast<float>(clips::kUprightHeight));
        FrameQueue queue(4096);
        movie->attach(queue);
        PicturePtr p = firstPicture(queue);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->rotation, rotation);
        const bool quarter = rotation % 180 != 0;
        EXPECT_EQ(p->width, quarter ? clips::kUprightHeight : clips::kUprightWidth);
        EXPECT_EQ(p->height, quarter ? clips::kUprightWidth : clips::kUprightHeight);
        queue.recycle(std::move(p));
        movie.reset();
    }
}

TEST_F(MovieTest, DisplayNameIsTheFilesName) {
    const std::string name = "Caf\u00e9 clip #1.mp4";
    ASSERT_TRUE(fixtures::makeIndexedMovie(dir.file(name), 1, 25));
    // Opened by a relative name, which must stay a file name too.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto movie = openOrFail(name);
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->displayName(), name);
}

TEST_F(MovieTest, PicturesBeyondTheTextureLimitAreScaledDownKeepingAspect) {
    FrameQueue small(32);
    const std::string path = dir.file("big.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 3, 25));
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->naturalSize().width, 64.0f);  // the movie's own size is reported
    movie->attach(small);
    PicturePtr p = firstPicture(small);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 32);
    EXPECT_EQ(p->height, 24);
    EXPECT_EQ(fixtures::frameIndex(*p), 0);
}

// A texture limit above the bound binds nothing: a very wide movie's pictures are still
// given at most 8192 on a side, and the queue counts the decoder's own pictures beside its.
TEST_F(MovieTest, PicturesAreBoundWhateverTheTextureLimitAndTheDecoderIsCounted) {
    FrameQueue large(16384);
    const std::string path = dir.file("wide.avi");
    ASSERT_TRUE(
        fixtures::ffmpeg("-f lavfi -i color=c=red:size=9000x300:rate=25 -frames:v 3 "
                         "-c:v mjpeg \"" +
                         path + "\""));
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->naturalSize().width, 9000.0f);
    movie->attach(large);
    PicturePtr p = firstPicture(large);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 8192);
    EXPECT_EQ(p->height, 273);
    EXPECT_GE(large.heldBytes(), p->bytes() + size_t(9000) * 300 * 4);
    p.reset();
    movie.reset();
    EXPECT_EQ(large.heldBytes(), large.spareBytes());
}

// The decoder makes each picture's mipmap chain beside its conversion while the display asks
// for them, and nothing of it while it does not.
TEST_F(MovieTest, PicturesComeWithTheirMipmapChainsOnlyWhileTheQueueAsksForThem) {
    const std::string path = dir.file("chain.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 3, 25));
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        FrameQueue queue(4096);
        queue.setMipmaps(asked);
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        movie->attach(queue);
        PicturePtr p = firstPicture(queue);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->chainRoom(), asked);
        EXPECT_EQ(p->levels(), asked ? Picture::chainLevels(p->width, p->height) : 1);
        EXPECT_EQ(p->bytes(), Picture::bytesFor(p->width, p->height, asked));
        if (asked) {
            // Made from the picture as it is shown: the first texel of level 1 from the 2x2
            // at the top left, the last level's single texel near the picture's mean.
            for (int c = 0; c < 4; ++c) {
                const uint8_t* d = p->data;
                const int mean =
                    (d[c] + d[4 + c] + d[p->stride + c] + d[p->stride + 4 + c] + 2) / 4;
                EXPECT_EQ(p->level(1)[c], mean);
            }
            double sum = 0;
            for (int y = 0; y < p->height; ++y) {
                for (int x = 0; x < p->width; ++x) {
                    sum += p->data[y * p->stride + x * 4 + 1];
                }
            }
            EXPECT_NEAR(p->level(p->levels() - 1)[1], sum / (p->width * p->height), 24);
        }
        queue.recycle(std::move(p));
        movie.reset();
    }
}

TEST_F(MovieTest, PicturesAreMarkedOpaqueWhenTheirSourceHasNoAlpha) {
    const struct {
        const char* file;
        const char* make;  // ffmpeg arguments before the output file
        bool opaque;
    } cases[] = {
        {"plain.mp4", "-f lavfi -i color=c=red:s=32x24:r=25 -frames:v 2 -c:v mpeg4", true},
        {"alpha.mov", "-f lavfi -i color=c=red@0.5:s=32x24:r=25,format=argb -frames:v 2 -c:v qtrle",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(fixtures::ffmpeg(std::string(c.make) + " '" + path + "'"));
        FrameQueue queue(4096);
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        movie->attach(queue);
        PicturePtr p = firstPicture(queue);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->opaque, c.opaque);
        int leastAlpha = 255;
        for (int y = 0; y < p->height; ++y) {
            for (int x = 0; x < p->width; ++x) {
                leastAlpha = std::min<int>(leastAlpha, p->data[y * p->stride + x * 4 + 3]);
            }
        }
        // What the mark promises, and a source that really has alpha for the other case.
        if (c.opaque) {
            EXPECT_EQ(leastAlpha, 255);
        } else {
            EXPECT_LT(leastAlpha, 255);
        }
        queue.recycle(std::move(p));
        movie.reset();
    }
}

TEST_F(MovieTest, ABrokenPictureMidFileIsSkippedAndPlaybackGoesOn) {
    const std::string path = dir.file("broken.avi");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 8, 25, 64, 48, "-c:v mjpeg -q:v 2"));
    // Wipe frame 4's JPEG data whole, up to the next frame's chunk header.
    std::string bytes = fixtures::readFile(path);
    std::vector<size_t> starts;
    for (size_t at = bytes.find("\xff\xd8\xff"); at != std::string::npos;
         at = bytes.find("\xff\xd8\xff", at + 1)) {
        starts.push_back(at);
    }
    ASSERT_EQ(starts.size(), 8u);
    bytes.replace(starts[4], starts[5] - 8 - starts[4],
                  std::string(starts[5] - 8 - starts[4], '\0'));
    ASSERT_TRUE(fixtures::writeFile(path, bytes));

    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    Display display(context);
    attachAhead(*movie, 4.0, 16);  // two passes and more
    const auto taken = display.take(14);
    std::vector<int> indices;
    for (const Taken& t : taken) {
        indices.push_back(t.index);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 0, 1, 2, 3, 5, 6, 7}));
}

// Streams that used to stop without a word: a raw H.264 stream, which cannot seek, is
// opened again to loop; time stamps that jump by an hour or go back play on at the frame
// rate's spacing. Every picture comes, in order, pass after pass, a frame apart.
TEST_F(MovieTest, StreamsThatCannotSeekOrJumpInTimeLoopAtTheFrameRate) {
    const std::string x264 = "-c:v libx264 -preset veryfast -qp 4 -g 4 -bf 0 ";
    const struct {
        const char* what;
        const char* file;
        std::string codec;
    } cases[] = {
        {"raw H.264", "raw.h264", x264 + "-f h264"},
        {"an hour's jump", "jump.mkv", x264 + "-bsf:v \"setts=ts='if(gte(N,4),PTS+3600/TB,PTS)'\""},
        {"back in time", "back.mkv",
         x264 +
             "-bsf:v \"setts=ts='if(gte(N,4),PTS-30/TB,PTS)':dts='if(gte(N,4),DTS-30/TB,DTS)'\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(fixtures::makeIndexedMovie(path, 6, 25, 64, 48, c.codec));
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        Display display(context);
        attachAhead(*movie, 1.0, 16);  // past both loop points before the first is taken
        const auto taken = display.take(15);
        std::vector<int> indices;
        for (const Taken& t : taken) {
            indices.push_back(t.index);
        }
        EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2}));
        for (size_t k = 1; k < taken.size(); ++k) {
            EXPECT_NEAR(taken[k].pts - taken[k - 1].pts, 0.04, 0.001) << "picture " << k;
        }
        EXPECT_FALSE(movie->ended());
    }
}

TEST_F(MovieTest, EndsQuietlyWhenNothingDecodesAnyMore) {
    // Large enough that the reader's buffer cannot hold it, so a rewind reads the file again.
    const std::string path = dir.file("vanishing.avi");
    ASSERT_TRUE(
        fixtures::ffmpeg("-f lavfi -i \"nullsrc=s=320x240:r=25,geq=random(1)*255:128:128\" "
                         "-frames:v 10 -c:v mjpeg -q:v 1 \"" +
                         path + "\""));
    ASSERT_GT(std::filesystem::file_size(path), 256u * 1024);
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    std::filesystem::resize_file(path, 0);
    movie->attach(context, {1000.0, 3});
    deadline::waitUntil([&] {
        context.recycle(context.takePictureForTime(TimeStamp::current()));
        return movie->ended();
    });
    EXPECT_TRUE(movie->ended());
}

// A movie that really gives no second picture (here its file is emptied once it is open)
// keeps its first one, and says so on standard error, once.
TEST_F(MovieTest, AMovieThatGivesNoSecondPictureKeepsItsFirstAndSaysSoOnce) {
    // One picture, larger than the reader's buffer: once the file is emptied, neither the
    // next pass nor an open anew finds anything.
    const std::string path = dir.file("single.avi");
    ASSERT_TRUE(
        fixtures::ffmpeg("-f lavfi -i \"nullsrc=s=640x480:r=25,geq=random(1)*255:128:128\" "
                         "-frames:v 1 -c:v mjpeg -q:v 1 \"" +
                         path + "\""));
    ASSERT_GT(std::filesystem::file_size(path), 64u * 1024);
    auto movie = openOrFail(path);
    ASSERT_TRUE(movie);
    std::filesystem::resize_file(path, 0);
    int shown = 0;
    const std::string said = standardErrorOf([&] {
        movie->attach(context, {1000.0, 3});
        deadline::waitUntil([&] {
            if (PicturePtr p = context.takePictureForTime(TimeStamp::current())) {
                ++shown;
                context.recycle(std::move(p));
            }
            return movie->ended();
        });
        while (PicturePtr p = context.takePictureForTime(TimeStamp::current())) {
            ++shown;  // delivered as the decoder ended
            context.recycle(std::move(p));
        }
    });
    EXPECT_TRUE(movie->ended());
    EXPECT_EQ(shown, 1);
    const std::string line = "\u201csingle.avi\u201d shows only its first picture";
    const size_t at = said.find(line);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said;
}

// A still picture (an image file, or a movie of one picture) is delivered on two passes, which
// tell it from a file cut short: its decoder then waits for a seek or the close instead of
// passing over the same picture again at the frame rate. A seek brings it in again, once, and
// a second picture makes a movie that loops.
TEST_F(MovieTest, AStillPictureIsDeliveredOnceAndItsDecoderWaits) {
    struct Case {
        const char* name;
        const char* file;
        const char* arguments;  // for ffmpeg, the input and the encoder
        int pictures;
    };
    const Case cases[] = {
        {"an image file", "still.png", "-f lavfi -i testsrc=s=64x48 -frames:v 1", 1},
        {"a movie of one picture", "one.mp4", "-f lavfi -i testsrc=s=64x48 -frames:v 1", 1},
        {"a movie of two pictures", "two.mp4", "-f lavfi -i testsrc=s=64x48 -frames:v 2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(fixtures::ffmpeg(std::string(c.arguments) + " \"" + path + "\""));
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        movie->attach(context, {1.0, 3});
        // How many were delivered so far, told by the newest one's number (the queue gives
        // the newest of those due).
        int64_t delivered = 0;
        const auto takeAll = [&] {
            const TimeStamp later = TimeStamp::at(HostClock::now() + HostClock::ticks(3600));
            while (PicturePtr p = context.takePictureForTime(later)) {
                delivered = std::max(delivered, p->sequence + 1);
                context.recycle(std::move(p));
            }
        };
        if (c.pictures == 1) {
            EXPECT_TRUE(deadline::waitUntil([&] { return movie->waitsAsStill(); }));
            takeAll();
            EXPECT_EQ(delivered, 2);
            movie->goTo(0, 1);
            EXPECT_TRUE(deadline::waitUntil([&] {
                takeAll();
                return delivered == 3 && movie->waitsAsStill();
            }));
            takeAll();
            EXPECT_EQ(delivered, 3);
        } else {
            // Pass after pass, taken as they come: the decoder never waits as a still's does.
            EXPECT_TRUE(deadline::waitUntil([&] {
                EXPECT_FALSE(movie->waitsAsStill());
                takeAll();
                return delivered >= 6;
            }));
        }
        deadline::finishWithin("closing a movie", [&] { movie.reset(); });
    }
}

TEST_F(MovieTest, DestroyingWakesADecoderWaitingForRoom) {
    const std::string path = dir.file("ten.mp4");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 10, 25));
    for (float rate : {1.0f, 0.0f}) {
        auto movie = openOrFail(path);
        ASSERT_TRUE(movie);
        movie->attach(context);
        movie->setRate(rate);
        // Nobody takes pictures: the decoder fills the queue and waits in deliver.
        EXPECT_TRUE(deadline::waitUntil([&] { return context.waitingDeliveries() == 1; }));
        deadline::finishWithin("destroying a movie whose decoder waits for room",
                               [&] { movie.reset(); });  // joins
    }
    EXPECT_FALSE(context.isNewImageAvailable(TimeStamp::current()));
}

// ---- bad input

// A loopback TCP port that records whether anything connected.
class Listener {
public:
    Listener() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(_fd, 4) != 0 ||
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        _port = ntohs(addr.sin_port);
    }
    ~Listener() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    int port() const { return _port; }
    // The kernel completes a connection without accept(), so a pending one shows at once.
    bool connected(int waitMs) const {
        pollfd p{_fd, POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    }

private:
    int _fd = -1;
    int _port = 0;
};

struct BadInput {
    const char* name;
    // Makes the input in the folder; returns the path to open ("" when the row cannot run).
    std::function<std::string(const TempDir&, std::optional<Listener>&)> make;
    bool needsNonRoot = false;
};

void PrintTo(const BadInput& input, std::ostream* os) {
    *os << input.name;
}

std::string validMovie(const TempDir& dir, const std::string& name) {
    return fixtures::makeIndexedMovie(dir.file(name), 3, 25) ? dir.file(name) : "";
}

const BadInput kBadInputs[] = {
    {"TextFile",
     [](const TempDir& d, auto&) {
         fixtures::writeFile(d.file("notes.txt"), "Shopping list:\n- eggs\n- milk\n");
         return d.file("notes.txt");
     }},
    {"EmptyFile",
     [](const TempDir& d, auto&) {
         fixtures::writeFile(d.file("empty.mp4"), "");
         return d.file("empty.mp4");
     }},
    {"TruncatedMovie",
     [](const TempDir& d, auto&) {
         const std::string whole = validMovie(d, "whole.mp4");
         fixtures::writeFile(d.file("truncated.mp4"), fixtures::readFile(whole).substr(0, 400));
         return d.file("truncated.mp4");
     }},
    {"AudioOnly",
     [](const TempDir& d, auto&) {
         fixtures::ffmpeg("-f lavfi -i sine=d=0.2 -c:a pcm_s16le \"" + d.file("tone.wav") + "\"");
         return d.file("tone.wav");
     }},
    {"Directory",
     [](const TempDir& d, auto&) {
         std::filesystem::create_directory(d.file("folder.mp4"));
         return d.file("folder.mp4");
     }},
    {"MissingFile", [](const TempDir& d, auto&) { return d.file("nowhere.mp4"); }},
    {"UnreadableFile",
     [](const TempDir& d, auto&) {
         const std::string path = validMovie(d, "locked.mp4");
         ::chmod(path.c_str(), 0);
         return path;
     },
     true},
    {"PlaylistToLoopback",
     [](const TempDir& d, std::optional<Listener>& listener) {
         listener.emplace();
         const std::string url = "http://127.0.0.1:" + std::to_string(listener->port());
         fixtures::writeFile(d.file("list.m3u8"),
                             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                             "#EXTINF:1.0,\n" +
                                 url + "/one.ts\n#EXTINF:1.0,\n" + url +
                                 "/two.ts\n#EXT-X-ENDLIST\n");
         return d.file("list.m3u8");
     }},
    {"RelativeNameThatLooksLikeAProtocol",
     [](const TempDir& d, auto&) {
         validMovie(d, "a.mp4");
         validMovie(d, "b.mp4");
         std::filesystem::current_path(d.path());
         return std::string("concat:a.mp4|b.mp4");
     }},
};

class MovieBadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(MovieBadInputTest, GivesNoMovieAndAMessageNamingTheFile) {
    const BadInput& row = GetParam();
    if (row.needsNonRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    const auto cwd = std::filesystem::current_path();
    TempDir dir;
    std::optional<Listener> listener;
    const std::string path = row.make(dir, listener);
    ASSERT_FALSE(path.empty());

    std::string error;
    auto movie = Movie::open(path, &error);
    std::filesystem::current_path(cwd);

    EXPECT_FALSE(movie);
    EXPECT_NE(error.find(std::filesystem::path(path).filename().string()), std::string::npos)
        << error;
    if (listener) {
        ASSERT_GT(listener->port(), 0);
        EXPECT_FALSE(listener->connected(200)) << "the playlist reached the network";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MovieBadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvinel

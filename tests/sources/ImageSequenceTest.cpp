// Numbered pictures opened as one movie through the real movie path (the image2 demuxer
// behind LocalFile's opens), each picture showing its own number as bars: the run's pictures
// in order at the rate told, a gap that ends the run, names that must not become patterns,
// folders, bad pictures, and a long run read one file at a time. And a movie told the rate it
// was recorded at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/ExportDecoder.h"
#include "sources/ImageSequence.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

using namespace std::chrono_literals;
using fixtures::TempDir;
namespace fs = std::filesystem;

struct Shown {
    int number;
    double pts;
};

// The pictures the movie gives, `count` of them, taken as a display would take them: output
// times a millisecond apart, never ahead of the host clock. The movie is given room for all
// of them, and they are decoded before the first is taken, so that none comes late and is
// passed over however busy the machine is.
std::vector<Shown> take(Movie& movie, FrameQueue& queue, size_t count, double timeout = 10) {
    std::vector<Shown> shown;
    uint64_t t = HostClock::now();
    movie.attach(queue, {1.0, static_cast<int>(count)});
    if (count > 1) {
        EXPECT_TRUE(deadline::waitUntil([&] { return queue.waitingDeliveries() == 1; }));
    }
    const uint64_t end = HostClock::now() + HostClock::ticks(timeout);
    while (shown.size() < count && t < end) {
        if (t > HostClock::now()) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (PicturePtr p = queue.takePictureForTime(TimeStamp::at(t))) {
            shown.push_back({clips::numberInRow(p->data, p->width), p->pts});
            queue.recycle(std::move(p));
        }
        t += HostClock::ticks(0.001);
    }
    return shown;
}

std::vector<int> numbers(const std::vector<Shown>& shown) {
    std::vector<int> n;
    for (const Shown& s : shown) {
        n.push_back(s.number);
    }
    return n;
}

std::vector<int> run(int first, int last) {
    std::vector<int> n;
    for (int k = first; k <= last; ++k) {
        n.push_back(k);
    }
    return n;
}

class ImageSequenceTest : public ::testing::Test {
protected:
    std::unique_ptr<Movie> open(const std::string& path, double rate = 0) {
        std::string error;
        auto movie = Movie::open(path, &error, nullptr, rate);
        EXPECT_TRUE(movie) << error;
        return movie;
    }
    TempDir dir;
    FrameQueue queue{4096};
};

TEST_F(ImageSequenceTest, ARunPlaysEveryPictureInOrderFromItsFirstAtTheRateTold) {
    const struct {
        const char* pattern;
        const char* opened;  // a picture in the middle of the run
        double rate;         // told; 0 for none
        double period;       // one picture, in seconds
    } cases[] = {
        {"frame_%04d.png", "frame_0010.png", 0, 1.0 / 25},
        {"img%05d.tif", "img00012.tif", 240, 1.0 / 240},
        {"shot-%d.bmp", "shot-9.bmp", 50, 1.0 / 50},  // not padded: 9 and 10 are one run
        {"take_%03d.jpg", "take_011.jpg", 500, 1.0 / 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        TempDir here;
        ASSERT_TRUE(clips::makeNumberedPictures(here.file(c.pattern), 7, 12));  // 7 to 18
        FrameQueue q{4096};  // outlives the movie
        auto movie = open(here.file(c.opened), c.rate);
        ASSERT_TRUE(movie);
        EXPECT_TRUE(movie->isSequence());
        EXPECT_EQ(movie->sequenceLength(), 12);
        EXPECT_NEAR(movie->frameDuration(), c.period, 1e-9);
        EXPECT_NEAR(movie->duration(), 12 * c.period, 1e-6);
        const auto shown = take(*movie, q, 14);
        std::vector<int> expected = run(7, 18);
        expected.push_back(7);  // and round again from the run's first
        expected.push_back(8);
        EXPECT_EQ(numbers(shown), expected);
        for (size_t k = 1; k < shown.size(); ++k) {
            EXPECT_NEAR(shown[k].pts - shown[k - 1].pts, c.period, 1e-6) << k;
        }
    }
}

TEST_F(ImageSequenceTest, AGapEndsTheRunOnEitherSide) {
    // 1 to 5, then 7 to 40: the demuxer's own search for the end leaps the gap.
    ASSERT_TRUE(clips::makeNumberedPictures(dir.file("frame_%04d.png"), 1, 40));
    fs::remove(dir.file("frame_0006.png"));

    auto before = open(dir.file("frame_0003.png"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->sequenceLength(), 5);
    EXPECT_NEAR(before->duration(), 5.0 / 25, 1e-6);
    std::vector<int> expected = run(1, 5);
    for (int k : run(1, 5)) {
        expected.push_back(k);
    }
    EXPECT_EQ(numbers(take(*before, queue, 10)), expected);
    before.reset();

    FrameQueue q{4096};
    auto after = open(dir.file("frame_0020.png"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sequenceLength(), 34);
    const auto shown = numbers(take(*after, q, 35));
    expected = run(7, 40);
    expected.push_back(7);
    EXPECT_EQ(shown, expected);
}

TEST_F(ImageSequenceTest, NamesAreNeverPatternsOfTheirOwn) {
    ASSERT_TRUE(clips::makeNumberedPictures(dir.file("x_%04d.png"), 1, 3));
    // A folder and a name with '%' in them, "%d" among it, read as themselves.
    const fs::path odd = fs::path(dir.path()) / "100% %d";
    fs::create_directory(odd);
    for (int k = 1; k <= 3; ++k) {
        const std::string n = std::to_string(k);
        fs::copy_file(dir.file("x_000" + n + ".png"), odd / ("take%d%s_000" + n + ".png"));
    }
    auto movie = open((odd / "take%d%s_0002.png").string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->sequenceLength(), 3);
    EXPECT_EQ(numbers(take(*movie, queue, 4)), (std::vector<int>{1, 2, 3, 1}));

    // A pattern typed as a name is a name, which no file has.
    std::string error;
    EXPECT_FALSE(Movie::open(dir.file("x_%04d.png"), &error));
    EXPECT_NE(error.find("x_%04d.png"), std::string::npos) << error;
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

TEST_F(ImageSequenceTest, AStillIsAMovieOfOnePicture) {
    ASSERT_TRUE(clips::makeNumberedPictures(dir.file("frame_%04d.png"), 4, 1));
    fs::copy_file(dir.file("frame_0004.png"), dir.file("cover.png"));
    fs::copy_file(dir.file("frame_0004.png"), dir.file("frame_0006.png"));  // no neighbour
    for (const char* name : {"cover.png", "frame_0004.png"}) {
        SCOPED_TRACE(name);
        FrameQueue q{4096};
        auto movie = open(dir.file(name));
        ASSERT_TRUE(movie);
        EXPECT_FALSE(movie->isSequence());
        EXPECT_EQ(numbers(take(*movie, q, 1)), std::vector<int>{4});
    }
}

TEST_F(ImageSequenceTest, AFolderOpensTheOneSequenceItHolds) {
    const fs::path one = fs::path(dir.path()) / "one";
    fs::create_directory(one);
    ASSERT_TRUE(clips::makeNumberedPictures((one / "f%03d.png").string(), 3, 4));
    ASSERT_TRUE(clips::makeNumberedPictures((one / "cover%d.png").string(), 1, 1));  // a still
    fixtures::writeFile((one / "notes_01.txt").string(), "not a picture");
    auto movie = open(one.string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->sequenceLength(), 4);
    EXPECT_EQ(movie->displayName(), "f003.png");
    EXPECT_EQ(numbers(take(*movie, queue, 5)), (std::vector<int>{3, 4, 5, 6, 3}));

    const fs::path two = fs::path(dir.path()) / "two";
    fs::create_directory(two);
    ASSERT_TRUE(clips::makeNumberedPictures((two / "a%03d.png").string(), 1, 2));
    ASSERT_TRUE(clips::makeNumberedPictures((two / "b%03d.png").string(), 1, 2));
    const fs::path none = fs::path(dir.path()) / "none";
    fs::create_directory(none);
    fixtures::writeFile((none / "readme.txt").string(), "nothing");
    for (const fs::path& folder : {two, none}) {
        SCOPED_TRACE(folder.string());
        std::string error;
        EXPECT_FALSE(Movie::open(folder.string(), &error));
        EXPECT_NE(error.find("\u201c" + folder.filename().string() + "\u201d"), std::string::npos)
            << error;
        EXPECT_NE(error.find("image sequence"), std::string::npos) << error;
    }
}

TEST_F(ImageSequenceTest, BrokenPicturesAreSkippedOrToldByName) {
    // One broken picture in the run is passed over, as a broken picture in a movie is.
    ASSERT_TRUE(clips::makeNumberedPictures(dir.file("frame_%04d.png"), 1, 5));
    fixtures::writeFile(dir.file("frame_0003.png"), std::string(4000, 'x'));
    {
        auto movie = open(dir.file("frame_0001.png"));
        ASSERT_TRUE(movie);
        EXPECT_EQ(numbers(take(*movie, queue, 5)), (std::vector<int>{1, 2, 4, 5, 1}));
    }
    // A run of which no picture decodes is no movie; the message names the picture opened.
    for (int k = 1; k <= 5; ++k) {
        fixtures::writeFile(dir.file("frame_000" + std::to_string(k) + ".png"), "not a picture");
    }
    std::string error;
    EXPECT_FALSE(Movie::open(dir.file("frame_0004.png"), &error));
    EXPECT_NE(error.find("\u201cframe_0004.png\u201d"), std::string::npos) << error;
}

// How many of this process's open files are in `folder`.
int openIn(const std::string& folder) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;
        const fs::path to = fs::read_symlink(fd.path(), gone);
        n += !gone && to.parent_path() == fs::path(folder);
    }
    return n;
}

TEST_F(ImageSequenceTest, ALongRunIsReadOneFileAtATime) {
    constexpr int kPictures = 400;
    ASSERT_TRUE(clips::makeNumberedPictures(dir.file("p%05d.png"), 0, kPictures));
    auto movie = open(dir.file("p00000.png"), 500);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->sequenceLength(), kPictures);
    // Watched from beside the decoder while the whole run plays.
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread watch([&] {
        while (!done) {
            most = std::max(most.load(), openIn(dir.path()));
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto shown = numbers(take(*movie, queue, kPictures + 1, 30));
    done = true;
    watch.join();
    std::vector<int> expected = run(0, kPictures - 1);
    expected.push_back(0);
    EXPECT_EQ(shown, expected);
    EXPECT_LE(most.load(), 1);
}

// An export decodes the same run once more: every picture once, in order, at the rate told,
// and a movie told its rate is stretched to it without its sound.
TEST_F(ImageSequenceTest, AnExportReadsTheRunAndTheRateAsTheViewDoes) {
    ASSERT_TRUE(clips::makeNumberedPictures(dir.file("frame_%04d.png"), 3, 6));  // 3 to 8
    std::string error;
    std::unique_ptr<ExportDecoder> decoder =
        ExportDecoder::open(dir.file("frame_0005.png"), &error, 50);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->info().frames, 6);
    EXPECT_EQ(decoder->info().rateNum, 50);
    EXPECT_EQ(decoder->info().rateDen, 1);
    decoder->start(1, 4096, nullptr);
    std::vector<int> exported;
    while (PicturePtr p = decoder->next()) {
        exported.push_back(clips::numberInRow(p->data, p->width));
        decoder->recycle(std::move(p));
    }
    EXPECT_EQ(decoder->error(), "");
    decoder->finish();
    EXPECT_EQ(exported, run(3, 8));

    const std::string clip = dir.file("tone.mkv");
    ASSERT_TRUE(
        fixtures::ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine -t 1 "
                         "-c:v ffv1 -c:a flac '" +
                         clip + "'"));
    decoder = ExportDecoder::open(clip, &error, 100);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->info().rateNum, 100);
    EXPECT_EQ(decoder->info().sampleRate, 0);  // no sound
    decoder = ExportDecoder::open(clip, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->info().rateNum, 25);
    EXPECT_GT(decoder->info().sampleRate, 0);
    // The view's movie alike.
    std::unique_ptr<Movie> told = Movie::open(clip, &error, nullptr, 100);
    ASSERT_TRUE(told) << error;
    EXPECT_FALSE(told->hasSound());
    std::unique_ptr<Movie> own = Movie::open(clip, &error);
    ASSERT_TRUE(own) << error;
    EXPECT_TRUE(own->hasSound());
}

TEST_F(ImageSequenceTest, AMovieToldItsRecordedRatePlaysAtIt) {
    const std::string clip = dir.file("camera.mp4");
    ASSERT_TRUE(clips::makeNumberedClip(clip, 10, 5));  // stored at 25 a second
    auto movie = open(clip, 100);
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->isSequence());
    EXPECT_NEAR(movie->frameDuration(), 0.01, 1e-9);
    EXPECT_NEAR(movie->duration(), 0.1, 1e-3);
    const auto shown = take(*movie, queue, 11);
    std::vector<int> expected = run(0, 9);
    expected.push_back(0);
    EXPECT_EQ(numbers(shown), expected);
    for (size_t k = 1; k < shown.size(); ++k) {
        EXPECT_NEAR(shown[k].pts - shown[k - 1].pts, 0.01, 1e-4) << k;
    }

    std::string error;
    for (double bad : {-1.0, 0.001, 1e6}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Movie::open(clip, &error, nullptr, bad));
        EXPECT_NE(error.find("camera.mp4"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace corvinel

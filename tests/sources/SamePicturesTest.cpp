// What the view shows and what an export draws are the same pictures: for the same frame of
// the same file, the movie's delivered picture and the export decoder's have the same size,
// the same turn and the same bytes, each through its own real path (the movie's decoder
// thread into a frame queue, the export's second decode on swscale's threads).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/ExportDecoder.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

// The texture limit both sides are given, as large as the display's and the export's
// contexts are here: the pictures' own bounds are what binds.
constexpr int kTextureLimit = 16384;

// Bytes of the pixels of two pictures that differ, row by row (the rows' padding aside).
long differingBytes(const Picture& a, const Picture& b) {
    long differing = 0;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* p = a.data + static_cast<size_t>(y) * a.stride;
        const uint8_t* q = b.data + static_cast<size_t>(y) * b.stride;
        for (int x = 0; x < a.width * 4; ++x) {
            differing += p[x] != q[x];
        }
    }
    return differing;
}

TEST(SamePictures, TheViewAndTheExportGiveTheSamePixels) {
    fixtures::TempDir dir;
    const struct {
        const char* file;
        const char* make;   // ffmpeg arguments before the output file; empty for the turned clip
        int width, height;  // of the pictures both sides give
        int rotation = 0;
        // Asked for mipmap chains (a long trail): both make the same, the export drawing its
        // older frames as the view does.
        bool mipmaps = false;
    } cases[] = {
        // Untagged and wide: HD by its width alone.
        {"film.mp4",
         "-f lavfi -i testsrc2=size=1280x536:rate=25 -frames:v 3 -c:v libx264 -preset veryfast "
         "-pix_fmt yuv420p",
         1280, 536},
        // Tagged, full range, ten bits.
        {"tagged.mkv",
         "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3 -c:v ffv1 -pix_fmt yuv420p10le "
         "-colorspace bt709 -color_range pc",
         320, 240},
        // A camera's kind of movie: MJPEG in the old full-range format.
        {"camera.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3 -c:v mjpeg", 320,
         240},
        // Beyond a 4K picture's pixels: both scale it down alike.
        {"huge.mkv", "-f lavfi -i testsrc2=size=6000x2000:rate=25 -frames:v 3 -c:v mjpeg", 4988,
         1662},
        // Stored turned, as a phone's portrait clip.
        {"turned.mp4", "", clips::kUprightHeight, clips::kUprightWidth, 90},
        {"chain.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3 -c:v ffv1", 320, 240,
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        if (*c.make) {
            ASSERT_TRUE(fixtures::ffmpeg(std::string(c.make) + " '" + path + "'"));
        } else {
            ASSERT_TRUE(clips::makeTurnedClip(path, 90));
        }

        FrameQueue queue(kTextureLimit);  // outlives the movie
        queue.setMipmaps(c.mipmaps);
        std::string error;
        std::unique_ptr<Movie> movie = Movie::open(path, &error);
        ASSERT_TRUE(movie) << error;
        movie->attach(queue);
        PicturePtr shown;
        ASSERT_TRUE(deadline::waitUntil([&] {
            shown = queue.takePictureForTime(TimeStamp::current());
            return shown != nullptr;
        }));

        std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(path, &error);
        ASSERT_TRUE(decoder) << error;
        decoder->setMipmaps(c.mipmaps);
        decoder->start(1, kTextureLimit, nullptr);
        PicturePtr exported = decoder->next();
        ASSERT_TRUE(exported) << decoder->error();

        EXPECT_EQ(shown->width, c.width);
        EXPECT_EQ(shown->height, c.height);
        EXPECT_EQ(shown->rotation, c.rotation);
        ASSERT_EQ(exported->width, shown->width);
        ASSERT_EQ(exported->height, shown->height);
        EXPECT_EQ(exported->rotation, shown->rotation);
        EXPECT_EQ(exported->opaque, shown->opaque);
        EXPECT_EQ(differingBytes(*shown, *exported), 0);
        if (c.mipmaps) {
            ASSERT_EQ(shown->levels(), 9);  // 320x240 down to 1x1
            ASSERT_EQ(exported->levels(), shown->levels());
            EXPECT_EQ(std::memcmp(shown->level(1), exported->level(1),
                                  Picture::chainBytes(shown->width, shown->height)),
                      0);
        }

        decoder->recycle(std::move(exported));
        decoder->finish();
        queue.recycle(std::move(shown));
    }
}

// The export's trail keeps its stride by the pictures' numbers in the movie, as the view's
// does: every picture, pass after pass, carries the number it shows.
TEST(SamePictures, TheExportNumbersItsPicturesInTheMovieEveryPass) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("numbered.mp4")).toStdString();
    ASSERT_TRUE(clips::makeNumberedClip(path, 12, 5));
    std::string error;
    std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(path, &error);
    ASSERT_TRUE(decoder) << error;
    decoder->start(2, kTextureLimit, nullptr);
    std::vector<int64_t> numbers;
    std::vector<int> shown;
    while (PicturePtr p = decoder->next()) {
        numbers.push_back(p->number);
        shown.push_back(
            clips::numberInRow(p->data + static_cast<size_t>(p->height / 2) * p->stride, p->width));
        decoder->recycle(std::move(p));
    }
    EXPECT_TRUE(decoder->error().empty()) << decoder->error();
    decoder->finish();
    std::vector<int64_t> want;
    std::vector<int> wantShown;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 12; ++i) {
            want.push_back(i);
            wantShown.push_back(i);
        }
    }
    EXPECT_EQ(numbers, want);
    EXPECT_EQ(shown, wantShown);
}

}  // namespace
}  // namespace corvinel

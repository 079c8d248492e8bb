// The pictures a movie keeps for steps back: as many as it is told and no more bytes than its
// budget, the oldest handed-on ones going first, never one still to be handed on; a step back
// is found among them as far back as they reach.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <limits>
#include <vector>

#include "sources/MovieSeek.h"

namespace corvinel {
namespace {

constexpr int kRate = 25;

// A decoded picture of the movie's `number`th place, as the decoder gives it (yuv420p).
AVFrame* decoded(int number) {
    AVFrame* f = av_frame_alloc();
    f->format = 0;  // AV_PIX_FMT_YUV420P
    f->width = 64;
    f->height = 48;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    f->pts = f->best_effort_timestamp = number;
    return f;
}

size_t bytesOf(const AVFrame* f) {
    size_t bytes = 0;
    for (const AVBufferRef* b : f->buf) {
        bytes += b ? b->size : 0;
    }
    return bytes;
}

// The place in the movie of the kept picture i.
int64_t numberAt(const RecentFrames& recent, size_t i) {
    return recent[i]->pts;
}

TEST(RecentFrames, KeepsWhatItIsToldAndStepsBackAsFarAsThatReaches) {
    AVFrame* probe = decoded(0);
    ASSERT_TRUE(probe);
    const size_t each = bytesOf(probe);
    av_frame_free(&probe);
    constexpr size_t kAny = std::numeric_limits<size_t>::max();
    struct Case {
        size_t budgetFrames;  // the byte budget, in pictures
        size_t mostKept;
        size_t kept;  // of 40 pushed
    };
    const Case cases[] = {
        {kAny, 10, 10},   // the count alone
        {6, kAny, 6},     // the bytes alone
        {8, 5, 5},        // the count, within the bytes
        {5, 8, 5},        // the bytes, within the count
        {kAny, 1, 1},     // at least the newest
        {0, kAny, 1},     // whatever the budget
        {kAny, 100, 40},  // no more than there are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.budgetFrames << " pictures' bytes, " << c.mostKept
                                        << " pictures at most");
        RecentFrames recent(c.budgetFrames == kAny ? kAny : c.budgetFrames * each);
        recent.setTiming(1.0 / kRate, 1.0 / kRate);
        recent.setMostKept(c.mostKept);
        for (int n = 0; n < 40; ++n) {
            AVFrame* f = decoded(n);
            ASSERT_TRUE(f);
            recent.push(f);
            av_frame_free(&f);  // the push took a reference of its own
        }
        ASSERT_EQ(recent.size(), c.kept);
        EXPECT_EQ(recent.cursor, c.kept);
        // The newest, and the unbroken stretch before it.
        for (size_t i = 0; i < recent.size(); ++i) {
            EXPECT_EQ(numberAt(recent, i), static_cast<int64_t>(40 - c.kept + i));
        }
        // Back from the newest by k pictures, a trail of one: found while k pictures lie
        // before it.
        for (int k = 1; k <= 40; ++k) {
            size_t first = 0, target = 0;
            const bool found = recent.find(0, {39.0 / kRate, k}, 0, &first, &target);
            EXPECT_EQ(found, static_cast<size_t>(k) < c.kept) << k << " back";
            if (found) {
                EXPECT_EQ(numberAt(recent, target), 39 - k);
            }
        }
    }
}

// What a seek decoded past its target comes next in playback: the limits let go only of
// what was handed on before it.
TEST(RecentFrames, PicturesStillToComeStayWhateverTheLimits) {
    RecentFrames recent(0);
    recent.setTiming(1.0 / kRate, 1.0 / kRate);
    recent.setMostKept(3);
    std::vector<AVFrame*> frames;
    for (int n = 0; n < 20; ++n) {
        frames.push_back(decoded(n));
        ASSERT_TRUE(frames.back());
    }
    recent.replace(frames, 7);  // the target is picture 7, handed on with it
    EXPECT_TRUE(frames.empty());
    // No bytes to spare: all that comes after the target stays, nothing before.
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(numberAt(recent, 0), 8);
    EXPECT_EQ(recent.cursor, 0u);
    // With room for three handed on, the two before the target stay too.
    RecentFrames roomy(std::numeric_limits<size_t>::max());
    roomy.setTiming(1.0 / kRate, 1.0 / kRate);
    roomy.setMostKept(3);
    for (int n = 0; n < 20; ++n) {
        frames.push_back(decoded(n));
    }
    roomy.replace(frames, 7);
    ASSERT_EQ(roomy.size(), 15u);
    EXPECT_EQ(numberAt(roomy, 0), 5);
    EXPECT_EQ(numberAt(roomy, roomy.cursor - 1), 7);
}

}  // namespace
}  // namespace corvinel

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FrameQueue.h"
#include "platform/TextureContext.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

constexpr uint64_t kSecond = 1000000000ull;

PicturePtr picture(FrameProducer& p, double pts, int64_t sequence, int w = 8, int h = 8) {
    PicturePtr pic = p.acquire(w, h);
    pic->pts = pts;
    pic->sequence = sequence;
    return pic;
}

TEST(FrameQueue, ClockedPicturesFallDueAtTheirPresentationTime) {
    FrameQueue context(4096);
    auto producer = context.attach(FrameProducer::Timing::Clocked, 8);
    const uint64_t before = HostClock::now();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(producer->deliver(picture(*producer, 10.0 + i * 0.5, i)));
    }
    const uint64_t after = HostClock::now();
    // The first picture anchors the clock: due at once; the next half a second later.
    EXPECT_TRUE(context.isNewImageAvailable(TimeStamp::at(after)));
    auto first = context.takePictureForTime(TimeStamp::at(after));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sequence, 0);
    EXPECT_FALSE(context.isNewImageAvailable(TimeStamp::at(before + kSecond / 2 - 1000)));
    EXPECT_FALSE(context.takePictureForTime(TimeStamp::at(before + kSecond / 2 - 1000)));
    // At +1 s pictures 1 and 2 are due: the newest wins, the older is dropped.
    auto third = context.takePictureForTime(TimeStamp::at(after + kSecond));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->sequence, 2);
    EXPECT_EQ(producer->queued(), 2);
}

TEST(FrameQueue, ARefreshShowsThePictureWhoseDueTimeIsNearestIt) {
    FrameQueue context(4096);
    auto producer = context.attach(FrameProducer::Timing::Clocked, 8);
    const uint64_t before = HostClock::now();
    ASSERT_TRUE(producer->deliver(picture(*producer, 0.0, 0)));
    ASSERT_TRUE(producer->deliver(picture(*producer, 5.0, 1)));
    ASSERT_TRUE(context.takePictureForTime(TimeStamp::at(HostClock::now())));
    const uint64_t after = HostClock::now();
    // Picture 1 is due 5 s after the anchor, which lies between before and after; the refresh
    // period is long enough that those two lie well within half of it.
    const uint64_t period = kSecond;
    // A refresh more than half a period ahead of it is too early ...
    EXPECT_FALSE(
        context.isNewImageAvailable(TimeStamp::refresh(before + 5 * kSecond - period, period)));
    EXPECT_FALSE(
        context.takePictureForTime(TimeStamp::refresh(before + 5 * kSecond - period, period)));
    // ... the one nearest it, still ahead, shows it; a bare stamp at that time would not.
    const TimeStamp nearest = TimeStamp::refresh(after + 5 * kSecond - period / 2 + 1000, period);
    EXPECT_FALSE(context.isNewImageAvailable(TimeStamp::at(nearest.hostTime)));
    EXPECT_TRUE(context.isNewImageAvailable(nearest));
    auto shown = context.takePictureForTime(nearest);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sequence, 1);
}

TEST(FrameQueue, PausedClockHoldsAndResumeGoesOnFromThePausedFrame) {
    FrameQueue context(4096);
    auto producer = context.attach(FrameProducer::Timing::Clocked, 8);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(producer->deliver(picture(*producer, i * 0.04, i)));
    }
    ASSERT_TRUE(context.takePictureForTime(TimeStamp::current()));
    producer->setRate(0);
    EXPECT_FALSE(context.isNewImageAvailable(TimeStamp::at(HostClock::now() + 3600 * kSecond)));
    producer->setRate(1);
    const uint64_t resumed = HostClock::now();
    // One frame period after resuming, the next frame is due, not all of them.
    auto next = context.takePictureForTime(TimeStamp::at(resumed + kSecond / 25));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->sequence, 1);
}

TEST(FrameQueue, AtOnceKeepsOnlyTheNewestPicture) {
    FrameQueue context(4096);
    auto producer = context.attach(FrameProducer::Timing::AtOnce);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(producer->deliver(picture(*producer, 0, i)));
    }
    EXPECT_EQ(producer->queued(), 1);
    auto pic = context.takePictureForTime(TimeStamp::at(0));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->sequence, 2);
    EXPECT_FALSE(context.isNewImageAvailable(TimeStamp::current()));
}

// Above stride 1 the pictures on it are never passed over, clocked or at once: the display
// takes each of them in turn, then the newest of those due after it. The queue tells which it
// passed over (an at-once producer's older pictures are replaced before they are due).
TEST(FrameQueue, PicturesOnTheStrideAreNeverPassedOver) {
    struct Case {
        const char* name;
        FrameProducer::Timing timing;
        int stride;
        std::vector<int64_t> taken;
        std::vector<int64_t> passedOver;
    } cases[] = {
        {"clocked, every picture",
         FrameProducer::Timing::Clocked,
         1,
         {11},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"clocked, every 5th",
         FrameProducer::Timing::Clocked,
         5,
         {0, 4, 5, 9, 10, 11},
         {1, 2, 3, 6, 7, 8}},
        {"at once, every picture", FrameProducer::Timing::AtOnce, 1, {11}, {}},
        // A few of them only, the newest, beside the newest picture.
        {"at once, every 2nd", FrameProducer::Timing::AtOnce, 2, {6, 8, 10, 11}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameQueue context(4096);
        auto producer = context.attach(c.timing, 16);
        producer->setStride(c.stride);
        for (int i = 0; i < 12; ++i) {
            PicturePtr p = picture(*producer, i / 240.0, i);
            p->number = i;
            ASSERT_TRUE(producer->deliver(std::move(p)));
        }
        // All of them are due by now.
        const TimeStamp late = TimeStamp::at(HostClock::now() + kSecond);
        std::vector<int64_t> taken;
        while (PicturePtr p = context.takePictureForTime(late)) {
            taken.push_back(p->sequence);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(context.passedOver(), c.passedOver);
    }
}

TEST(FrameQueue, DetachWakesAWaitingProducerAndDropsItsPictures) {
    FrameQueue context(4096);
    auto producer = context.attach(FrameProducer::Timing::Clocked, 2);
    ASSERT_TRUE(producer->deliver(picture(*producer, 0, 0)));
    ASSERT_TRUE(producer->deliver(picture(*producer, 100, 1)));
    std::atomic<int> result{-1};
    std::thread blocked([&] { result = producer->deliver(picture(*producer, 200, 2)) ? 1 : 0; });
    // The queue is full: it waits.
    EXPECT_TRUE(deadline::waitUntil([&] { return context.waitingDeliveries() == 1; }));
    EXPECT_EQ(result.load(), -1);
    producer->detach();
    deadline::finishWithin("the delivery woken by detach", [&] { blocked.join(); });
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(context.waitingDeliveries(), 0);
    EXPECT_EQ(producer->queued(), 0);
    EXPECT_FALSE(context.isNewImageAvailable(TimeStamp::at(~uint64_t(0) - 1)));
}

TEST(FrameQueue, AbortReleasesEveryProducerNowAndLater) {
    FrameQueue queue(4096);
    auto clocked = queue.attach(FrameProducer::Timing::Clocked, 1);
    ASSERT_TRUE(clocked->deliver(picture(*clocked, 0, 0)));
    // The queue is full: this delivery waits until something frees it.
    auto waiting =
        std::async(std::launch::async, [&] { return clocked->deliver(picture(*clocked, 1, 1)); });
    queue.abort();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(clocked->queued(), 0);
    auto later = queue.attach(FrameProducer::Timing::AtOnce);
    EXPECT_FALSE(later->deliver(picture(*later, 0, 2)));
    EXPECT_FALSE(queue.isNewImageAvailable(TimeStamp::at(~uint64_t(0) - 1)));
}

// Buffers go round between sources: a picture must not come out turned, or marked opaque,
// because its buffer last held a portrait movie's or an opaque source's.
TEST(FrameQueue, ARecycledBufferComesBackUprightAndUnmarked) {
    FrameQueue context(4096);
    auto movie = context.attach(FrameProducer::Timing::AtOnce);
    PicturePtr turned = picture(*movie, 0, 0);
    turned->rotation = 90;
    turned->opaque = true;
    const uint8_t* buffer = turned->data;
    ASSERT_TRUE(movie->deliver(std::move(turned)));
    context.recycle(context.takePictureForTime(TimeStamp::current()));
    movie.reset();

    auto live = context.attach(FrameProducer::Timing::AtOnce);
    PicturePtr next = live->acquire(8, 8);
    ASSERT_EQ(next->data, buffer);  // the same buffer, reused
    EXPECT_EQ(next->rotation, 0);
    EXPECT_FALSE(next->opaque);
}

// However large the texture limit, the queue tells producers at most 8192 as the side a
// picture may have (the sources' pictureSizeFor bounds the pictures by it).
TEST(FrameQueue, TheSideItTellsIsBound) {
    for (const int limit : {16384, 2048}) {
        SCOPED_TRACE(limit);
        FrameQueue queue(limit);
        EXPECT_EQ(queue.maxPictureSize(), std::min(limit, FrameQueue::kPictureSideBound));
        EXPECT_EQ(queue.attach(FrameProducer::Timing::Clocked)->maxPictureSize(),
                  queue.maxPictureSize());
    }
    FrameQueue queue(2048);
    queue.setMaxPictureSize(32768);
    EXPECT_EQ(queue.maxPictureSize(), FrameQueue::kPictureSideBound);
}

// The queue knows every byte its pictures take, wherever they are, and what the source says
// its decoder holds; spares of a size no longer asked for are let go, and large pictures are
// queued fewer at a time.
TEST(FrameQueue, CountsEveryPictureAndLetsSparesOfAnotherSizeGo) {
    FrameQueue queue(8192);
    auto producer = queue.attach(FrameProducer::Timing::Clocked, 3);
    EXPECT_EQ(queue.heldBytes(), 0u);
    producer->setSourceBytes(1000);
    PicturePtr a = producer->acquire(100, 10);
    PicturePtr b = producer->acquire(100, 10);
    const size_t each = a->bytes();
    EXPECT_EQ(queue.heldBytes(), 1000 + 2 * each);
    queue.recycle(std::move(a));  // a spare: still held
    EXPECT_EQ(queue.spareBytes(), each);
    EXPECT_EQ(queue.heldBytes(), 1000 + 2 * each);
    b.reset();
    EXPECT_EQ(queue.heldBytes(), 1000 + each);

    // The size changes: the spare of the old size goes.
    PicturePtr c = producer->acquire(50, 10);
    EXPECT_EQ(queue.spareBytes(), 0u);
    EXPECT_EQ(queue.heldBytes(), 1000 + c->bytes());
    c.reset();
    producer.reset();  // its source's bytes go with it
    EXPECT_EQ(queue.heldBytes(), 0u);

    // Spares stay within their bytes, one kept whatever its size.
    auto large = queue.attach(FrameProducer::Timing::Clocked, 3);
    std::vector<PicturePtr> big;
    for (int i = 0; i < 3; ++i) {
        big.push_back(large->acquire(4096, 4096));  // 64 MB each
    }
    for (PicturePtr& p : big) {
        queue.recycle(std::move(p));
    }
    EXPECT_EQ(queue.spareBytes(), 2 * Picture::strideFor(4096) * 4096);
    EXPECT_EQ(large->capacityFor(4096, 4096), 2);
    EXPECT_EQ(large->capacityFor(8192, 8192), 1);
    EXPECT_EQ(large->capacityFor(640, 480), 3);
}

// A source that says its rate queues no more than half a second of its pictures ahead, and
// has spares kept for a tenth of a second of them, at the speed it plays at; the counts and
// the bytes hold beside.
TEST(FrameQueue, ASourceThatSaysItsRateIsHeldByTimeToo) {
    struct Case {
        double perSecond;
        double speed;
        int capacity;
        size_t spares;
    };
    const Case cases[] = {
        {0, 1, 6, 8},    // not said: the count alone
        {30, 1, 6, 3},   // a movie at 30: fifteen ahead would do, three spares
        {4, 1, 2, 1},    // a slide show: two ahead, one spare
        {1, 1, 1, 1},    // never fewer than one
        {4, 4, 6, 2},    // at 4x, its pictures come four times as often
        {4, 0, 2, 1},    // paused, as at speed 1
        {240, 1, 6, 8},  // a fast camera's: the count again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perSecond << " a second at " << c.speed << "x");
        FrameQueue queue(4096);
        auto producer = queue.attach(FrameProducer::Timing::Clocked, 6);
        producer->setPictureRate(c.perSecond);
        producer->setRate(c.speed);
        EXPECT_EQ(producer->capacityFor(64, 48), c.capacity);
        std::vector<PicturePtr> out;
        for (int i = 0; i < 10; ++i) {
            out.push_back(producer->acquire(64, 48));
        }
        const size_t each = out.front()->bytes();
        for (PicturePtr& p : out) {
            queue.recycle(std::move(p));
        }
        EXPECT_EQ(queue.spareBytes(), c.spares * each);
    }
}

// Each level of the chain is the rounded mean of the 2x2 above it, channel by channel (of
// the row or column alone where a side is 1, an odd last row or column left out), down to 1x1.
TEST(Picture, MipmapChainHalvesEachLevelFromTheOneAboveDownToOnePixel) {
    struct Case {
        int w, h, levels;
    };
    const Case cases[] = {{16, 12, 5}, {5, 3, 3}, {1, 4, 3}, {7, 1, 3}, {1, 1, 1}};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Picture pic(c.w, c.h, true);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w * 4; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Extremes often, where a carry between the channels would show.
                const uint32_t r = seed >> 24;
                pic.data[y * pic.stride + x] = static_cast<uint8_t>(r < 64 ? 255 : r < 128 ? 0 : r);
            }
        }
        EXPECT_EQ(pic.levels(), 1);
        pic.makeChain();
        ASSERT_EQ(pic.levels(), c.levels);
        EXPECT_EQ(Picture::chainLevels(c.w, c.h), c.levels);
        size_t below = 0;
        for (int k = 1; k < c.levels; ++k) {
            below += size_t(Picture::levelSide(c.w, k)) * Picture::levelSide(c.h, k) * 4;
        }
        EXPECT_EQ(Picture::chainBytes(c.w, c.h), below);
        EXPECT_EQ(pic.bytes(), Picture::strideFor(c.w) * c.h + below);
        const uint8_t* above = pic.data;
        size_t aboveStride = pic.stride;
        for (int k = 1; k < c.levels; ++k) {
            const int aw = Picture::levelSide(c.w, k - 1), ah = Picture::levelSide(c.h, k - 1);
            const int w = Picture::levelSide(c.w, k), h = Picture::levelSide(c.h, k);
            const uint8_t* level = pic.level(k);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int x1 = std::min(2 * x + 1, aw - 1), y1 = std::min(2 * y + 1, ah - 1);
                    for (int ch = 0; ch < 4; ++ch) {
                        auto at = [&](int ax, int ay) {
                            return above[ay * aboveStride + ax * 4 + ch];
                        };
                        const int mean =
                            (at(2 * x, 2 * y) + at(x1, 2 * y) + at(2 * x, y1) + at(x1, y1) + 2) / 4;
                        ASSERT_EQ(level[(y * w + x) * 4 + ch], mean)
                            << "level " << k << " at " << x << "," << y << " channel " << ch;
                    }
                }
            }
            above = level;
            aboveStride = size_t(w) * 4;
        }
    }
}

// A picture with room for its chain counts it everywhere the queue counts bytes: held,
// spare, and what may be queued ahead. A spare without the room is not given out for one
// with it, and a recycled buffer comes back without a chain made.
TEST(FrameQueue, PicturesWithTheirChainsAreCountedWithThem) {
    FrameQueue queue(8192);
    auto producer = queue.attach(FrameProducer::Timing::Clocked, 3);
    EXPECT_FALSE(producer->mipmaps());
    queue.setMipmaps(true);
    EXPECT_TRUE(producer->mipmaps());
    PicturePtr plain = producer->acquire(100, 10);
    EXPECT_FALSE(plain->chainRoom());
    EXPECT_EQ(plain->bytes(), Picture::strideFor(100) * 10);
    PicturePtr chained = producer->acquire(100, 10, true);
    ASSERT_TRUE(chained->chainRoom());
    EXPECT_EQ(chained->bytes(), Picture::strideFor(100) * 10 + Picture::chainBytes(100, 10));
    EXPECT_EQ(queue.heldBytes(), plain->bytes() + chained->bytes());
    chained->makeChain();
    EXPECT_EQ(chained->levels(), 7);  // 100 wide down to 1
    queue.recycle(std::move(plain));
    PicturePtr again = producer->acquire(100, 10, true);  // not the spare without room
    EXPECT_EQ(queue.spareBytes(), 0u);
    queue.recycle(std::move(chained));
    EXPECT_EQ(queue.spareBytes(), again->bytes());
    PicturePtr reused = producer->acquire(100, 10, true);
    EXPECT_EQ(queue.spareBytes(), 0u);
    EXPECT_EQ(reused->levels(), 1);
    EXPECT_EQ(producer->acquire(1, 1, true)->bytes(), 64u);  // nothing below a single pixel

    // 4096x4096: 64 MB alone, 85 MB with the chain; 128 MB may be queued ahead.
    EXPECT_EQ(producer->capacityFor(4096, 4096), 2);
    EXPECT_EQ(producer->capacityFor(4096, 4096, true), 1);
}

TEST(TextureContext, CopyWithoutGLFailsAndDropsThePicture) {
    FrameQueue queue(4096);
    TextureContext context(queue, 4096);
    auto producer = queue.attach(FrameProducer::Timing::AtOnce);
    ASSERT_TRUE(producer->deliver(picture(*producer, 0, 7)));
    FrameTextureRef texture;
    EXPECT_NE(context.copyImageForTime(TimeStamp::current(), &texture), 0);
    EXPECT_FALSE(texture);
    EXPECT_EQ(context.copyImageForTime(TimeStamp::current(), &texture), 0);  // nothing due
    EXPECT_FALSE(texture);
}

TEST(Picture, RowsAreAligned) {
    for (int w : {1, 3, 15, 16, 17, 640, 1921}) {
        Picture p(w, 2);
        EXPECT_GE(p.stride, w * 4);
        EXPECT_EQ(p.stride % 64, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.data) % 64, 0u);
    }
}

}  // namespace
}  // namespace corvinel

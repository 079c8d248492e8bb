// The delay line's rules: what it lets go and when that means the delay does not fit, which
// picture a delay puts in front, and where a trail made again starts decoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/DelayLine.h"
#include "core/LiveDelay.h"

namespace corvinel {
namespace {

constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kFrame = kSecond / 10;  // ten pictures a second

// Pictures numbered as they come, each 100 bytes, one every tenth of a second from t = 1 s;
// `keys` says which are key frames (all when empty).
struct Camera {
    DelayLine<int> line;
    std::vector<int> gone;
    int count = 0;

    Camera(uint64_t keep, size_t budget) : line(keep, budget) {}
    uint64_t timeOf(int n) const { return kSecond + static_cast<uint64_t>(n) * kFrame; }
    void deliver(int n, const std::vector<bool>& keys = {}) {
        for (int i = 0; i < n; ++i, ++count) {
            const bool key = keys.empty() || keys[static_cast<size_t>(count) % keys.size()];
            for (int g : line.push(count, timeOf(count), 100, key, timeOf(count))) {
                gone.push_back(g);
            }
        }
    }
};

TEST(DelayLine, TheBudgetLetsTheOldestGoAndOverrunsOnlyForPicturesNotShown) {
    Camera c(100 * kSecond, 1000);  // ten pictures
    c.deliver(10);
    EXPECT_TRUE(c.gone.empty());
    EXPECT_EQ(c.line.bytes(), 1000u);

    // Five shown: the next five pictures push those out, and that is no overrun.
    c.line.setNext(5);
    c.deliver(5);
    EXPECT_EQ(c.gone, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(c.line.overran());
    EXPECT_EQ(c.line.firstNumber(), 5);

    // One more lets go of picture 5, which was never shown: the delay does not fit.
    c.deliver(1);
    EXPECT_EQ(c.gone.back(), 5);
    EXPECT_TRUE(c.line.overran());
    EXPECT_EQ(c.line.next(), 6);  // the next to show is the oldest left
    c.line.clearOverrun();
    EXPECT_FALSE(c.line.overran());

    // A picture heavier than the budget stays, alone.
    c.line.push(99, c.timeOf(16), 5000, true, c.timeOf(16));
    EXPECT_EQ(c.line.endNumber() - c.line.firstNumber(), 1);
    EXPECT_EQ(c.line.bytes(), 5000u);
}

TEST(DelayLine, AgeLetsGoOnlyOfPicturesShownBehindTheFront) {
    Camera c(kSecond, 1 << 20);  // kept one second after capture
    c.deliver(30);               // three seconds, none shown
    EXPECT_TRUE(c.gone.empty()) << "pictures not shown yet go only for the budget";

    c.line.setNext(25);  // 24 is in front
    c.deliver(1);
    // Everything older than a second goes, except the picture in front.
    ASSERT_FALSE(c.gone.empty());
    EXPECT_EQ(c.line.firstNumber(), 20);  // captured a second before, to the tick
    EXPECT_FALSE(c.line.overran());
}

TEST(DelayLine, TheFrontForADelayIsTheNewestCapturedThatLongAgo) {
    Camera c(100 * kSecond, 1 << 20);
    c.deliver(50);
    const uint64_t now = c.timeOf(49);
    struct Case {
        uint64_t delay;
        int64_t front;
    } cases[] = {
        {0, 49},
        {kSecond, 39},
        {kSecond + kFrame / 2, 38},  // between two pictures: the older
        {49 * kFrame, 0},
        {50 * kFrame, DelayLine<int>::kNone},  // before anything held
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.line.newestBefore(now, k.delay), k.front) << k.delay;
    }
}

TEST(DelayLine, ARebuildStartsAtTheKeyFrameBeforeTheTrail) {
    // A key frame every fifth picture: 0, 5, 10, ...
    Camera c(100 * kSecond, 1 << 20);
    c.deliver(30, {true, false, false, false, false});
    struct Case {
        int64_t front;
        uint32_t length;
        int64_t start;
    } cases[] = {
        {20, 1, 20},   // a key frame alone
        {23, 1, 20},   // the key frame before it
        {23, 6, 15},   // the trail's oldest is 18: the key before that
        {23, 0, 20},   // no trail is a trail of one
        {29, 100, 0},  // a trail longer than what is held: from the first
        {30, 1, DelayLine<int>::kNone},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.line.rebuildStart(k.front, k.length), k.start)
            << k.front << " length " << k.length;
    }

    // Held from a picture that is no key frame: the first key frame after it, or none.
    Camera late(100 * kSecond, 1 << 20);
    late.deliver(3, {false});
    late.deliver(1, {true});
    late.deliver(2, {false});
    EXPECT_EQ(late.line.rebuildStart(5, 10), 3);
    EXPECT_EQ(late.line.rebuildStart(2, 10), DelayLine<int>::kNone);
}

TEST(DelayLine, ClearingHandsBackEverythingAndStartsAfterIt) {
    Camera c(100 * kSecond, 1 << 20);
    c.deliver(4);
    c.line.setNext(2);
    EXPECT_EQ(c.line.clear(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(c.line.empty());
    EXPECT_EQ(c.line.bytes(), 0u);
    EXPECT_EQ(c.line.next(), c.line.endNumber());
    EXPECT_EQ(c.line.heldTicks(c.timeOf(9)), 0u);
}

TEST(LiveDelay, TheNextDelayCyclesThroughThoseOffered) {
    struct Case {
        double from, to;
    } cases[] = {{0, 1}, {1, 2}, {3, 5}, {20, 30}, {30, 0}, {4, 5}, {99, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(nextDelay(c.from), c.to) << c.from;
    }
}

TEST(LiveDelay, ThePanelTellsTheTimeOfThePictureAndItsDelay) {
    struct Case {
        double timeOfDay, asked, shown;
        std::string text;
    } cases[] = {
        {14 * 3600 + 3 * 60 + 12.409, 5, 5, "14:03:12.40, 5 s late"},
        {0, 1, 1, "00:00:00.00, 1 s late"},
        {-1, 2, 2, "23:59:59.00, 2 s late"},  // just before midnight, seen after it
        {3600, 30, 12.3, "01:00:00.00, 12.3 s late (30 s asked for)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDelayPosition(c.timeOfDay, c.asked, c.shown), c.text);
    }
}

}  // namespace
}  // namespace corvinel

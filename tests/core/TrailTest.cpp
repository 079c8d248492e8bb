/*
 * Checks the arithmetic around a trail of frames and the trail container itself, using small fake
 * frames in place of pictures. Frames are pushed oldest first and read back newest first, and a
 * push is what trims the trail to the length, the stride and the byte budget. The tests compare
 * the surviving ids, and mostly also the trail's own byte count, which has to follow whatever was
 * dropped.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Trail.h"

namespace corvinel {
namespace {

TEST(Trail, LengthStepsClampToOne) {
    struct Case {
        uint32_t from;
        // Signed, while the length is not: 3 with a step of -5 has to end at 1, not wrap round to
        // a huge unsigned length.
        int32_t step;
        uint32_t to;
    } cases[] = {{1, 5, 6}, {16, -5, 11}, {6, -5, 1}, {1, -5, 1}, {3, -5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(changedLength(c.from, c.step), c.to) << c.from << " " << c.step;
    }
}

TEST(Trail, AspectIsSquareWithoutASize) {
    EXPECT_FLOAT_EQ(frameAspect(640, 480), 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(frameAspect(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(frameAspect(640, 0), 1.0f);
    EXPECT_FLOAT_EQ(frameAspect(0, 480), 1.0f);
}

TEST(Trail, FartherFramesSortFirst) {
    // A larger depth is farther away. The nearer frame compares as greater (1), so an ascending
    // sort puts the far one first.
    SortedFrame near{nullptr, 0, 0.2}, far{nullptr, 1, 0.9};
    EXPECT_EQ(CompareFrameDepths(near, far), 1);
    EXPECT_EQ(CompareFrameDepths(far, near), -1);
    EXPECT_EQ(CompareFrameDepths(far, far), 0);
}

// A frame of a given size, as the trail holds it.
struct FakeFrame {
    int id;
    size_t size;
    size_t bytes() const { return size; }
    // Follows the id unless a third initializer is given, so frames pushed in order are numbered
    // from 0.
    int64_t number = id;
};

TEST(Trail, KeepsTheNewestFramesWithinTheLengthAndTheBudget) {
    struct Case {
        const char* name;
        uint32_t length;
        size_t budget;
        std::vector<size_t> sizes;  // pushed in order; ids count from 0
        std::vector<int> kept;      // newest first
    } cases[] = {
        {"under the length", 5, 1000, {10, 10, 10}, {2, 1, 0}},
        {"at the length", 3, 1000, {10, 10, 10, 10, 10}, {4, 3, 2}},
        {"length one replaces", 1, 1000, {10, 10}, {1}},
        {"length zero is one", 0, 1000, {10, 10}, {1}},
        {"budget before length", 10, 30, {10, 10, 10, 10, 10}, {4, 3, 2}},
        {"exactly the budget", 10, 20, {10, 10}, {1, 0}},
        {"a bigger frame pushes out more", 10, 40, {10, 10, 10, 30}, {3, 2}},
        {"the newest stays over the budget", 10, 5, {10, 50}, {1}},
    };
    // The newest frame survives even when it alone exceeds the budget; older ones must fit beside
    // it. With a budget of 40 and sizes 10, 10, 10, 30, the last push leaves 30 + 10 and drops ids
    // 0 and 1.
    for (const auto& c : cases) {
        FrameTrail<std::shared_ptr<FakeFrame>> trail(c.budget);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            trail.push(std::make_shared<FakeFrame>(FakeFrame{static_cast<int>(i), c.sizes[i]}),
                       c.length);
        }
        std::vector<int> kept;
        size_t bytes = 0;
        for (const auto& f : trail) {
            kept.push_back(f->id);
            bytes += f->size;
        }
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(trail.bytes(), bytes) << c.name;
    }
}

// Above stride 1 the newest frame stays behind the next one only when its number is on the
// stride; the frames behind are never more than the length, nor beyond the budget.
TEST(Trail, AStrideKeepsTheMultiplesBehindTheNewest) {
    struct Case {
        const char* name;
        int stride;
        uint32_t length;
        size_t budget;
        int pushed;             // frames 0 .. pushed - 1, numbered as their ids
        std::vector<int> kept;  // newest first
    } cases[] = {
        {"every frame at stride one", 1, 4, 1000, 10, {9, 8, 7, 6}},
        {"the newest in front, multiples behind", 3, 4, 1000, 11, {10, 9, 6, 3}},
        {"the newest on the stride", 5, 3, 1000, 11, {10, 5, 0}},
        {"fewer than the length so far", 10, 5, 1000, 25, {24, 20, 10, 0}},
        {"the budget before the length", 2, 10, 30, 9, {8, 6, 4}},
        {"length one is the newest alone", 10, 1, 1000, 21, {20}},
    };
    // At stride 3 and length 4, pushing 10 leaves 9 behind it because 9 is a multiple, while 8
    // went when 9 arrived. That makes 10, 9, 6, 3, and 0 falls off the end by length.
    for (const auto& c : cases) {
        FrameTrail<std::shared_ptr<FakeFrame>> trail(c.budget);
        for (int i = 0; i < c.pushed; ++i) {
            trail.push(std::make_shared<FakeFrame>(FakeFrame{i, 10}), c.length, c.stride);
        }
        std::vector<int> kept;
        for (const auto& f : trail) {
            kept.push_back(f->id);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(trail.bytes(), kept.size() * 10) << c.name;
    }
}

// A new stride keeps the newest and what lies on it; a frame with no number goes.
TEST(Trail, ANewStrideKeepsWhatLiesOnIt) {
    FrameTrail<std::shared_ptr<FakeFrame>> trail(1000);
    for (int i = 0; i < 8; ++i) {
        trail.push(std::make_shared<FakeFrame>(FakeFrame{i, 10}), 8);
    }
    trail.push(std::make_shared<FakeFrame>(FakeFrame{8, 10, -1}), 8);
    trail.push(std::make_shared<FakeFrame>(FakeFrame{9, 10}), 8);
    // The length of 8 has already dropped 0 and 1, so the trail holds ids 9 down to 2. Of these 9,
    // 6 and 3 stay, 10 bytes each.
    trail.keepStride(3);
    std::vector<int> kept;
    for (const auto& f : trail) {
        kept.push_back(f->id);
    }
    EXPECT_EQ(kept, (std::vector<int>{9, 6, 3}));
    EXPECT_EQ(trail.bytes(), 30u);
}

TEST(Trail, AShorterLengthOrBudgetWaitsForTheNextFrame) {
    FrameTrail<std::shared_ptr<FakeFrame>> trail(1000);
    for (int i = 0; i < 6; ++i) {
        trail.push(std::make_shared<FakeFrame>(FakeFrame{i, 10}), 6);
    }
    // The trail holds 60 bytes here, and lowering the budget drops nothing by itself.
    trail.setBudget(25);
    EXPECT_EQ(trail.size(), 6u);
    // Two frames take 20 of the 25 bytes, so the length is the limit that decides here.
    trail.push(std::make_shared<FakeFrame>(FakeFrame{6, 10}), 2);
    // Stops the test on a wrong size, since the lines below index into the trail.
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail[0]->id, 6);
    EXPECT_EQ(trail[1]->id, 5);
    trail.clear();
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(trail.bytes(), 0u);
}

}  // namespace
}  // namespace corvinel

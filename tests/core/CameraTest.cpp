/*
 * Exercises a Camera's pose as a function of time: at rest, after pans and rotations, during a
 * glide and through an archive. Most queries pass an explicit TimeStamp, so the expected pose is
 * plain arithmetic; where the host clock has to be read, the tests bracket it or leave a
 * tolerance. Glide supplies a camera already moving between two poses, and the start time it
 * records is the origin from which the animation tests count their offsets.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "core/Camera.h"
#include "support/Pose.h"

namespace corvinel {
namespace {

constexpr uint64_t kSecond = 1000000000ull;

TEST(Camera, DefaultIsAtRestAtTheDefaultPoseAtEveryTime) {
    Camera c;
    // Both ends of the unsigned range are asked for, so a resting camera must not look animated
    // however far the time lies from its start and end times.
    for (uint64_t t : {uint64_t(0), uint64_t(1), kSecond, ~uint64_t(0)}) {
        EXPECT_FALSE(c.isAnimatedForTime(TimeStamp::at(t)));
        expectPose(c.orientationForTime(TimeStamp::at(t)), {0, 0, -3.73, 0, 0});
    }
}

TEST(Camera, PanClampsNearAndNotFar) {
    // Worked from the default z of -3.73: +10 would give 6.27 and is held at -1.5, +2.23 lands
    // exactly on that limit, +2.0 stops short of it at -1.73, and -10 goes through whole to
    // -13.73.
    struct Case {
        double dz;
        double z;
    } cases[] = {{+10, -1.5}, {-10, -13.73}, {+2.23, -1.5}, {+2.0, -1.73}};
    for (const auto& c : cases) {
        Camera cam;
        cam.panX(0.5, -0.25, c.dz, TimeStamp::at(10));
        const Orientation o = cam.orientationForTime(TimeStamp::at(10));
        EXPECT_NEAR(o.z, c.z, 1e-9) << "dz " << c.dz;
        EXPECT_NEAR(o.x, 0.5, 1e-12);
        EXPECT_NEAR(o.y, -0.25, 1e-12);
        EXPECT_FALSE(cam.isAnimatedForTime(TimeStamp::at(10)));
    }
}

TEST(Camera, RotateHasNoLimits) {
    Camera cam;
    // Turns made at one and the same time stamp still add up. The sums go past a full circle and
    // past the poles, so wrapping or clamping of either angle would show.
    for (int i = 0; i < 10; ++i) {
        cam.rotateX(100, -50, TimeStamp::at(5));
    }
    const Orientation o = cam.orientationForTime(TimeStamp::at(5));
    EXPECT_DOUBLE_EQ(o.longitude, 1000);
    EXPECT_DOUBLE_EQ(o.latitude, -500);
}

// A camera animating from A to B over one second, started at a known host time.
struct Glide {
    Camera cam;
    uint64_t start;
    // The two poses differ in all five components, so one that is swapped or left out of the
    // interpolation cannot go unnoticed.
    Orientation a{1, 2, -4, 10, 20};
    Orientation b{-3, 4, -8, 190, -40};

    // The poses go in through the archive, which sets all five values at once. The results are
    // dereferenced unchecked, so a and b must stay within what initWithCoder accepts. The start
    // time is read back after animateTo because the glide takes it from the host clock.
    explicit Glide(double seconds) {
        Camera from = *Camera::initWithCoder(archiveOf(a));
        Camera to = *Camera::initWithCoder(archiveOf(b));
        cam = from;
        cam.animateTo(to, seconds);
        start = cam.startTime();
    }
    static KeyedArchive archiveOf(const Orientation& o) {
        return {{"X", o.x},
                {"Y", o.y},
                {"Z", o.z},
                {"Longitude", o.longitude},
                {"Latitude", o.latitude}};
    }
};

TEST(Camera, AnimationInterpolatesLinearlyAndEndsAtTheTarget) {
    Glide g(1.0);
    EXPECT_EQ(g.cam.endTime() - g.cam.startTime(), kSecond);
    struct Case {
        // Signed, so that -1 can ask for the tick before the start: added to the unsigned start it
        // wraps around to start - 1.
        int64_t offset;
        double f;
        // The start belongs to the movement and the end does not: at offset 0 the camera is moving
        // though still at a, and at exactly one second it rests at b.
        bool moving;
    } cases[] = {{-1, 0.0, false},
                 {0, 0.0, true},
                 {int64_t(kSecond / 2), 0.5, true},
                 {int64_t(kSecond / 4), 0.25, true},
                 {int64_t(kSecond), 1.0, false},
                 {int64_t(5 * kSecond), 1.0, false}};
    for (const auto& c : cases) {
        const TimeStamp t = TimeStamp::at(g.start + c.offset);
        EXPECT_EQ(g.cam.isAnimatedForTime(t), c.moving) << c.offset;
        const Orientation o = g.cam.orientationForTime(t);
        // At a quarter of the way, for example, x is 1 + (-3 - 1) * 0.25 = 0 and longitude is 10 +
        // 180 * 0.25 = 55.
        expectPose(o, {g.a.x + (g.b.x - g.a.x) * c.f, g.a.y + (g.b.y - g.a.y) * c.f,
                       g.a.z + (g.b.z - g.a.z) * c.f,
                       g.a.longitude + (g.b.longitude - g.a.longitude) * c.f,
                       g.a.latitude + (g.b.latitude - g.a.latitude) * c.f});
    }
}

TEST(Camera, AnimationOverZeroSecondsJumps) {
    // Start and end fall on the same tick here, so the pose at the start must already be the
    // target, with no division by the zero duration showing in it.
    Glide g(0.0);
    const TimeStamp t = TimeStamp::at(g.start);
    EXPECT_FALSE(g.cam.isAnimatedForTime(t));
    expectPose(g.cam.orientationForTime(t), g.b);
}

TEST(Camera, PanDuringAMovementStopsItWherItWasPlusThePan) {
    Glide g(1.0);
    const TimeStamp half = TimeStamp::at(g.start + kSecond / 2);
    // Taken before the pan, which changes the camera. Halfway the pose is (-1, 3, -6, 100, -10),
    // so the pan must leave (0, 4, -7, 100, -10).
    const Orientation mid = g.cam.orientationForTime(half);
    g.cam.panX(1, 1, -1, half);
    EXPECT_FALSE(g.cam.isAnimatedForTime(half));
    // Asked for well after the glide would have ended: had it gone on, the pose would have moved
    // on towards b.
    expectPose(g.cam.orientationForTime(TimeStamp::at(g.start + 2 * kSecond)),
               {mid.x + 1, mid.y + 1, mid.z - 1, mid.longitude, mid.latitude});
}

// The display tick asks about a glide without the view lock; once it sees the glide, the poses
// it moves between must be visible to it too (the thread sanitizer build checks this).
TEST(Camera, AGlideSeenOnAnotherThreadCarriesItsPoses) {
    Camera camera;
    Camera target;
    target.panX(1, 2, 0, TimeStamp::at(0));
    std::atomic<bool> seen{false};
    // Needs no lock of its own: the display thread writes it, and this thread reads it only after
    // join.
    Orientation pose;
    std::thread display([&] {
        // Without a deadline, a glide that is never seen would hang the join instead of failing
        // the check on seen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const TimeStamp now = TimeStamp::current();
            if (camera.isAnimatedForTime(now)) {
                pose = camera.orientationForTime(now);
                seen = true;
                return;
            }
            std::this_thread::yield();
        }
    });
    // Over 60 seconds x covers 1/60 a second, so the 0.01 tolerance below leaves the display
    // thread about 0.6 seconds to notice the glide. The target was panned with dz 0, so z must not
    // move at all.
    camera.animateTo(target, 60.0);
    display.join();
    ASSERT_TRUE(seen);
    // Barely under way: between home and the target, and nothing torn.
    EXPECT_NEAR(pose.x, 0, 0.01);
    EXPECT_NEAR(pose.z, Camera::kDefaultZ, 1e-9);
    EXPECT_EQ(camera.end().x, 1);
    EXPECT_EQ(camera.end().y, 2);
}

TEST(Camera, ArchiveHoldsThePoseOfTheMomentAndRestoresAtRest) {
    Glide g(3600.0);  // slow enough that "now" is well inside the movement
    KeyedArchive archive;
    // The encoder reads the clock itself, at a moment the test cannot know. Readings on either
    // side bound it, and since longitude rises steadily from 10 to 190, the archived value must
    // lie between the longitudes at those two times.
    const uint64_t before = HostClock::now();
    g.cam.encodeWithCoder(archive);
    const uint64_t after = HostClock::now();
    ASSERT_EQ(archive.size(), 5u);
    const double fBefore = double(before - g.start) / (3600.0 * kSecond);
    const double fAfter = double(after - g.start) / (3600.0 * kSecond);
    EXPECT_GE(archive["Longitude"], g.a.longitude + (g.b.longitude - g.a.longitude) * fBefore);
    EXPECT_LE(archive["Longitude"], g.a.longitude + (g.b.longitude - g.a.longitude) * fAfter);
    EXPECT_GT(archive["Longitude"], g.a.longitude);  // not the start...
    EXPECT_LT(archive["Longitude"], g.b.longitude);  // ...and not the target

    auto restored = Camera::initWithCoder(archive);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->isAnimatedForTime(TimeStamp::current()));
    EXPECT_EQ(restored->startTime(), 0u);
    EXPECT_EQ(restored->endTime(), 0u);
    expectPose(
        restored->orientationForTime(TimeStamp::at(0)),
        {archive["X"], archive["Y"], archive["Z"], archive["Longitude"], archive["Latitude"]});
}

TEST(Camera, ArchiveWithAMissingOrBadKeyDoesNotDecode) {
    KeyedArchive good = Glide::archiveOf({1, 2, 3, 4, 5});
    ASSERT_TRUE(Camera::initWithCoder(good));
    for (const char* key : {"X", "Y", "Z", "Longitude", "Latitude"}) {
        // Each trial starts from a fresh copy of the good archive, so just the one key can be the
        // cause of a refusal.
        KeyedArchive missing = good;
        missing.erase(key);
        EXPECT_FALSE(Camera::initWithCoder(missing)) << key;
        // Not a number, or a number no view can show anything from.
        const bool angle = std::string(key) == "Longitude" || std::string(key) == "Latitude";
        const double limit = angle ? Camera::kMaxArchivedAngle : Camera::kMaxArchivedCoordinate;
        for (const double value : {std::nan(""), HUGE_VAL, 1e308, -1e308, -limit * 1.5}) {
            KeyedArchive bad = good;
            bad[key] = value;
            EXPECT_FALSE(Camera::initWithCoder(bad)) << key << " " << value;
        }
        // The edge of the range still decodes.
        KeyedArchive edge = good;
        edge[key] = -limit;
        EXPECT_TRUE(Camera::initWithCoder(edge)) << key;
    }
}

}  // namespace
}  // namespace corvinel

// What a trail render may leave out, on trails placed as the renderer places them: the
// camera's pose, the frames a fifth of a unit apart, a 30 degree perspective.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/Camera.h"
#include "core/TrailDraw.h"

namespace corvinel {
namespace {

// Column-major 4x4 matrices, as OpenGL keeps them.
using Mat = std::array<double, 16>;

Mat mul(const Mat& a, const Mat& b) {
    Mat m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
            }
        }
    }
    return m;
}
Mat translate(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
Mat scale(double x, double y, double z) {
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}
// About the x (axis 0), y (1) or z (2) axis, in degrees.
Mat rotate(double degrees, int axis) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Mat m = scale(1, 1, 1);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i * 4 + i] = c, m[j * 4 + i] = -s, m[i * 4 + j] = s, m[j * 4 + j] = c;
    return m;
}
Mat perspective(double fovy, double aspect, double zNear, double zFar) {
    const double f = 1 / std::tan(fovy * M_PI / 360);
    return {f / aspect,
            0,
            0,
            0,
            0,
            f,
            0,
            0,
            0,
            0,
            (zFar + zNear) / (zNear - zFar),
            -1,
            0,
            0,
            2 * zFar * zNear / (zNear - zFar),
            0};
}

struct Scene {
    int length = 21;
    double longitude = 0, latitude = 0;
    double x = 0, y = 0, z = Camera::kDefaultZ;
    bool spinning = false;
    double aspect = 16.0 / 9;  // the frames'
    double width = 1920, height = 1080;
    bool opaque = true;
};

struct Planned {
    std::vector<int> order;
    TrailDrawPlan plan;
    bool drawn(int index) const {
        const auto at = std::find(order.begin(), order.end(), index);
        return at != order.end() && plan.drawn[static_cast<size_t>(at - order.begin())];
    }
    int drawnCount() const {
        return static_cast<int>(std::count(plan.drawn.begin(), plan.drawn.end(), true));
    }
};

// The trail as the renderer sets it up: sorted by the window depth of the frames' centres,
// farther first.
Planned plan(const Scene& s) {
    const Mat look =
        mul(mul(translate(s.x, s.y, s.z), rotate(s.longitude, 1)), rotate(s.latitude, 0));
    const Mat projection = perspective(30, s.width / s.height, 1, 1000);
    std::vector<FrameCorners> corners;
    std::vector<double> depth;
    for (int i = 0; i < s.length; ++i) {
        const Mat frame =
            mul(mul(look, translate(0, 0, -i / 5.0)), rotate(s.spinning ? i * 5.0 : 0.0, 2));
        corners.push_back(
            frameCorners(mul(frame, scale(s.aspect, 1, 1)).data(), projection.data()));
        const Mat centre = mul(projection, frame);
        depth.push_back(centre[14] / centre[15]);
    }
    Planned p;
    p.order.resize(static_cast<size_t>(s.length));
    std::iota(p.order.begin(), p.order.end(), 0);
    std::stable_sort(p.order.begin(), p.order.end(), [&](int a, int b) {
        return depth[static_cast<size_t>(a)] > depth[static_cast<size_t>(b)];
    });
    p.plan = planTrailDraw(p.order, corners, eyeHeight(look.data()), 1.0 / 5, s.opaque, s.width,
                           s.height);
    return p;
}

TEST(TrailDraw, TheEyeIsFoundInTheTrailsCoordinates) {
    const struct {
        double longitude, z, height;
    } cases[] = {{0, Camera::kDefaultZ, 3.73}, {180, Camera::kDefaultZ, -3.73}, {90, -2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longitude);
        const Mat look = mul(translate(0, 0, c.z), rotate(c.longitude, 1));
        EXPECT_NEAR(eyeHeight(look.data()), c.height, 1e-9);
    }
}

TEST(TrailDraw, WhatCanBeLeftOutDependsOnWhereTheEyeIs) {
    const struct {
        std::string name;
        Scene scene;
        bool depthTest, clear;
        int drawn;  // frames drawn; -1: all of them
    } cases[] = {
        // The movie at its natural size: the newest frame reaches past every pixel centre, so
        // nothing else shows.
        {"natural size", {}, false, false, 1},
        {"natural size, spinning", {.length = 51, .spinning = true}, false, false, 1},
        // The older frames lie inside the newest, but the view has room beside it.
        {"view wider than the movie", {.height = 800}, false, true, 1},
        {"one frame, orbited", {.length = 1, .longitude = 30, .latitude = 10}, false, true, 1},
        {"translucent newest frame", {.opaque = false}, false, true, -1},
        // Drawn first, the newest covers the clear; the others blend over it.
        {"seen from behind", {.length = 6, .longitude = 180}, false, false, -1},
        // Frames nearer to the eye than the near plane, 1 unit, are clipped away whole.
        {"from behind, reaching past the eye", {.longitude = 180}, false, false, 14},
        // Farther back, each older frame steps out from behind the newest one.
        {"orbited", {.longitude = 30, .latitude = 10, .z = -10}, false, true, -1},
        // Frames on both sides of the eye, or seen edge on: no order to rely on.
        {"eye among the frames", {.length = 6, .longitude = 100}, true, true, -1},
        {"edge on", {.length = 6, .longitude = 90}, true, true, -1},
        // So far away that the depth buffer's steps come near the frames' spacing.
        {"far away", {.z = -400}, true, true, -1},
        {"empty trail", {.length = 0}, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned p = plan(c.scene);
        EXPECT_EQ(p.plan.depthTest, c.depthTest);
        EXPECT_EQ(p.plan.clear, c.clear);
        EXPECT_EQ(p.drawnCount(), c.drawn < 0 ? c.scene.length : c.drawn);
        if (c.scene.length > 0) {
            EXPECT_TRUE(p.drawn(0));
        }
    }
}

TEST(TrailDraw, AFrameShowingBesideTheNewestIsDrawn) {
    // A 4:3 movie in a 16:9 view: a turned frame's corners reach past the newest frame's
    // sides, and only those frames are drawn.
    Planned p = plan({.spinning = true, .aspect = 4.0 / 3});
    EXPECT_TRUE(p.plan.clear);
    EXPECT_TRUE(p.drawn(0));
    EXPECT_TRUE(p.drawn(1));  // turned by 5 degrees, 0.2 further back: a few pixels past
    EXPECT_LT(p.drawnCount(), 21);
    p = plan({.spinning = false, .aspect = 4.0 / 3});
    EXPECT_EQ(p.drawnCount(), 1);
}

TEST(TrailDraw, CoverageCountsPixelCentresWithAMarginForRounding) {
    // One frame facing the eye in a 100x100 view, its edges `inset` pixels in from the view's.
    const auto planFor = [](double inset) {
        const double a = inset / 50 - 1, b = 1 - inset / 50;
        const FrameCorners quad = {{{a, a, 0, 1}, {a, b, 0, 1}, {b, b, 0, 1}, {b, a, 0, 1}}};
        const int order[] = {0};
        return planTrailDraw(order, std::span(&quad, 1), 1, 1.0 / 5, true, 100, 100);
    };
    EXPECT_FALSE(planFor(-0.3).clear);
    EXPECT_FALSE(planFor(0.3).clear);  // short of the edge, past the first pixel centre
    EXPECT_TRUE(planFor(0.45).clear);  // too near a pixel centre to trust
    EXPECT_TRUE(planFor(0.6).clear);   // short of the first pixel centre
}

}  // namespace
}  // namespace corvinel

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/WindowFit.h"

namespace corvinel {
namespace {

// A laptop-like screen: 1280x800 with a 22-point bar on top, so the visible area is
// 1280x778 from the bottom; the window's chrome is 0x22.
constexpr RectF kVisible{0, 0, 1280, 778};
constexpr SizeF kSource{640, 480};

RectF frameFor(float x, float y, float viewW, float viewH) {
    return {x, y, viewW, viewH + 22};
}

struct FitCase {
    const char* name;
    SizeF requested;
    SizeF movie;
    RectF visible;
    RectF frame;
    SizeF bounds;
    RectF expected;
};

class WindowFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitTable, GivesTheExpectedFrame) {
    const FitCase& c = GetParam();
    const RectF got = fitWindowFrame(c.requested, c.movie, c.visible, c.frame, c.bounds);
    EXPECT_FLOAT_EQ(got.x, c.expected.x);
    EXPECT_FLOAT_EQ(got.y, c.expected.y);
    EXPECT_FLOAT_EQ(got.width, c.expected.width);
    EXPECT_FLOAT_EQ(got.height, c.expected.height);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFitTable,
    ::testing::Values(
        // The natural size fits: view 640x480, window 640x502, same place.
        FitCase{"NaturalSizeFits",
                {640, 480},
                kSource,
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {100, 200, 640, 502}},
        // Too tall: the height is fitted to 756, the width follows to 1008, and the window
        // spans the visible height; its centre (420) is kept.
        FitCase{"DoubleSizeFitsTheHeight",
                {1280, 960},
                kSource,
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {0, 0, 1008, 778}},
        // Shrinking a window whose top is at the top of the visible area: top and centre stay.
        FitCase{"ShrinkKeepsTopAndCentre",
                {320, 240},
                kSource,
                kVisible,
                frameFor(300, 276, 640, 480),
                {640, 480},
                {460, 516, 320, 262}},
        // Partly off the left edge: back to the edge.
        FitCase{"OffTheLeftComesBack",
                {640, 480},
                kSource,
                kVisible,
                frameFor(-200, 100, 640, 480),
                {640, 480},
                {0, 100, 640, 502}},
        // Partly above the top: pushed down until the top edge is inside.
        FitCase{"AboveTheTopComesDown",
                {640, 480},
                kSource,
                kVisible,
                frameFor(100, 400, 640, 480),
                {640, 480},
                {100, 276, 640, 502}},
        // A narrow request keeps its width and gets a lower height.
        FitCase{"NarrowRequestLowersTheHeight",
                {100, 480},
                kSource,
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {370, 605, 100, 97}},
        // A low request keeps its height and gets a narrower width.
        FitCase{"LowRequestNarrowsTheWidth",
                {640, 120},
                kSource,
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {340, 560, 160, 142}},
        // A second screen to the right with its own offset: the clamps use its edges.
        FitCase{"OffsetScreenRightEdge",
                {640, 480},
                kSource,
                RectF{1280, 40, 1920, 1160},
                frameFor(2800, 300, 640, 480),
                {640, 480},
                {2560, 300, 640, 502}},
        // Without a source size the request is only clamped to the visible area.
        FitCase{"ZeroSourceClampsOnly",
                {2000, 2000},
                SizeF{0, 0},
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {0, 0, 1280, 778}},
        FitCase{"ZeroSourceHeightKeepsRequest",
                {640, 480},
                SizeF{640, 0},
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {100, 200, 640, 502}},
        FitCase{"NaNSourceKeepsRequest",
                {320, 200},
                SizeF{kNaN, 480},
                kVisible,
                frameFor(100, 200, 640, 480),
                {640, 480},
                {260, 480, 320, 222}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Whatever the request, the view keeps the source's aspect ratio (up to rounding) and the
// window stays inside the visible area.
TEST(WindowFit, KeepsAspectAndStaysVisible) {
    const SizeF sources[] = {{640, 480}, {1920, 1080}, {480, 640}, {1, 1000}};
    const SizeF requests[] = {{10, 10}, {640, 480}, {5000, 100}, {100, 5000}, {9999, 9999}};
    for (const SizeF& source : sources) {
        for (const SizeF& request : requests) {
            const RectF f =
                fitWindowFrame(request, source, kVisible, frameFor(900, 500, 640, 480), {640, 480});
            const float w = f.width;
            const float h = f.height - 22;
            EXPECT_NEAR(w / h, source.width / source.height, 0.02 * source.width / source.height)
                << source.width << "x" << source.height << " asked " << request.width << "x"
                << request.height;
            EXPECT_LE(w, request.width);
            EXPECT_LE(h, request.height);
            EXPECT_GE(f.x, kVisible.x);
            EXPECT_GE(f.y, kVisible.y);
            EXPECT_LE(f.x + f.width, kVisible.x + kVisible.width);
            EXPECT_LE(f.y + f.height, kVisible.y + kVisible.height);
        }
    }
}

// A frame too narrow for the menus widens about its centre and stays inside the visible
// area; the height is left alone.
TEST(WindowFit, NarrowFrameWidensToTheMinimumInsideTheVisibleArea) {
    const RectF visible{0, 0, 1000, 800};
    struct Case {
        const char* what;
        RectF frame;
        float minimum;
        RectF expected;
    } cases[] = {
        {"wide enough stays", {100, 50, 400, 300}, 300, {100, 50, 400, 300}},
        {"widens about the centre", {490, 50, 20, 300}, 300, {350, 50, 300, 300}},
        {"pushed back from the left edge", {0, 50, 16, 300}, 300, {0, 50, 300, 300}},
        {"pushed back from the right edge", {990, 50, 10, 300}, 300, {700, 50, 300, 300}},
        {"no wider than the visible area", {400, 50, 16, 300}, 1500, {0, 50, 1000, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RectF got = widenFrame(c.frame, c.minimum, visible);
        EXPECT_EQ(got, c.expected)
            << got.x << " " << got.y << " " << got.width << " " << got.height;
    }
}

}  // namespace
}  // namespace corvinel

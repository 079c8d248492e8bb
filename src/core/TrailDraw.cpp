#include "core/TrailDraw.h"

#include <cmath>

namespace corvinel {

namespace {

// Along a ray, two frames are at least one spacing (0.2) apart, which at eye distance d parts
// their depths by about spacing / d^2 of the depth range. Up to this distance that is
// hundreds of steps of a 24-bit depth buffer, so the depth test never tells frames apart
// that the order has not already; farther away it might, and the test stays.
constexpr double kFarthestWithoutDepthTest = 200;

// Whether one of the clip planes leaves all of the quad out, so that it gives no fragment.
bool clippedWhole(const FrameCorners& corners) {
    const auto allBeyond = [&](auto distance) {
        for (const ClipPoint& p : corners) {
            if (!(distance(p) > 1e-6 * std::fabs(p.w))) {
                return false;
            }
        }
        return true;
    };
    return allBeyond([](const ClipPoint& p) { return p.x - p.w; }) ||
           allBeyond([](const ClipPoint& p) { return -p.x - p.w; }) ||
           allBeyond([](const ClipPoint& p) { return p.y - p.w; }) ||
           allBeyond([](const ClipPoint& p) { return -p.y - p.w; }) ||
           allBeyond([](const ClipPoint& p) { return p.z - p.w; }) ||
           allBeyond([](const ClipPoint& p) { return -p.z - p.w; });
}

// Whether each ray from the eye meets the drawn frames in the reverse of the drawing order.
// A ray meets only frames on one side of the eye, those in front of it from the nearest
// back and those behind it likewise, so each side must come in its own order and the two
// sides may interleave.
bool paintersOrder(std::span<const int> order, const std::vector<bool>& drawn,
                   std::span<const FrameCorners> corners, double eyeHeight, double spacing) {
    int lastAhead = -1, lastBehind = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        if (!drawn[k]) {
            continue;
        }
        const int index = order[k];
        const double planeZ = -index * spacing;
        if (std::fabs(planeZ - eyeHeight) < spacing * 1e-6) {
            return false;  // the eye in a frame's plane: no order to rely on
        }
        for (const ClipPoint& p : corners[static_cast<size_t>(index)]) {
            if (!(p.w < kFarthestWithoutDepthTest)) {
                return false;
            }
        }
        if (planeZ < eyeHeight) {  // the eye in front of this frame: farther ones first
            if (lastAhead >= 0 && index >= lastAhead) {
                return false;
            }
            lastAhead = index;
        } else {
            if (lastBehind >= 0 && index <= lastBehind) {
                return false;
            }
            lastBehind = index;
        }
    }
    return true;
}

}  // namespace

FrameCorners frameCorners(const double modelview[16], const double projection[16]) {
    static constexpr double kQuad[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    FrameCorners out;
    for (size_t k = 0; k < 4; ++k) {
        const double in[4] = {kQuad[k][0], kQuad[k][1], 0, 1};
        double eye[4], clip[4];
        for (int r = 0; r < 4; ++r) {
            eye[r] = 0;
            for (int c = 0; c < 4; ++c) {
                eye[r] += modelview[c * 4 + r] * in[c];
            }
        }
        for (int r = 0; r < 4; ++r) {
            clip[r] = 0;
            for (int c = 0; c < 4; ++c) {
                clip[r] += projection[c * 4 + r] * eye[c];
            }
        }
        out[k] = {clip[0], clip[1], clip[2], clip[3]};
    }
    return out;
}

double eyeHeight(const double m[16]) {
    // The eye at -R^T t, of which the z component.
    return -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]);
}

TrailDrawPlan planTrailDraw(std::span<const int> order, std::span<const FrameCorners> corners,
                            double eyeHeight, double spacing) {
    TrailDrawPlan plan;
    // A frame that the clipping takes away whole is neither drawn nor in the way.
    bool any = false;
    for (size_t k = 0; k < order.size(); ++k) {
        plan.drawn.push_back(!clippedWhole(corners[static_cast<size_t>(order[k])]));
        any = any || plan.drawn[k];
    }
    plan.depthTest = any && !paintersOrder(order, plan.drawn, corners, eyeHeight, spacing);
    return plan;
}

}  // namespace corvinel

#include "core/TrailDraw.h"

#include <algorithm>
#include <cmath>

namespace corvinel {

namespace {

// A pixel is drawn when its centre is inside the quad. Rasterizers snap vertices to at
// least a sixteenth of a pixel, which moves an edge by a thirty-second at most: a decision
// about coverage keeps this far from every edge, so that no rounding can tip it.
constexpr double kMarginPixels = 0.125;

// Along a ray, two frames are at least one spacing (0.2) apart, which at eye distance d parts
// their depths by about spacing / d^2 of the depth range. Up to this distance that is
// hundreds of steps of a 24-bit depth buffer, so the depth test never tells frames apart
// that the order has not already; farther away it might, and the test stays.
constexpr double kFarthestWithoutDepthTest = 200;

struct WindowPoint {
    double x = 0, y = 0;
};
using WindowQuad = std::array<WindowPoint, 4>;

// The pixel centres' bounding box, x0 <= x <= x1, y0 <= y <= y1.
struct Box {
    double x0, y0, x1, y1;
};

// The quad in window coordinates, when no corner lies behind the eye.
bool project(const FrameCorners& corners, double width, double height, WindowQuad* out) {
    for (size_t k = 0; k < 4; ++k) {
        const ClipPoint& p = corners[k];
        if (!(p.w > 0)) {
            return false;
        }
        (*out)[k] = {(p.x / p.w + 1) * width / 2, (p.y / p.w + 1) * height / 2};
    }
    return true;
}

// Whether the near and far planes leave the quad whole, so that it covers all of its
// projection; a corner next to either plane, where OpenGL's single precision might clip it
// after all, does not count.
bool withinDepthRange(const FrameCorners& corners) {
    for (const ClipPoint& p : corners) {
        const double margin = 1e-5 * p.w;
        if (!(p.w > 0) || !(p.z + p.w > margin) || !(p.w - p.z > margin)) {
            return false;
        }
    }
    return true;
}

double cross(WindowPoint a, WindowPoint b, WindowPoint p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Whether p lies inside the convex quad, at least `margin` pixels from each of its edges.
bool inside(const WindowQuad& quad, WindowPoint p, double margin) {
    double area = 0;
    for (size_t k = 0; k < 4; ++k) {
        area += cross({0, 0}, quad[k], quad[(k + 1) % 4]);
    }
    if (!(std::fabs(area) > 1)) {
        return false;  // seen edge on
    }
    const double side = area > 0 ? 1 : -1;
    for (size_t k = 0; k < 4; ++k) {
        const WindowPoint a = quad[k], b = quad[(k + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!(side * cross(a, b, p) >= margin * length)) {
            return false;
        }
    }
    return true;
}

// The part of a convex quad inside a box, as a convex polygon (empty when none is).
std::vector<WindowPoint> clipToBox(const WindowQuad& quad, const Box& box) {
    std::vector<WindowPoint> poly(quad.begin(), quad.end());
    // Each side of the box as "inside when a * x + b * y + c >= 0".
    const double sides[4][3] = {{1, 0, -box.x0}, {-1, 0, box.x1}, {0, 1, -box.y0}, {0, -1, box.y1}};
    for (const auto& s : sides) {
        std::vector<WindowPoint> out;
        for (size_t k = 0; k < poly.size(); ++k) {
            const WindowPoint a = poly[k], b = poly[(k + 1) % poly.size()];
            const double da = s[0] * a.x + s[1] * a.y + s[2];
            const double db = s[0] * b.x + s[1] * b.y + s[2];
            if (da >= 0) {
                out.push_back(a);
            }
            if ((da >= 0) != (db >= 0)) {
                const double f = da / (da - db);
                out.push_back({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)});
            }
        }
        poly = std::move(out);
        if (poly.empty()) {
            break;
        }
    }
    return poly;
}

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
        // With the eye in a frame's plane, or so near it that single precision might put it
        // on the other side, there is no order to rely on.
        if (std::fabs(planeZ - eyeHeight) < spacing * 1e-3) {
            return false;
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
                            double eyeHeight, double spacing, bool newestOpaque, double width,
                            double height) {
    TrailDrawPlan plan;
    // A frame that the clipping takes away whole is neither drawn nor in the way.
    size_t first = order.size(), last = 0, newestAt = order.size();
    for (size_t k = 0; k < order.size(); ++k) {
        plan.drawn.push_back(!clippedWhole(corners[static_cast<size_t>(order[k])]));
        if (plan.drawn[k]) {
            first = std::min(first, k);
            last = k;
            if (order[k] == 0) {
                newestAt = k;
            }
        }
    }
    if (first == order.size()) {
        plan.depthTest = false;
        return plan;
    }
    if (!(width >= 1) || !(height >= 1) ||
        !paintersOrder(order, plan.drawn, corners, eyeHeight, spacing)) {
        return plan;  // as drawn with the depth test, on a cleared buffer
    }
    plan.depthTest = false;
    WindowQuad newest;
    if (!newestOpaque || newestAt == order.size() || !withinDepthRange(corners[0]) ||
        !project(corners[0], width, height, &newest)) {
        return plan;
    }
    const Box centres{0.5, 0.5, width - 0.5, height - 0.5};
    const WindowPoint corner[4] = {{centres.x0, centres.y0},
                                   {centres.x1, centres.y0},
                                   {centres.x1, centres.y1},
                                   {centres.x0, centres.y1}};
    bool covers = true;
    for (const WindowPoint& p : corner) {
        covers = covers && inside(newest, p, kMarginPixels);
    }
    // Drawn first, an opaque frame over all of the view replaces every pixel of the clear.
    if (covers && newestAt == first) {
        plan.clear = false;
    }
    // Drawn last, with the eye in front of the whole trail: it replaces what is under it, so
    // a frame whose part in the view lies inside it cannot show, and with the view covered
    // the clear cannot either.
    if (newestAt == last && eyeHeight > 0) {
        plan.clear = !covers;
        const Box reach{centres.x0 - kMarginPixels, centres.y0 - kMarginPixels,
                        centres.x1 + kMarginPixels, centres.y1 + kMarginPixels};
        for (size_t k = 0; k < last; ++k) {
            WindowQuad quad;
            bool hidden = covers;
            if (!hidden && project(corners[static_cast<size_t>(order[k])], width, height, &quad)) {
                hidden = true;
                for (const WindowPoint& p : clipToBox(quad, reach)) {
                    hidden = hidden && inside(newest, p, 2 * kMarginPixels);
                }
            }
            plan.drawn[k] = plan.drawn[k] && !hidden;
        }
    }
    return plan;
}

}  // namespace corvinel

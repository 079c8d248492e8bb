// What a trail render can leave out without changing a pixel: the depth test, the colour
// clear, frames hidden behind the opaque newest one. Plain geometry on the frames' corners in
// the clip coordinates OpenGL computes, so that it is tested without GL.
//
// Every frame lies in a plane of its own, all parallel: frame i at z = -i * spacing in the
// trail's coordinates, the newest (i = 0) drawn at full opacity. Seen from one side of the
// whole stack, the frames sorted far to near are already in the order in which each ray from
// the eye meets them, and drawing them in that order gives what the depth test would.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace corvinel {

struct ClipPoint {
    double x = 0, y = 0, z = 0, w = 1;
};

// A frame's corners (its quad spans -1..1 on x and y in its own coordinates), in order around
// the quad, in clip coordinates.
using FrameCorners = std::array<ClipPoint, 4>;

// The corners of the frame quad under a modelview and a projection matrix (OpenGL's
// column-major order).
FrameCorners frameCorners(const double modelview[16], const double projection[16]);

// How far the eye is in front of the newest frame's plane, along the trail's axis, given
// the camera's modelview matrix (a rotation and a translation).
double eyeHeight(const double modelview[16]);

struct TrailDrawPlan {
    bool depthTest = true;
    // Whether the colour buffer needs its clear; the renderer clears it all the same (see
    // renderForTime). The depth buffer is cleared with the test.
    bool clear = true;
    std::vector<bool> drawn;  // per entry of the drawing order
};

// order: trail indices in the order they are drawn (sorted far to near); corners: per trail
// index; newestOpaque: every texel of the newest frame is opaque; width, height: the
// viewport in pixels.
TrailDrawPlan planTrailDraw(std::span<const int> order, std::span<const FrameCorners> corners,
                            double eyeHeight, double spacing, bool newestOpaque, double width,
                            double height);

}  // namespace corvinel

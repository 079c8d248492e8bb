// Small rules of the frame trail that need neither Qt nor GL.
#pragma once

#include <cmath>
#include <cstdint>

namespace corvinel {

// One trail frame as the renderer sorts it.
struct SortedFrame {
    const void* frame = nullptr;  // not owned
    int32_t index = 0;
    double depth = 0;
};

// Farther (greater window depth) first.
inline int CompareFrameDepths(const SortedFrame& a, const SortedFrame& b) {
    if (b.depth > a.depth) {
        return 1;
    }
    if (a.depth > b.depth) {
        return -1;
    }
    return 0;
}

// Width over height of the source's frames; square while either side is zero or unknown.
inline float frameAspect(float width, float height) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        return 1.0f;
    }
    return width / height;
}

// The trail length after a change by step: at least 1, no upper bound.
inline uint32_t changedLength(uint32_t length, int32_t step) {
    const int64_t s = static_cast<int64_t>(static_cast<int32_t>(length)) + step;
    return s > 0 ? static_cast<uint32_t>(s) : 1u;
}

}  // namespace corvinel

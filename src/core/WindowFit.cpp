#include "core/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace corvinel {

namespace {
bool usableDimension(float v) {
    return std::isfinite(v) && v > 0;
}
}  // namespace

RectF fitWindowFrame(SizeF requested, SizeF movie, RectF visible, RectF frame, SizeF bounds) {
    const float chromeH = frame.height - bounds.height;
    const float chromeW = frame.width - bounds.width;
    const float topY = frame.y + frame.height;
    // The midpoint goes through double and back, so the centre rounds as it always has.
    const float midX = static_cast<float>(static_cast<double>(frame.x) + frame.width * 0.5);

    float h =
        requested.height < visible.height - chromeH ? requested.height : visible.height - chromeH;
    float w = requested.width < visible.width - chromeW ? requested.width : visible.width - chromeW;
    // Without an aspect ratio the divisions would give NaN, and a NaN frame would reach the
    // window system.
    if (usableDimension(movie.width) && usableDimension(movie.height)) {
        w = std::min(w, movie.width * h / movie.height);
        h = std::min(h, movie.height * w / movie.width);
    }

    RectF out;
    out.width = w + chromeW;
    out.height = h + chromeH;
    const float newMid = static_cast<float>(static_cast<double>(frame.x) + out.width * 0.5);
    out.x = frame.x + (midX - newMid);
    out.y = frame.y + (topY - (frame.y + out.height));

    // Later clamps win: a window larger than the visible area ends up at its left and top.
    if (visible.x > out.x) {
        out.x = visible.x;
    }
    if (visible.y > out.y) {
        out.y = visible.y;
    }
    if (out.x + out.width > visible.x + visible.width) {
        out.x -= out.x + out.width - (visible.x + visible.width);
    }
    if (out.y + out.height > visible.y + visible.height) {
        out.y -= out.y + out.height - (visible.y + visible.height);
    }
    return out;
}

RectF widenFrame(RectF frame, float minimumWidth, RectF visible) {
    const float width = std::min(minimumWidth, visible.width);
    if (!(frame.width < width)) {
        return frame;
    }
    RectF out = frame;
    out.x = frame.x - (width - frame.width) * 0.5f;
    out.width = width;
    if (out.x + out.width > visible.x + visible.width) {
        out.x = visible.x + visible.width - out.width;
    }
    if (out.x < visible.x) {
        out.x = visible.x;
    }
    return out;
}

}  // namespace corvinel

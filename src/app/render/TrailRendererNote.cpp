// The feedback note: a picture of text made on the main thread, drawn flat over the view's top
// left corner by the view's own renders, at full strength for a while and then fading out.
// Its times are the ticks' own: the first render that shows it starts it, and the ticks render
// again only once the fade begins, each until it has gone. Save Picture and an export draw the
// trail through paintTrail alone, so the note is never in them.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "app/render/FlatImage.h"
#include "app/render/TrailRenderer.h"

namespace corvinel {

namespace {
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
}  // namespace

void TrailRenderer::showNote(const QImage& image) {
    {
        std::lock_guard lock(_lock);
        _noteImage = image;
        _noteChanged = true;
        _noteStart = 0;
    }
    // A note taken away is drawn away by this render; a new one is started by it.
    _noteRendersFrom.store(kNever);
    redraw();
}

void TrailRenderer::releaseNote() {
    if (_noteTexture != 0) {
        glDeleteTextures(1, &_noteTexture);
        _noteTexture = 0;
    }
}

float TrailRenderer::noteOpacity(double seconds) {
    if (seconds < kNoteHoldSeconds) {
        return 1.0f;
    }
    const double left = 1.0 - (seconds - kNoteHoldSeconds) / kNoteFadeSeconds;
    return left > 0 ? static_cast<float>(left) : 0.0f;
}

void TrailRenderer::drawNote(SizeF surface, const TimeStamp& t) {
    if (_noteChanged) {
        _noteChanged = false;
        releaseNote();
        _noteTexture = uploadFlatImage(_noteImage);
    }
    if (_noteTexture == 0) {
        return;
    }
    if (_noteStart == 0) {
        _noteStart = t.hostTime;
        _noteRendersFrom.store(_noteStart + HostClock::ticks(kNoteHoldSeconds));
    }
    const double seconds = t.hostTime > _noteStart ? static_cast<double>(t.hostTime - _noteStart) /
                                                         HostClock::frequency()
                                                   : 0.0;
    const float opacity = noteOpacity(seconds);
    if (opacity <= 0) {
        // Gone: this render is the one without it, and the ticks stop asking.
        _noteRendersFrom.store(kNever);
        _noteImage = QImage();
        releaseNote();
        return;
    }
    if (surface.width <= 0 || surface.height <= 0) {
        return;
    }
    // At its own size, or smaller in a small view, a little in from the corner, on whole
    // pixels.
    const float w = static_cast<float>(_noteImage.width());
    const float h = static_cast<float>(_noteImage.height());
    const float scale = std::min({1.0f, surface.width * 0.9f / w, surface.height * 0.5f / h});
    const float margin =
        std::round(std::clamp(std::min(surface.width, surface.height) * 0.03f, 2.0f, h * 0.5f));
    const float x0 = margin;
    const float y1 = surface.height - margin;
    const float y0 = std::round(y1 - h * scale);
    drawFlatImage(_noteTexture, surface, x0, y0, x0 + w * scale, y1, opacity);
}

}  // namespace corvinel

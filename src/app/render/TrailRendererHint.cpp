// The empty view's hint: a picture of text made on the main thread, uploaded once as a texture
// and drawn flat in the middle of the view, in device pixels, while the trail has no frame.
// The view is a native GL window, which would cover a widget laid over it; drawn here, the
// hint is part of what the view shows.
#include <GL/gl.h>

#include <algorithm>
#include <mutex>

#include "app/render/FlatImage.h"
#include "app/render/TrailRenderer.h"

namespace corvinel {

void TrailRenderer::setHint(const QImage& image) {
    {
        std::lock_guard lock(_lock);
        _hintImage = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGBA8888);
        _hintChanged = true;
    }
    // Shown by the next tick, as any other change of the view.
    _needToRender.store(true);
}

void TrailRenderer::releaseHint() {
    if (_hintTexture != 0) {
        glDeleteTextures(1, &_hintTexture);
        _hintTexture = 0;
    }
}

void TrailRenderer::drawHint(SizeF surface) {
    if (_hintChanged) {
        _hintChanged = false;
        releaseHint();
        _hintTexture = uploadFlatImage(_hintImage);
    }
    if (_hintTexture == 0 || !_trail.empty() || surface.width <= 0 || surface.height <= 0) {
        return;
    }
    // At its own size, or smaller to fit a small view, centred on whole pixels.
    const float w = static_cast<float>(_hintImage.width());
    const float h = static_cast<float>(_hintImage.height());
    const float scale = std::min({1.0f, surface.width * 0.95f / w, surface.height * 0.95f / h});
    const float x0 = static_cast<float>(static_cast<int>((surface.width - w * scale) / 2));
    const float y0 = static_cast<float>(static_cast<int>((surface.height - h * scale) / 2));
    drawFlatImage(_hintTexture, surface, x0, y0, x0 + w * scale, y0 + h * scale, 1.0f);
}

}  // namespace corvinel

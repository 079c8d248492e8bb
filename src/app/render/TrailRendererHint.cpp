// The empty view's hint: a picture of text made on the main thread, uploaded once as a texture
// and drawn flat in the middle of the view, in device pixels, while the trail has no frame.
// The view is a native GL window, which would cover a widget laid over it; drawn here, the
// hint is part of what the view shows.
#include <GL/gl.h>

#include <algorithm>
#include <mutex>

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
        if (!_hintImage.isNull()) {
            glGenTextures(1, &_hintTexture);
            glBindTexture(GL_TEXTURE_2D, _hintTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(_hintImage.bytesPerLine() / 4));
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _hintImage.width(), _hintImage.height(), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, _hintImage.constBits());
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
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
    const float x1 = x0 + w * scale;
    const float y1 = y0 + h * scale;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, surface.width, 0, surface.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, _hintTexture);
    glColor4f(1, 1, 1, 1);
    // The image's first row is its top.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace corvinel

/*
 * Keeps one framebuffer and its attachments from frame to frame. bind() makes them on first use or
 * after a size change, copyTo() blits the colour at the size bind() stored, so it needs a
 * successful bind() first, and release() returns everything to the unmade state. The GL names
 * belong to the context that was current when they were made.
 */
#include "platform/OffscreenFramebuffer.h"

#include <GL/glext.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace corvinel {

namespace {
QOpenGLExtraFunctions* gl() {
    return QOpenGLContext::currentContext()->extraFunctions();
}
}  // namespace

bool OffscreenFramebuffer::bind(int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Going from 640x480 to 800x600, release() zeroes _framebuffer, so the block below makes a new
    // one; at an unchanged size both are skipped.
    if (_framebuffer && (width != _width || height != _height)) {
        release();
    }
    if (!_framebuffer) {
        QOpenGLExtraFunctions* f = gl();
        glGenTextures(1, &_colour);
        glBindTexture(GL_TEXTURE_2D, _colour);
        // The default minifying filter expects mipmaps, and this texture has only level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Unsized with BGRA, so the driver keeps it in that order.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        f->glGenRenderbuffers(1, &_depth);
        f->glBindRenderbuffer(GL_RENDERBUFFER, _depth);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
        f->glGenFramebuffers(1, &_framebuffer);
        f->glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
        const bool complete =
            f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Done before the check, so a failure leaves the context's default framebuffer bound,
        // which in Qt need not be 0.
        f->glBindFramebuffer(GL_FRAMEBUFFER,
                             QOpenGLContext::currentContext()->defaultFramebufferObject());
        if (!complete) {
            release();
            return false;
        }
        // Stored only on success; after a failure the next call starts from nothing.
        _width = width;
        _height = height;
    }
    gl()->glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    return true;
}

void OffscreenFramebuffer::copyTo(GLuint window) {
    QOpenGLExtraFunctions* f = gl();
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window);
    // Equal rectangles, so nothing is scaled.
    f->glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    f->glBindFramebuffer(GL_FRAMEBUFFER, window);
}

void OffscreenFramebuffer::release() {
    // GL ignores zero names, so a partly made set can be deleted too; with nothing made, no
    // context is needed.
    if (_framebuffer || _colour || _depth) {
        QOpenGLExtraFunctions* f = gl();
        f->glDeleteFramebuffers(1, &_framebuffer);
        f->glDeleteRenderbuffers(1, &_depth);
        glDeleteTextures(1, &_colour);
    }
    _framebuffer = _colour = _depth = 0;
    _width = _height = 0;
}

}  // namespace corvinel

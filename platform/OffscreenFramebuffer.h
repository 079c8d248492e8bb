// A framebuffer drawn into off screen, its colour in the pictures' order (BGRA, kept by an
// unsized texture), with a depth buffer or without.
//
// Without one, Mesa's software driver draws a textured frame several times faster: the view's
// window has none, and a draw of the view that tests depth goes into one of these that has it,
// then is copied into the window (the same order both, so the copy is a copy of rows). An
// export draws into one or the other as each picture's draw needs, and reads it back in that
// order, which is also what its encoder takes.
//
// Threads: only the thread whose GL context is current; release() before the context goes.
#pragma once

#include <GL/gl.h>

namespace corvinel {

class OffscreenFramebuffer {
public:
    explicit OffscreenFramebuffer(bool depth) : _withDepth(depth) {}
    ~OffscreenFramebuffer() = default;  // GL objects are freed by release(), with the context
    OffscreenFramebuffer(const OffscreenFramebuffer&) = delete;
    OffscreenFramebuffer& operator=(const OffscreenFramebuffer&) = delete;

    // Binds it for drawing and reading, of this size in pixels (made, or made again when the
    // size changed). False when the driver cannot make it; the context's default framebuffer
    // is bound then.
    bool bind(int width, int height);
    // Copies its colour into framebuffer `window` (the context's default) and binds that.
    void copyTo(GLuint window);
    void release();

private:
    bool _withDepth;
    GLuint _framebuffer = 0;
    GLuint _colour = 0;
    GLuint _depth = 0;
    int _width = 0;
    int _height = 0;
};

}  // namespace corvinel

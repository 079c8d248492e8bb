// A framebuffer of the view's size with a depth buffer, for the draws that need one: the
// view's window has none, since the software driver draws a picture without depth on a path
// several times faster, and a draw that uses the depth test goes here and is copied to the
// window after. Its colour is kept in the window's own pixel order (BGRA), so that the copy
// is a plain copy of rows.
//
// Threads: only the thread whose GL context is current; release() before the context goes.
#pragma once

#include <GL/gl.h>

namespace corvinel {

class DepthFramebuffer {
public:
    DepthFramebuffer() = default;
    ~DepthFramebuffer() = default;  // GL objects are freed by release(), with the context
    DepthFramebuffer(const DepthFramebuffer&) = delete;
    DepthFramebuffer& operator=(const DepthFramebuffer&) = delete;

    // Binds it for drawing, of this size in pixels (made, or made again when the size
    // changed). False when the driver cannot make it; the window's framebuffer stays bound.
    bool bind(int width, int height);
    // Copies its colour into the window's framebuffer (`window`, the context's default) and
    // binds that.
    void copyTo(GLuint window);
    void release();

private:
    GLuint _framebuffer = 0;
    GLuint _colour = 0;
    GLuint _depth = 0;
    int _width = 0;
    int _height = 0;
};

}  // namespace corvinel

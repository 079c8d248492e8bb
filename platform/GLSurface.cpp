/*
 * Sets up a native window for OpenGL and turns two of its platform events into signals, one for
 * when there is something to draw to and one for when drawing must end.
 */
#include "platform/GLSurface.h"

#include <QPlatformSurfaceEvent>

namespace corvinel {

GLSurface::GLSurface() {
    setSurfaceType(QSurface::OpenGLSurface);
    // Qt applies the format when the native window is created, so it has to be set before that.
    setFormat(surfaceFormat());
    setFlag(Qt::WindowTransparentForInput);
}

QSurfaceFormat GLSurface::surfaceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(2, 1);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(0);  // draws that test depth go through an OffscreenFramebuffer
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    f.setSwapInterval(1);
    return f;
}

void GLSurface::exposeEvent(QExposeEvent*) {
    // Qt also sends this event when the window stops being exposed; no signal goes out then.
    if (isExposed()) {
        emit exposed();
    }
}

}  // namespace corvinel

namespace corvinel {

bool GLSurface::event(QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // Emitted before the base class handles the event: directly connected slots finish while
        // the surface still exists.
        emit aboutToBeDestroyed();
    }
    return QWindow::event(event);
}

}  // namespace corvinel

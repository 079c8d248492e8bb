// The view's render and present: the scene of this moment drawn by paintTrail, the hint and
// the note over it, the buffers swapped. Runs on the display thread with the view lock held
// and the GL context current.
#include <GL/gl.h>

#include <QMetaObject>
#include <QOpenGLContext>

#include "app/render/TrailPaint.h"
#include "app/render/TrailRenderer.h"
#include "platform/GLSurface.h"

namespace corvinel {

TrailScene TrailRenderer::sceneForTime(const TimeStamp& t) {
    std::shared_ptr<Camera> cam = std::atomic_load(&_camera);
    const double zooming = _zooming.load();
    if (zooming != 0.0) {
        cam->panX(0, 0, zooming, t);
    }
    TrailScene scene = trailScene(_trail, look(), cam->orientationForTime(t), surfaceSize());
    scene.exhaustive = _exhaustive.load();
    return scene;
}

void TrailRenderer::renderForTime(const TimeStamp& t, bool flushNow) {
    // Cleared before anything is read: a request that comes in while this render runs
    // (main-thread commands and redraws set the flag without the lock) is then kept for the
    // next tick instead of being wiped out by a render that could not show it.
    _needToRender.store(false);
    _openGLRate.tick();
    makeCurrent();

    const TrailScene scene = sceneForTime(t);
    bool throughDepth = false;
    paintTrail(scene, [&](bool depth) {
        throughDepth = (depth || _alwaysThroughDepth.load()) &&
                       _depthFramebuffer.bind(static_cast<int>(scene.viewport.width),
                                              static_cast<int>(scene.viewport.height));
    });
    if (throughDepth) {
        _depthFramebuffer.copyTo(_openGLContext->defaultFramebufferObject());
    }
    drawHint(scene.viewport);
    drawNote(scene.viewport, t);
    glFlush();

    _needToFlush.store(true);
    if (flushNow) {
        flush();
    }
}

void TrailRenderer::flush() {
    _openGLContext->swapBuffers(_surface);
    if (!_presentedOnce.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { emit firstPresented(); }, Qt::QueuedConnection);
    }
    if (_presented) {
        _presented(_trail.empty() ? nullptr : _trail.front().get());
    }
    if (_textureContext) {
        _textureContext->task();
    }
    _needToFlush.store(false);
}

}  // namespace corvinel

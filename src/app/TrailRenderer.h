// The display side of the view: the GL context on the view's surface, the display link that
// ticks it, the frame queue and the texture context, the trail, and the render and present.
//
// Threads:
// - main thread: construction, initializeOpenGL(), setRefreshRate(), shutDown(), the
//   requests (redraw, setNeedToRender, resetCamera, setSurfaceSize) and the destructor;
// - display-link thread: outputForTime() and what it calls (renderForTime, transformFrame,
//   flush, the uploads); the GL context lives there after the set-up,
//   and the stop hook releases the GL objects there;
// - any thread: the atomic state's getters and setters, frameQueue() (thread-safe itself),
//   and code run on the display thread through displayLink()->run().
// Locks:
// - the view lock `_lock` (not recursive) guards `_trail`, the camera's pose
//   and every use of the GL context. `_camera` is an atomic shared pointer, so the tick can
//   ask a camera whether it moves without the lock and never reach a replaced one. `_length`,
//   `_zooming`, `_needToRender`, `_needToFlush`, `_flipped`, `_spinning`, `_exhaustive`, the
//   movie and surface sizes and the rate meters are atomics, read and written without the
//   lock. The hint's image and its change flag are the view lock's too.
// - order: the view lock, then the frame queue's mutex (taken inside the texture context's
//   copy), then the texture pool's (a texture released from the trail). The display link's
//   own mutex is never held while it calls out.
#pragma once

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/TrailPaint.h"
#include "core/Camera.h"
#include "core/FrameRate.h"
#include "core/HostClock.h"
#include "core/Size.h"
#include "core/Trail.h"
#include "platform/DisplayLink.h"
#include "platform/FrameQueue.h"
#include "platform/TextureContext.h"

class QOpenGLContext;

namespace corvinel {

class GLSurface;

class TrailRenderer : public QObject {
    Q_OBJECT

public:
    // The surface belongs to the view; it must exist until shutDown().
    explicit TrailRenderer(GLSurface* surface, QObject* parent = nullptr);
    ~TrailRenderer() override;  // shuts down

    // ---- life (main thread)
    // Makes the GL context and the texture context and starts the display link at the given
    // refresh rate. Runs once; false when OpenGL cannot be set up, and then nothing draws.
    bool initializeOpenGL(double refreshRate);
    bool tried() const { return _tried; }
    bool ready() const { return _ready.load(std::memory_order_acquire); }
    void setRefreshRate(double hz);
    // Stops the display, releasing the GL objects on their own thread, and refuses pictures
    // from then on. Sources should be gone first. Final: the renderer does not start again.
    void shutDown();
    // The display connection is gone: stops the ticks without a GL call (the GL objects are
    // left for the process's end). When displayThreadStuck, the display thread is held
    // inside the lost connection and is neither joined nor waited for.
    void abandon(bool displayThreadStuck);

    // ---- requests (any thread; no GL)
    // Asks for a render with the host time of this moment, presented at once.
    void redraw();
    void setNeedToRender() { _needToRender.store(true); }
    // A default camera at rest in place of the current one; the view lock is taken here.
    void resetCamera();
    // The GL surface's size in device pixels.
    void setSurfaceSize(SizeF size);

    // ---- state (any thread)
    std::mutex& viewLock() { return _lock; }
    std::shared_ptr<Camera> camera() const { return std::atomic_load(&_camera); }
    uint32_t length() const { return _length.load(); }
    void setLength(uint32_t length) { _length.store(length < 1 ? 1 : length); }
    double zooming() const { return _zooming.load(); }
    void setZooming(double z) { _zooming.store(z); }
    bool flipped() const { return _flipped.load(); }
    void setFlipped(bool f) { _flipped.store(f); }
    bool spinning() const { return _spinning.load(); }
    void setSpinning(bool on) { _spinning.store(on); }
    SizeF movieSize() const { return {_movieWidth.load(), _movieHeight.load()}; }
    void setMovieSize(SizeF s) {
        _movieWidth.store(s.width);
        _movieHeight.store(s.height);
    }
    bool needToRender() const { return _needToRender.load(); }
    bool needToFlush() const { return _needToFlush.load(); }
    const FrameRate& frameRate() const { return _quickTimeRate; }
    const FrameRate& renderRate() const { return _openGLRate; }
    // Frames in the trail, and their newest-first sequence numbers (view lock taken here).
    size_t trailSize();
    std::vector<int64_t> trailSequences();
    // Their places in the movie (seconds, -1 for live video), newest first, and the newest
    // one's (-1 when the trail is empty). View lock taken here.
    std::vector<double> trailPositions();
    double frontPosition();
    // Tests: calls fn with each frame of the trail, newest first, under the view lock (on the
    // display thread, with the GL context made current first, to read the textures back).
    void forEachTrailFrame(const std::function<void(const FrameTexture&)>& fn);
    // The most memory the viewer's pictures may take, in bytes (view lock taken here): the
    // trail's textures, and beside them the pictures in the frame queue, the source's
    // decoder and the pooled textures, which the trail yields to.
    size_t trailBudget();
    // What a trail may hold unless told otherwise: a quarter of the machine's memory.
    static size_t defaultTrailBudget();
    void setTrailBudget(size_t bytes);

    // A picture (in device pixels) drawn in the middle of the view while the trail is empty:
    // the empty view's hint. A null image takes it away. View lock taken here.
    void setHint(const QImage& image);
    bool hasHint();

    // ---- pictures of the view (Save Picture)
    // What the view shows at this moment: its frames (held until the still goes), the camera's
    // pose, the modes, the surface's size in device pixels. View lock taken here.
    struct Still {
        TrailScene scene;
        std::vector<FrameTextureRef> held;
    };
    std::shared_ptr<const Still> still();
    // The still rendered off screen (a framebuffer object on the display thread) at that size,
    // top row first, alpha premultiplied; a null image, and *error saying why, when it cannot
    // be. Main thread; waits for the display thread.
    QImage renderStill(std::shared_ptr<const Still> still, int width, int height, QString* error);
    SizeF surfaceSize() const { return {_surfaceWidth.load(), _surfaceHeight.load()}; }

    // The sources hand their pictures in here; it outlives every producer.
    FrameQueue& frameQueue() { return _frameQueue; }
    // Null until the set-up has succeeded.
    TextureContext* textureContext() { return _ready.load() ? _textureContext.get() : nullptr; }
    DisplayLink* displayLink() { return _displayLink.get(); }

    // Tests: every frame drawn, blended, with the depth test on a cleared buffer, as if nothing
    // could be left out. The picture must not change.
    void setExhaustive(bool on) { _exhaustive.store(on); }

    // Benchmarks: called after each presentation on the display thread, view lock held, with
    // the newest frame of the trail (null when empty). Set before the set-up.
    void setPresentedHook(std::function<void(const FrameTexture* newest)> hook) {
        _presented = std::move(hook);
    }

    // ---- the display tick and the renderer (display-link thread)
    // The tick: takes a due picture into the trail, renders when something changed, presents.
    void outputForTime(const TimeStamp& t);
    // With the view lock held and the GL context current:
    void renderForTime(const TimeStamp& t, bool flush);
    void transformFrame(int index);
    void flush();
    // Makes the GL context current; view lock held.
    void makeCurrent();

signals:
    // After a tick, on the main thread; at most one is pending at a time.
    void ticked();

private:
    // The trail, the camera (its zoom step taken) and the modes at t; view lock held.
    TrailScene sceneForTime(const TimeStamp& t);
    void takeNewImage(const TimeStamp& t);
    // Display thread, view lock held, GL context current.
    void drawHint(SizeF surface);
    void releaseHint();

    GLSurface* const _surface;
    std::mutex _lock;
    std::shared_ptr<Camera> _camera;  // std::atomic_load / atomic_store
    size_t _budget;                   // view lock
    FrameTrail<FrameTextureRef> _trail;
    FrameRate _quickTimeRate;
    FrameRate _openGLRate;
    std::atomic<uint32_t> _length{1};
    std::atomic<double> _zooming{0.0};
    std::atomic<bool> _needToRender{true};
    std::atomic<bool> _needToFlush{false};
    std::atomic<bool> _flipped{false};
    std::atomic<bool> _spinning{false};
    std::atomic<bool> _exhaustive{false};
    std::atomic<float> _movieWidth{0};
    std::atomic<float> _movieHeight{0};
    std::atomic<float> _surfaceWidth{0};
    std::atomic<float> _surfaceHeight{0};
    QImage _hintImage;                      // view lock
    bool _hintChanged = false;              // view lock: the texture is to be made again
    GLuint _hintTexture = 0;                // display thread
    std::atomic<bool> _ready{false};        // GL set up and the texture context made
    std::atomic<bool> _abandoned{false};    // the display is gone: no GL call any more
    std::atomic<bool> _tickPending{false};  // a ticked() is queued
    bool _tried = false;                    // main thread
    std::function<void(const FrameTexture*)> _presented;

    FrameQueue _frameQueue;
    std::unique_ptr<QOpenGLContext> _openGLContext;  // the display thread's once it runs
    std::unique_ptr<TextureContext> _textureContext;
    std::unique_ptr<DisplayLink> _displayLink;
};

}  // namespace corvinel

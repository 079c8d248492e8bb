// The display side of the view: the GL context on the view's surface, the display link that
// ticks it, the frame queue and the texture context, the trail, and the render and present.
//
// Threads:
// - main thread: construction, initializeOpenGL(), setRefreshRate(), shutDown(), abandon(),
//   setSurfaceShown(), the camera's moves, renderStill(), and the destructor; still() from any
//   thread (a recording's render thread takes one for each of its pictures);
// - display-link thread: the tick and what it calls (the uploads into the trail, the render,
//   the present); the GL context lives there after the set-up, and the stop hook releases the
//   GL objects there;
// - any thread: the requests (redraw, setZooming, setSurfaceSize, changeLook), the reads of the
//   look, the surface's size and the rate meters, and frameQueue() (thread-safe itself).
// Locks:
// - the view lock `_lock` (not recursive, the renderer's own) guards `_trail`, the camera's
//   pose, the hint's and the note's images and their change flags, the note's start, whether
//   the surface is shown, and every use of the GL context. `_camera` is an atomic shared
//   pointer, so the tick can ask a camera whether it moves without the lock and never reach a
//   replaced one. `_lookMutex` guards the look and the surface's size; it is innermost (taken
//   under the view lock by the tick, and nothing is taken while it is held). `_zooming`,
//   `_needToRender`, `_needToFlush`, `_exhaustive`, `_alwaysThroughDepth`, `_noteRendersFrom`
//   and the rate meters are atomics.
// - order: the view lock, then the frame queue's mutex (taken inside the texture context's
//   copy), then the texture pool's (a texture released from the trail). The display link's
//   own mutex is never held while it calls out.
// Tests and benchmarks reach the display link, the lock and the render by hand through
// RendererHooks (tests/support), the one friend.
#pragma once

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/render/TrailScene.h"
#include "core/Camera.h"
#include "core/FrameRate.h"
#include "core/HostClock.h"
#include "core/Size.h"
#include "core/Trail.h"
#include "platform/DisplayLink.h"
#include "platform/FrameQueue.h"
#include "platform/OffscreenFramebuffer.h"
#include "platform/TextureContext.h"

class QOpenGLContext;

namespace corvinel {

class GLSurface;
class RendererHooks;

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
    // initializeOpenGL() has run, whatever it found.
    bool setUpAttempted() const { return _setUpAttempted; }
    bool ready() const { return _ready.load(std::memory_order_acquire); }
    void setRefreshRate(double hz);
    // Stops the display, releasing the GL objects on their own thread, and refuses pictures
    // from then on. Sources should be gone first. Final: the renderer does not start again.
    void shutDown();
    // The display connection is gone: stops the ticks without a GL call (the GL objects are
    // left for the process's end). When `held` is the display thread, it is held inside the
    // lost connection and is neither joined nor waited for.
    void abandon(std::thread::id held);
    // The surface is about to be hidden (false) or is on the screen again (true). Nothing is
    // drawn or uploaded while it is hidden; a tick drawing at the moment of the hide has
    // ended when this returns.
    void setSurfaceShown(bool shown);

    // ---- requests (any thread; no GL)
    // Asks for a render with the host time of this moment, presented at once.
    void redraw();
    // How the trail looks, changed by fn from the next picture or render on (a length below
    // one is one). A change of mode or mirroring shows with the next render (ask for one); a
    // new length with the next picture. fn runs under the look's mutex: it only changes the
    // value.
    TrailLook look() const;
    void changeLook(const std::function<void(TrailLook&)>& fn);
    // The GL surface's size in device pixels.
    void setSurfaceSize(SizeF size);
    SizeF surfaceSize() const;
    // The camera moves by that much at every render while it is not 0 (a held zoom key).
    void setZooming(double step) { _zooming.store(step); }

    // ---- the camera (main thread)
    // Runs fn on the camera under the view lock, and asks for a render.
    void moveCamera(const std::function<void(Camera&)>& fn);
    // A default camera at rest in place of the current one, and a render asked for.
    void resetCamera();
    // The camera as it is now (its pose and any movement under way), read under the view lock.
    Camera camera();

    // ---- what the view shows (main thread)
    const FrameRate& frameRate() const { return _quickTimeRate; }
    const FrameRate& renderRate() const { return _openGLRate; }
    // The newest frame's place in the movie, seconds (-1 when the trail is empty or live).
    // View lock taken here.
    double frontPosition();
    // The host time the newest frame entered the program (its capture, for live video); 0
    // when the trail is empty. View lock taken here.
    uint64_t frontOrigin();
    // A picture (in device pixels) drawn in the middle of the view while the trail is empty:
    // the empty view's hint. A null image takes it away. View lock taken here.
    void setHint(const QImage& image);
    // A short note (a picture in device pixels) over the view's top left corner: drawn by the
    // next render, at full strength for kNoteHoldSeconds of the ticks' time, then fading out
    // over kNoteFadeSeconds, the ticks rendering while it fades and then no more for it. A new
    // note takes the place of one showing; a null image takes it away. Never in a still (Save
    // Picture) or an export. View lock taken here.
    void showNote(const QImage& image);
    static constexpr double kNoteHoldSeconds = 1.0;
    static constexpr double kNoteFadeSeconds = 0.5;

    // ---- pictures of the view (Save Picture)
    // What the view shows at this moment: its frames (held until the still goes), the camera's
    // pose, the look, the surface's size in device pixels. View lock taken here.
    struct Still {
        TrailScene scene;
        std::vector<FrameTextureRef> held;
    };
    std::shared_ptr<const Still> still();
    // The still rendered off screen (a framebuffer object on the display thread) at that size,
    // top row first, alpha premultiplied; a null image, and *error saying why, when it cannot
    // be. Main thread; waits for the display thread.
    QImage renderStill(std::shared_ptr<const Still> still, int width, int height, QString* error);

    // The view's GL context, for a context of another thread to share its textures with
    // (a recording); null before the set-up. Main thread.
    QOpenGLContext* openGLContext() const { return _openGLContext.get(); }

    // The sources hand their pictures in here; it outlives every producer.
    FrameQueue& frameQueue() { return _frameQueue; }
    // What a trail may hold unless told otherwise: a quarter of the machine's memory. The
    // trail's textures, and beside them the pictures in the frame queue, the source's
    // decoder and the pooled textures, which the trail yields to, stay within it.
    static size_t defaultTrailBudget();

signals:
    // After a tick, on the main thread; at most one is pending at a time.
    void ticked();
    // The first picture went to the screen (main thread, queued): a compositor may need the
    // window's own surface committed again before it shows the view's (see MyView).
    void firstPresented();

private:
    friend class RendererHooks;

    // ---- the display tick and the renderer (display-link thread)
    // The tick: takes a due picture into the trail, renders when something changed, presents.
    void outputForTime(const TimeStamp& t);
    // With the view lock held and the GL context current:
    void renderForTime(const TimeStamp& t, bool flush);
    void flush();
    // Makes the GL context current; view lock held.
    void makeCurrent();
    // The trail, the camera (its zoom step taken) and the look at t; view lock held.
    TrailScene sceneForTime(const TimeStamp& t);
    void takeNewImage(const TimeStamp& t);
    // Display thread, view lock held, GL context current.
    void drawHint(SizeF surface);
    void releaseHint();
    void drawNote(SizeF surface, const TimeStamp& t);
    void releaseNote();
    // How strongly a note is drawn that many seconds after it was first shown: 1 while it
    // holds, down to 0 at the fade's end.
    static float noteOpacity(double seconds);

    GLSurface* const _surface;
    std::mutex _lock;
    std::shared_ptr<Camera> _camera;  // std::atomic_load / atomic_store
    size_t _budget;                   // view lock
    FrameTrail<FrameTextureRef> _trail;
    int _trailStride = 1;  // view lock: the stride the trail was last trimmed to
    FrameRate _quickTimeRate;
    FrameRate _openGLRate;
    mutable std::mutex _lookMutex;  // guards the two below
    TrailLook _look;
    SizeF _surfaceSize{0, 0};
    std::atomic<double> _zooming{0.0};
    std::atomic<bool> _needToRender{true};
    std::atomic<bool> _needToFlush{false};
    std::atomic<bool> _exhaustive{false};
    std::atomic<bool> _alwaysThroughDepth{false};  // tests: every draw as one that tests depth
    // Benchmarks: off, a long trail's textures carry no mipmaps (the pictures alone, drawn
    // bilinearly, as a reference).
    std::atomic<bool> _mipmaps{true};
    QImage _hintImage;                      // view lock
    bool _hintChanged = false;              // view lock: the texture is to be made again
    GLuint _hintTexture = 0;                // display thread
    std::atomic<bool> _ready{false};        // GL set up and the texture context made
    std::atomic<bool> _abandoned{false};    // the display is gone: no GL call any more
    bool _surfaceShown = true;              // view lock
    std::atomic<bool> _tickPending{false};  // a ticked() is queued
    std::atomic<bool> _presentedOnce{false};
    bool _setUpAttempted = false;  // main thread
    // Benchmarks: called after each presentation on the display thread, view lock held, with
    // the newest frame of the trail (null when empty). Set before the set-up.
    std::function<void(const FrameTexture*)> _presented;
    // Where the draws that test depth go (the window has no depth buffer); display thread.
    OffscreenFramebuffer _depthFramebuffer{true};

    // The feedback note.
    QImage _noteImage;          // view lock; null once the note has gone
    bool _noteChanged = false;  // view lock: the texture is to be made again
    uint64_t _noteStart = 0;    // view lock: host time of its first render, or 0
    GLuint _noteTexture = 0;    // display thread
    // The host time from which each tick renders for the note's fade; the largest value
    // while no note fades.
    std::atomic<uint64_t> _noteRendersFrom{~uint64_t(0)};

    FrameQueue _frameQueue;
    std::unique_ptr<QOpenGLContext> _openGLContext;  // the display thread's once it runs
    std::unique_ptr<TextureContext> _textureContext;
    std::unique_ptr<DisplayLink> _displayLink;
};

}  // namespace corvinel

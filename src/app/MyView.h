// The window's one view: owner of the frame trail, the camera, the GL context, the display
// link, the texture context and the current source, and the target of every command.
//
// Threads:
// - main thread: construction, commands, key and mouse handlers, redraw requests, geometry
//   changes, source changes, info refresh, tear-down;
// - display-link thread: outputForTime() and every render, upload and presentation.
// The view lock `_lock` (not recursive) guards `_frames`, the camera's pose, `_previousSize`
// and every use of the GL context. `_camera` is an atomic shared pointer so the tick can ask
// a camera whether it moves without the lock and never reach a replaced one. `_length`,
// `_zooming`, `_needToRender`, `_needToFlush`, `_flipped`, `_movieSize` and the meters are
// atomics read and written without the lock.
#pragma once

#include <QOpenGLContext>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Camera.h"
#include "core/FrameRate.h"
#include "core/HostClock.h"
#include "core/InfoText.h"
#include "core/Size.h"
#include "platform/DisplayLink.h"
#include "platform/TextureContext.h"

class QAction;
class QLineEdit;
class QKeyEvent;
class QMouseEvent;

namespace corvinel {

class Movie;
class LiveVideo;
class GLSurface;
class PresetStore;

class MyView : public QWidget {
    Q_OBJECT

public:
    explicit MyView(QWidget* parent = nullptr);
    ~MyView() override;

    // ---- interface references (set by the window that builds the interface)
    QAction* _halfSizeItem = nullptr;
    QAction* _normalSizeItem = nullptr;
    QAction* _doubleSizeItem = nullptr;
    QAction* _fillScreenItem = nullptr;
    QAction* _normalModeItem = nullptr;
    QAction* _stackedModeItem = nullptr;
    QAction* _spinningModeItem = nullptr;
    QPointer<QWidget> _infoPanel;
    QPointer<QLineEdit> _quickTimeSizeField;
    QPointer<QLineEdit> _quickTimeRateField;
    QPointer<QLineEdit> _quickTimeCountField;
    QPointer<QLineEdit> _openGLSizeField;
    QPointer<QLineEdit> _openGLRateField;

    // ---- life, GL set-up and the display tick
    void initializeOpenGL();
    // Asks for a render with the host time of this moment, presented at once; no GL here.
    void redraw();
    int outputForTime(const TimeStamp& t);
    void resetCamera();
    // Disposes of the source and stops the display, releasing the GL objects on their own
    // thread. For tear-down, and when the window's native surface goes away.
    void shutDownOpenGL();
    bool openGLReady() const { return _textureContext != nullptr; }
    bool openGLFailed() const { return _openGLTried && !_textureContext; }

    // ---- the renderer (view lock held, GL current: display-link thread)
    void renderForTime(const TimeStamp& t, bool flush);
    void transformFrame(int index);
    double projectedFrameDepth(int index);
    void flush();

    // ---- sources
    // Opens the movie at path; false (and a message) when it cannot be played.
    bool openMovie(const QString& path);
    void disposeVideo();
    // Tells the user why something could not be done: a window-modal message box that does
    // not block, and one line on standard error.
    void reportFailure(const QString& message);
    QString lastFailure() const { return _lastFailure; }
    // Tests: failures go to standard error and lastFailure() only, no message box.
    void setQuietFailures(bool quiet) { _quietFailures = quiet; }

    // ---- window fit
    void setSize(QSizeF size, bool animate);

    // ---- menu commands (each receives the item that sent it)
    void open(QAction* sender);
    void live(QAction* sender);
    void showInfo(QAction* sender);
    void halfSize(QAction* sender);
    void normalSize(QAction* sender);
    void doubleSize(QAction* sender);
    void fillScreen(QAction* sender);
    void toggleSize(QAction* item);
    void normalMode(QAction* sender);
    void stackedMode(QAction* sender);
    void spinningMode(QAction* sender);
    void toggleMode(QAction* item);
    void toggleItem(QAction* item, QAction* const* others, int count);
    void increaseLength(QAction* sender);
    void decreaseLength(QAction* sender);
    void changeLength(int32_t step);
    void updateInfo();

    // ---- keyboard and mouse
    bool keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);
    void mouseMotion(QMouseEvent* event, bool dragged);

    // ---- the state, for the shell and for tests
    std::mutex& viewLock() { return _lock; }
    DisplayLink* displayLink() { return _displayLink.get(); }
    TextureContext* textureContext() { return _textureContext.get(); }
    std::shared_ptr<Camera> camera() const { return std::atomic_load(&_camera); }
    uint32_t length() const { return _length.load(); }
    void setLength(uint32_t length) { _length.store(length < 1 ? 1 : length); }
    double zooming() const { return _zooming.load(); }
    void setZooming(double z) { _zooming.store(z); }
    bool flipped() const { return _flipped.load(); }
    void setFlipped(bool f) { _flipped.store(f); }
    SizeF movieSize() const { return {_movieWidth.load(), _movieHeight.load()}; }
    void setMovieSize(SizeF s) {
        _movieWidth.store(s.width);
        _movieHeight.store(s.height);
    }
    bool needToRender() const { return _needToRender.load(); }
    bool needToFlush() const { return _needToFlush.load(); }
    bool spinning() const { return _spinning.load(); }
    void setSpinning(bool on) { _spinning.store(on); }
    // Makes the GL context current; only on the display thread, view lock held.
    void makeCurrent();
    void setNeedToRender() { _needToRender.store(true); }
    const FrameRate& frameRate() const { return _quickTimeRate; }
    const FrameRate& renderRate() const { return _openGLRate; }
    Movie* movie() const { return _movie.get(); }
    LiveVideo* liveVideo() const { return _liveVideo.get(); }
    // Frames in the trail (view lock taken here).
    size_t trailSize();
    // The trail's newest-first sequence numbers (view lock taken here).
    std::vector<int64_t> trailSequences();
    // Benchmarks: called after each presentation on the display thread, view lock held,
    // with the newest frame of the trail (null when empty). Set before the view is shown.
    std::function<void(const FrameTexture* newest)> _presented;
    // The most texture memory the trail may hold, in bytes.
    size_t trailBudget() const { return _trailBudget; }
    void setTrailBudget(size_t bytes) { _trailBudget = bytes; }
    // The viewpoint presets; the user's preferences unless another store was set.
    PresetStore& presetStore();
    void setPresetStore(std::shared_ptr<PresetStore> store) { _presetStore = std::move(store); }
    // The bounds in logical pixels; the GL size in device pixels.
    SizeF boundsSize() const;

signals:
    // Emitted on the main thread once the GL set-up has been attempted.
    void openGLInitialized(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void takeNewImage(const TimeStamp& t);

    // ---- owned state
    std::mutex _lock;
    std::shared_ptr<Camera> _camera;      // std::atomic_load / atomic_store
    std::deque<FrameTextureRef> _frames;  // newest first; view lock
    FrameRate _quickTimeRate;
    FrameRate _openGLRate;
    std::atomic<uint32_t> _length{1};
    std::atomic<double> _zooming{0.0};
    std::atomic<bool> _needToRender{true};
    std::atomic<bool> _needToFlush{false};
    std::atomic<bool> _flipped{false};
    std::atomic<float> _movieWidth{0};
    std::atomic<float> _movieHeight{0};
    std::atomic<bool> _spinning{false};   // mirrors _spinningModeItem's state
    SizeF _previousSize;                  // view lock
    std::atomic<float> _surfaceWidth{0};  // device pixels of the GL surface
    std::atomic<float> _surfaceHeight{0};
    size_t _trailBudget;
    size_t _trailBytes = 0;                 // view lock
    std::atomic<bool> _ready{false};        // GL set up and the texture context made
    std::atomic<bool> _infoPending{false};  // an info refresh is queued
    std::optional<QPointF> _lastMouse;      // global position of the last mouse event
    std::shared_ptr<PresetStore> _presetStore;
    InfoRefreshLimiter _infoLimiter;
    QString _lastFailure;
    bool _quietFailures = false;

    bool _openGLTried = false;      // stands for the pixel format: the set-up runs once
    GLSurface* _surface = nullptr;  // owned through its container widget
    QWidget* _surfaceContainer = nullptr;
    std::unique_ptr<QOpenGLContext> _openGLContext;
    std::unique_ptr<DisplayLink> _displayLink;
    std::unique_ptr<TextureContext> _textureContext;

    std::unique_ptr<Movie> _movie;
    std::unique_ptr<LiveVideo> _liveVideo;
};

int MyOutputCallback(DisplayLink* link, const TimeStamp& now, const TimeStamp& output,
                     uint64_t flagsIn, uint64_t* flagsOut, void* context);

}  // namespace corvinel

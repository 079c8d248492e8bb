// The renderer's life and its display tick: GL set-up, ticks, the trail, tear-down.
#include "app/render/TrailRenderer.h"

#include <unistd.h>

#include <QMetaObject>
#include <QOpenGLContext>

#include <algorithm>
#include <cstdio>

#include "platform/GLSurface.h"

namespace corvinel {

// A quarter of the machine's memory.
size_t TrailRenderer::defaultTrailBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return size_t(1) << 30;
    }
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize) / 4;
}

namespace {
// The picture size limit until the GL set-up tells the real one.
constexpr int kFallbackMaxPictureSize = 2048;
}  // namespace

TrailRenderer::TrailRenderer(GLSurface* surface, QObject* parent)
    : QObject(parent),
      _surface(surface),
      _camera(std::make_shared<Camera>()),
      _budget(defaultTrailBudget()),
      _trail(_budget),
      _frameQueue(kFallbackMaxPictureSize) {}

TrailRenderer::~TrailRenderer() {
    shutDown();
}

bool TrailRenderer::initializeOpenGL(double refreshRate) {
    if (_setUpAttempted) {
        return ready();
    }
    _setUpAttempted = true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(GLSurface::surfaceFormat());
    _surface->create();
    if (!context->create() || !context->makeCurrent(_surface)) {
        std::fprintf(
            stderr, "corvinel: %s\n",
            tr("OpenGL could not be set up; the view stays red").toLocal8Bit().constData());
        return false;
    }
    _openGLContext = std::move(context);
    auto textureContext = std::make_unique<TextureContext>(_frameQueue);
    _openGLContext->doneCurrent();

    _displayLink = std::make_unique<DisplayLink>(
        [this](const TimeStamp&, const TimeStamp& output) { outputForTime(output); });
    _displayLink->setRefreshRate(refreshRate);
    _displayLink->setStopHook([this] {
        // On the display thread, with nothing ticking any more.
        if (_abandoned.load()) {
            return;
        }
        std::lock_guard lock(_lock);
        const bool current = _openGLContext->makeCurrent(_surface);
        _trail.clear();
        if (current) {
            releaseHint();
            releaseNote();
            _depthFramebuffer.release();
        }
        _textureContext.reset();
        if (current) {
            _openGLContext->doneCurrent();
        }
        _openGLContext.reset();
    });
    _displayLink->start();
    _openGLContext->moveToThread(_displayLink->thread());
    // Ticks before this point find no texture context and do nothing.
    _textureContext = std::move(textureContext);
    _ready.store(true, std::memory_order_release);
    return true;
}

void TrailRenderer::setRefreshRate(double hz) {
    if (_displayLink) {
        _displayLink->setRefreshRate(hz);
    }
}

void TrailRenderer::shutDown() {
    _frameQueue.abort();
    _ready.store(false);
    if (_displayLink) {
        _displayLink->stop();  // the stop hook releases the GL objects on their own thread
        _displayLink.reset();
    }
    std::lock_guard lock(_lock);
    _trail.clear();
}

void TrailRenderer::abandon(std::thread::id held) {
    _abandoned.store(true);
    _ready.store(false);
    _frameQueue.abort();
    if (_displayLink && !_displayLink->runsOn(held)) {
        _displayLink->stop();
    }
}

void TrailRenderer::setSurfaceShown(bool shown) {
    {
        std::lock_guard lock(_lock);
        _surfaceShown = shown;
    }
    if (shown) {
        redraw();
    }
}

void TrailRenderer::redraw() {
    _needToRender.store(true);
    if (_displayLink) {
        _displayLink->wake();
    }
}

void TrailRenderer::resetCamera() {
    std::lock_guard lock(_lock);
    std::atomic_store(&_camera, std::make_shared<Camera>());
    _needToRender.store(true);
}

void TrailRenderer::moveCamera(const std::function<void(Camera&)>& fn) {
    {
        std::lock_guard lock(_lock);
        fn(*std::atomic_load(&_camera));
    }
    _needToRender.store(true);
}

Camera TrailRenderer::camera() {
    std::lock_guard lock(_lock);
    return *std::atomic_load(&_camera);
}

TrailLook TrailRenderer::look() const {
    std::lock_guard lock(_lookMutex);
    return _look;
}

void TrailRenderer::changeLook(const std::function<void(TrailLook&)>& fn) {
    std::lock_guard lock(_lookMutex);
    fn(_look);
    _look.length = std::max<uint32_t>(1, _look.length);
    _look.stride = std::max(1, _look.stride);
}

void TrailRenderer::setSurfaceSize(SizeF size) {
    std::lock_guard lock(_lookMutex);
    _surfaceSize = size;
}

SizeF TrailRenderer::surfaceSize() const {
    std::lock_guard lock(_lookMutex);
    return _surfaceSize;
}

void TrailRenderer::makeCurrent() {
    _openGLContext->makeCurrent(_surface);
}

void TrailRenderer::outputForTime(const TimeStamp& t) {
    if (!_ready.load(std::memory_order_acquire)) {
        return;
    }
    // The lock is taken only when there is something to do, and what is done is done only
    // while the surface is shown.
    std::unique_lock lock(_lock, std::defer_lock);
    const auto shown = [&] {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        return _surfaceShown;
    };
    if (_frameQueue.isNewImageAvailable(t) && shown()) {
        _quickTimeRate.tick();
        takeNewImage(t);
    }
    // The camera is held by a shared pointer: a reset on the main thread cannot free the one
    // asked here.
    const bool moving = std::atomic_load(&_camera)->isAnimatedForTime(t);
    // A fading note asks for each render of its fade, and for none while it holds.
    const bool fading = t.hostTime >= _noteRendersFrom.load();
    if ((_needToRender.load() || moving || fading || _zooming.load() != 0.0) && shown()) {
        renderForTime(t, false);
    }
    if (_needToFlush.load() && shown()) {
        flush();
    }
    if (lock.owns_lock()) {
        lock.unlock();
    }
    if (!_tickPending.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                _tickPending.store(false);
                emit ticked();
            },
            Qt::QueuedConnection);
    }
}

void TrailRenderer::takeNewImage(const TimeStamp& t) {
    makeCurrent();
    // A trail made again after a seek comes as several pictures at once: a few of them per
    // tick, the newest first, so that the front is shown at once and the tick stays short.
    constexpr int kMostPerTick = 4;
    const TrailLook now = look();
    const uint32_t length = now.length;
    const int stride = now.stride;
    // A trail of more than one frame draws most of them smaller than their pictures.
    _textureContext->queue().setMipmaps(length > 1 && _mipmaps.load());
    if (stride != _trailStride) {
        // A new stride keeps what lies on it; the rest comes as the movie plays on.
        _trail.keepStride(stride);
        _trailStride = stride;
    }
    for (int taken = 0; taken < kMostPerTick; ++taken) {
        FrameTextureRef image;
        if (_textureContext->copyImageForTime(t, &image) != 0 || !image) {
            return;  // only that frame is lost; the trail stays as it was
        }
        const Picture::Place place = image->place;
        if (place == Picture::Place::Restart) {
            _trail.clear();
        }
        // One budget for all the viewer holds: the trail gets what is left of it by the
        // pictures in memory (queued, spare, converting), the source's decoder, and the
        // textures outside the trail (pooled; this new one is the trail's from now on).
        const size_t textures = _textureContext->textureBytes();
        const size_t inTrail = _trail.bytes() + image->bytes();
        const size_t outside =
            _frameQueue.heldBytes() + (textures > inTrail ? textures - inTrail : 0);
        _trail.setBudget(_budget > outside ? _budget - outside : 0);
        // A picture on the stride was not passed over: the newer ones due with it follow.
        const bool stays = stride > 1 && onStride(image->number, stride);
        if (place == Picture::Place::Behind) {
            _trail.pushBack(std::move(image), length);
        } else {
            _trail.push(std::move(image), length, stride);
        }
        _needToRender.store(true);
        if ((place == Picture::Place::Front && !stays) || !_frameQueue.isNewImageAvailable(t)) {
            return;
        }
    }
}

double TrailRenderer::frontPosition() {
    std::lock_guard lock(_lock);
    return _trail.empty() ? -1 : _trail.front()->position;
}

uint64_t TrailRenderer::frontOrigin() {
    std::lock_guard lock(_lock);
    return _trail.empty() ? 0 : _trail.front()->originHost;
}

}  // namespace corvinel

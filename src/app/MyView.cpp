// The view's life: state, GL set-up, the display tick, redraws, camera reset, tear-down.
#include "app/MyView.h"

#include <unistd.h>

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstdio>

#include "platform/GLSurface.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
size_t defaultTrailBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return size_t(1) << 30;
    }
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize) / 4;
}
}  // namespace

int MyOutputCallback(DisplayLink*, const TimeStamp&, const TimeStamp& output, uint64_t, uint64_t*,
                     void* context) {
    return static_cast<MyView*>(context)->outputForTime(output);
}

MyView::MyView(QWidget* parent)
    : QWidget(parent), _camera(std::make_shared<Camera>()), _trailBudget(defaultTrailBudget()) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumSize(16, 16);
    _surface = new GLSurface();
    _surfaceContainer = QWidget::createWindowContainer(_surface, this);
    _surfaceContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    _surfaceContainer->setFocusPolicy(Qt::NoFocus);
    connect(_surface, &GLSurface::exposed, this, [this] {
        if (!_openGLTried) {
            initializeOpenGL();
        }
        redraw();
    });
    // A closed window loses its native windows; nothing may draw into this one after that.
    connect(_surface, &GLSurface::aboutToBeDestroyed, this, &MyView::shutDownOpenGL);
}

MyView::~MyView() {
    // The surface goes with the base class, after this object's members.
    disconnect(_surface, nullptr, this, nullptr);
    shutDownOpenGL();
}

void MyView::shutDownOpenGL() {
    // Sources first: a movie's decoder may be waiting to hand a picture to the texture
    // context, which must outlive it.
    disposeVideo();
    _ready.store(false);
    if (_displayLink) {
        _displayLink->stop();  // the stop hook releases the GL objects on their own thread
        _displayLink.reset();
    }
    std::lock_guard lock(_lock);
    _frames.clear();
}

SizeF MyView::boundsSize() const {
    return {static_cast<float>(width()), static_cast<float>(height())};
}

void MyView::initializeOpenGL() {
    if (_openGLTried) {
        return;
    }
    _openGLTried = true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(GLSurface::surfaceFormat());
    _surface->create();
    if (!context->create() || !context->makeCurrent(_surface)) {
        std::fprintf(stderr, "corvinel: OpenGL could not be set up; the view stays red\n");
        _surfaceContainer->hide();
        update();
        emit openGLInitialized(false);
        return;
    }
    _openGLContext = std::move(context);
    auto textureContext = std::make_unique<TextureContext>();
    _openGLContext->doneCurrent();

    _displayLink =
        std::make_unique<DisplayLink>([this](const TimeStamp& now, const TimeStamp& output) {
            MyOutputCallback(_displayLink.get(), now, output, 0, nullptr, this);
        });
    QScreen* screen = window()->screen();
    _displayLink->setRefreshRate(screen ? screen->refreshRate() : 60.0);
    if (QWindow* handle = window()->windowHandle()) {
        // Ticks follow the refresh of the screen the window is on.
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* now) {
            if (_displayLink) {
                _displayLink->setRefreshRate(now ? now->refreshRate() : 60.0);
            }
        });
    }
    _displayLink->setStopHook([this] {
        // On the display thread, with nothing ticking any more.
        std::lock_guard lock(_lock);
        const bool current = _openGLContext->makeCurrent(_surface);
        _frames.clear();
        _trailBytes = 0;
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
    _ready.store(true);
    resizeEvent(nullptr);
    emit openGLInitialized(true);
}

void MyView::redraw() {
    _needToRender.store(true);
    if (_displayLink) {
        _displayLink->wake();
    }
}

void MyView::paintEvent(QPaintEvent* event) {
    if (!_openGLTried && isVisible()) {
        initializeOpenGL();
    }
    if (!_ready.load()) {
        if (_openGLTried) {
            QPainter painter(this);
            painter.fillRect(event->rect(), Qt::red);
        }
        return;
    }
    redraw();
}

void MyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

void MyView::resizeEvent(QResizeEvent* event) {
    if (event) {
        QWidget::resizeEvent(event);
    }
    _surfaceContainer->setGeometry(rect());
    const qreal ratio = _surface->devicePixelRatio();
    _surfaceWidth.store(static_cast<float>(width() * ratio));
    _surfaceHeight.store(static_cast<float>(height() * ratio));
    redraw();
}

void MyView::makeCurrent() {
    _openGLContext->makeCurrent(_surface);
}

int MyView::outputForTime(const TimeStamp& t) {
    if (!_ready.load(std::memory_order_acquire)) {
        return 0;
    }
    std::unique_lock lock(_lock, std::defer_lock);
    if (_textureContext->isNewImageAvailable(t)) {
        _quickTimeRate.tick();
        lock.lock();
        takeNewImage(t);
    }
    // The camera is held by a shared pointer: a reset on the main thread cannot free the one
    // asked here.
    const bool moving = camera()->isAnimatedForTime(t);
    if (_needToRender.load() || moving || _zooming.load() != 0.0) {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        renderForTime(t, false);
    }
    if (_needToFlush.load()) {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        flush();
    }
    const bool didWork = lock.owns_lock();
    if (didWork) {
        lock.unlock();
    }
    if (!_infoPending.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                _infoPending.store(false);
                updateInfo();
            },
            Qt::QueuedConnection);
    }
    return 0;
}

void MyView::takeNewImage(const TimeStamp& t) {
    const uint32_t length = _length.load();
    while (!_frames.empty() && _frames.size() >= length) {
        _trailBytes -= _frames.back()->bytes();
        _frames.pop_back();
    }
    makeCurrent();
    FrameTextureRef image;
    if (_textureContext->copyImageForTime(t, &image) != 0 || !image) {
        return;
    }
    // Old frames go first when the new one would pass the memory budget, whatever the
    // length; the newest is always kept.
    while (!_frames.empty() && _trailBytes + image->bytes() > _trailBudget) {
        _trailBytes -= _frames.back()->bytes();
        _frames.pop_back();
    }
    _trailBytes += image->bytes();
    _frames.push_front(std::move(image));
    _needToRender.store(true);
}

void MyView::resetCamera() {
    std::lock_guard lock(_lock);
    std::atomic_store(&_camera, std::make_shared<Camera>());
    _needToRender.store(true);
}

size_t MyView::trailSize() {
    std::lock_guard lock(_lock);
    return _frames.size();
}

std::vector<int64_t> MyView::trailSequences() {
    std::lock_guard lock(_lock);
    std::vector<int64_t> seq;
    for (const auto& f : _frames) {
        seq.push_back(f->sequence);
    }
    return seq;
}

}  // namespace corvinel

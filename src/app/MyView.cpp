// The view's life: the surface and the renderer, GL set-up, redraws, tear-down.
#include "app/MyView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "app/TrailRenderer.h"
#include "platform/GLSurface.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

MyView::MyView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumSize(16, 16);
    _surface = new GLSurface();
    _surfaceContainer = QWidget::createWindowContainer(_surface, this);
    _surfaceContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    _surfaceContainer->setFocusPolicy(Qt::NoFocus);
    _renderer = std::make_unique<TrailRenderer>(_surface);
    connect(_renderer.get(), &TrailRenderer::ticked, this, &MyView::updateInfo);
    connect(_surface, &GLSurface::exposed, this, [this] {
        if (!_renderer->tried()) {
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

void MyView::bindInterface(const Interface& items) {
    _items = items;
    _renderer->setSpinning(_items.spinningModeItem && _items.spinningModeItem->isChecked());
    updateInfo();
}

void MyView::shutDownOpenGL() {
    // Sources first: a movie's decoder may be waiting to hand a picture to the frame queue.
    disposeVideo();
    _renderer->shutDown();
}

void MyView::abandonDisplay(bool displayThreadStuck) {
    disposeVideo();
    _renderer->abandon(displayThreadStuck);
}

bool MyView::openGLReady() const {
    return _renderer->ready();
}

bool MyView::openGLFailed() const {
    return _renderer->tried() && !_renderer->ready();
}

SizeF MyView::boundsSize() const {
    return {static_cast<float>(width()), static_cast<float>(height())};
}

void MyView::initializeOpenGL() {
    if (_renderer->tried()) {
        return;
    }
    QScreen* screen = window()->screen();
    if (!_renderer->initializeOpenGL(screen ? screen->refreshRate() : 60.0)) {
        _surfaceContainer->hide();
        update();
        emit openGLInitialized(false);
        return;
    }
    if (QWindow* handle = window()->windowHandle()) {
        // Ticks follow the refresh of the screen the window is on.
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* now) {
            _renderer->setRefreshRate(now ? now->refreshRate() : 60.0);
        });
    }
    surfaceResized();
    emit openGLInitialized(true);
}

void MyView::redraw() {
    _renderer->redraw();
}

void MyView::paintEvent(QPaintEvent* event) {
    if (!_renderer->tried() && isVisible()) {
        initializeOpenGL();
    }
    if (!_renderer->ready()) {
        if (_renderer->tried()) {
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
    QWidget::resizeEvent(event);
    surfaceResized();
}

void MyView::surfaceResized() {
    _surfaceContainer->setGeometry(rect());
    const qreal ratio = _surface->devicePixelRatio();
    _renderer->setSurfaceSize(
        {static_cast<float>(width() * ratio), static_cast<float>(height() * ratio)});
    redraw();
}

}  // namespace corvinel

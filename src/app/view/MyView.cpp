// The view's life: the surface, the renderer and the controls, GL set-up, the hint, redraws,
// tear-down.
#include "app/view/MyView.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "app/control/CameraMenu.h"
#include "app/control/MovingPartsControl.h"
#include "app/control/RecentMenu.h"
#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/store/PreferenceStores.h"
#include "app/view/FailureBox.h"
#include "app/view/FeedbackNotes.h"
#include "core/HostClock.h"
#include "platform/GLSurface.h"

namespace corvinel {

namespace {
// The hint as a picture in device pixels: light lines centred on a transparent ground.
QImage hintImage(const QString& text, qreal ratio, QFont font) {
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.25);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() * 5 / 4);
    }
    const QFontMetricsF metrics(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    const qreal pad = metrics.height() * 0.5;
    const qreal lineHeight = metrics.lineSpacing() * 1.2;
    const QSizeF size(width + 2 * pad, lines.size() * lineHeight + 2 * pad);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(215, 215, 215));
    for (int i = 0; i < lines.size(); ++i) {
        painter.drawText(QRectF(pad, pad + i * lineHeight, width, lineHeight), Qt::AlignCenter,
                         lines.at(i));
    }
    return image;
}
}  // namespace

MyView::MyView(QWidget* parent, std::function<uint64_t()> clock)
    : QWidget(parent),
      _clock(clock ? std::move(clock) : std::function<uint64_t()>(HostClock::now)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumSize(16, 16);
    // What a screen reader calls the view; its keys are in the menus and the manual.
    setAccessibleName(tr("Trail view"));
    setAccessibleDescription(
        tr("The movie or the camera as a trail of its latest frames in depth"));
    _hintText =
        tr("Open a movie from the File menu,\nor drop a movie file here,\nor choose live video.");
    _surface = new GLSurface();
    _surfaceContainer = QWidget::createWindowContainer(_surface, this);
    _surfaceContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    _surfaceContainer->setFocusPolicy(Qt::NoFocus);
    _renderer = std::make_unique<TrailRenderer>(_surface);
    _failures = std::make_unique<FailureBox>(
        this, [this](std::function<void()> fn) { whenMapped(std::move(fn)); });
    _stores = std::make_unique<PreferenceStores>();
    _sources = std::make_unique<SourceControl>(*_renderer, *_stores);
    _movingParts = std::make_unique<MovingPartsControl>(*_sources, *_renderer);
    _exports = std::make_unique<ExportControl>(*_renderer, *_sources, *_stores, this);
    _cameras = std::make_unique<CameraMenu>(*_sources, *_stores);
    _recent = std::make_unique<RecentMenu>(*_sources, *_stores);
    _feedback = std::make_unique<FeedbackNotes>(*_renderer, *_stores, *_sources, this);
    _exports->setMovingParts(_movingParts.get());
    connect(_stores.get(), &PreferenceStores::failed, _failures.get(), &FailureBox::report);
    connect(_sources.get(), &SourceControl::failed, _failures.get(), &FailureBox::report);
    connect(_exports.get(), &ExportControl::failed, _failures.get(), &FailureBox::report);
    connect(_recent.get(), &RecentMenu::failed, _failures.get(), &FailureBox::report);
    connect(_sources.get(), &SourceControl::sourceChanged, this, &MyView::sourceChanged);
    connect(_sources.get(), &SourceControl::movieStarted, this, &MyView::movieStarted);
    connect(_renderer.get(), &TrailRenderer::ticked, this, &MyView::updateInfo);
    // Under a Wayland compositor the view's surface is a sub-surface of the window's, which
    // the compositor adds to the scene only when the window's own surface is committed after
    // it: a window with nothing else to paint would leave the view out for good.
    connect(_renderer.get(), &TrailRenderer::firstPresented, this, [this] { window()->update(); });
    connect(_surface, &GLSurface::exposed, this, [this] {
        if (!_renderer->setUpAttempted()) {
            initializeOpenGL();
        }
        _renderer->setSurfaceShown(true);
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
    showMode();
    _sources->bindItems(_items.playbackItems, _items.muteItem);
    std::vector<std::pair<QPointer<QAction>, double>> speeds;
    for (const QPointer<QAction>& item : _items.speedItems) {
        if (item) {
            speeds.emplace_back(item, item->data().toDouble());
        }
    }
    _sources->bindSpeedItems(std::move(speeds));
    std::vector<std::pair<QPointer<QAction>, int>> strides;
    for (const QPointer<QAction>& item : _items.strideItems) {
        if (item) {
            strides.emplace_back(item, item->data().toInt());
        }
    }
    _sources->bindStrideItems(std::move(strides), _items.strideStepItems);
    _cameras->bindMenu(_items.cameraMenu, _items.mirrorItem);
    _recent->bindMenu(_items.recentMenu);
    _exports->bindItem(_items.exportMovieItem);
    updateInfo();
    if (!_items.hint.isEmpty()) {
        setHintText(_items.hint);
    }
}

void MyView::shutDownOpenGL() {
    // Sources first: a movie's decoder may be waiting to hand a picture to the frame queue.
    _sources->stop();
    _renderer->shutDown();
}

SizeF MyView::boundsSize() const {
    return {static_cast<float>(width()), static_cast<float>(height())};
}

void MyView::initializeOpenGL() {
    if (_renderer->setUpAttempted()) {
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
    setHintText(_hintText);
    emit openGLInitialized(true);
}

void MyView::setHintText(const QString& text) {
    _hintText = text;
    if (_renderer->ready() && _hintWanted) {
        _renderer->setHint(hintImage(_hintText, _surface->devicePixelRatio(), font()));
    }
}

void MyView::dropHint() {
    if (_hintWanted) {
        _hintWanted = false;
        _renderer->setHint(QImage());
    }
}

void MyView::sourceChanged() {
    if (_sources->movie() || _sources->liveVideo()) {
        dropHint();
    }
    // Live video whose pictures have another size than those shown before (another mode or
    // another camera) fits the window to them at their normal size, as a movie does when it
    // opens; the camera stays where it is.
    const SizeF size = _renderer->look().source;
    if (_sources->liveVideo() && !(size == _sourceShown) && size.width > 0 && size.height > 0) {
        toggleSize(_items.normalSizeItem);
        fitWindow(QSizeF(size.width, size.height), true);
    }
    _sourceShown = size;
}

void MyView::whenMapped(std::function<void()> fn) {
    if (window()->testAttribute(Qt::WA_Mapped)) {
        fn();
        return;
    }
    _whenMapped.push_back(std::move(fn));
    watchForMapping();
}

void MyView::watchForMapping() {
    if (QWindow* handle = window()->windowHandle()) {
        handle->installEventFilter(this);
    }
}

bool MyView::eventFilter(QObject* watched, QEvent* event) {
    QWidget* win = window();
    if (event->type() == QEvent::Expose && (_fitWhenMapped || !_whenMapped.empty()) && win &&
        watched == win->windowHandle()) {
        // Next time round: the window takes its mapped state and its frame from this very
        // event.
        QTimer::singleShot(0, this, [this] {
            QWidget* w = window();
            if (!w || !w->testAttribute(Qt::WA_Mapped)) {
                return;
            }
            w->windowHandle()->removeEventFilter(this);
            // The window's place first, then what is shown over it.
            if (const std::optional<QSizeF> fit = std::exchange(_fitWhenMapped, std::nullopt)) {
                fitWindow(*fit, false);
            }
            for (auto& fn : std::exchange(_whenMapped, {})) {
                fn();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void MyView::redraw() {
    _renderer->redraw();
}

void MyView::paintEvent(QPaintEvent* event) {
    if (!_renderer->setUpAttempted() && isVisible()) {
        initializeOpenGL();
    }
    if (!_renderer->ready()) {
        if (_renderer->setUpAttempted()) {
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

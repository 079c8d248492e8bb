// Window fit: the window sized to a requested view size, keeping the source's aspect ratio;
// full screen.
// The geometry lives in core/WindowFit in y-up coordinates; Qt's y axis points down, so
// every rectangle is mirrored about y = 0 on the way in and out. Mirroring keeps the order
// of the clamps meaningful: the last one, which keeps the top edge inside, still wins.
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMargins>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QScreen>

#include <utility>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/MyView.h"
#include "core/WindowFit.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
constexpr int kFitAnimationMs = 150;
// A title bar and thin borders: near what the common window managers add (openbox: 20 px
// and 1 px), a little more rather than less, so that a guess keeps the frame inside.
constexpr QMargins kGuessedFrame(4, 30, 4, 4);

RectF yUp(const QRectF& r) {
    return {static_cast<float>(r.x()), static_cast<float>(-(r.y() + r.height())),
            static_cast<float>(r.width()), static_cast<float>(r.height())};
}

QRectF yDown(const RectF& r) {
    return {r.x, -(static_cast<double>(r.y) + r.height), r.width, r.height};
}
}  // namespace

void MyView::setSize(QSizeF size, bool animate) {
    fitWindow(size, animate);
    _renderer->resetCamera();
}

void MyView::movieStarted() {
    const Movie* movie = _sources->movie();
    if (QWidget* w = window()) {
        w->setWindowTitle(QFile::decodeName(QByteArray::fromStdString(movie->displayName())));
    }
    // A new movie opens at its normal size, and the size items say so.
    toggleSize(_items.normalSizeItem);
    const SizeF size = movie->naturalSize();
    setSize(QSizeF(size.width, size.height), true);
}

void MyView::fullScreen(QAction* sender) {
    QWidget* win = window();
    const bool on = !win->isFullScreen();
    if (on) {
        _beforeFullScreen = win->geometry();
        win->showFullScreen();
    } else {
        win->showNormal();
        if (_beforeFullScreen) {
            win->setGeometry(*std::exchange(_beforeFullScreen, std::nullopt));
        }
    }
    QAction* item = sender ? sender : _items.fullScreenItem.data();
    if (item) {
        item->setChecked(on);
    }
    redraw();
}

void MyView::fitWindow(QSizeF size, bool animate) {
    QWidget* win = window();
    QScreen* screen = win->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The frame counts as chrome, so that the whole of it (the title bar the window is moved
    // by, above all) stays in the visible area. Qt knows it only once the window manager has
    // mapped the window; until then it reads as none, and a guess stands in.
    const bool mapped = win->testAttribute(Qt::WA_Mapped);
    const QRect client = win->geometry();
    QMargins margins = kGuessedFrame;
    if (mapped) {
        const QRect qtFrame = win->frameGeometry();
        margins = QMargins(client.left() - qtFrame.left(), client.top() - qtFrame.top(),
                           qtFrame.right() - client.right(), qtFrame.bottom() - client.bottom());
    }
    const QRect frame = client.marginsAdded(margins);
    const RectF visible = yUp(QRectF(screen->availableGeometry()));
    RectF fitted =
        fitWindowFrame({static_cast<float>(size.width()), static_cast<float>(size.height())},
                       _renderer->look().source, visible, yUp(QRectF(frame)), boundsSize());
    // A very narrow source (1x1, 3x1000) would leave the menus no room.
    if (const auto* menus = win->findChild<QMenuBar*>()) {
        const float chromeW = static_cast<float>(margins.left() + margins.right());
        fitted =
            widenFrame(fitted, static_cast<float>(menus->sizeHint().width()) + chromeW, visible);
    }
    const QRect target = yDown(fitted).toRect().marginsRemoved(margins);
    if (!target.isValid()) {
        return;
    }
    // A Wayland compositor places the window itself, where it likes, and keeps that place as
    // the window grows: a window as large as the visible area would be left partly off it.
    // Where that is what fits, the compositor is asked to maximise it, which puts it on the
    // visible area; a smaller fit later makes it a normal window again first.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !win->isFullScreen()) {
        const bool fills = fitted.width >= visible.width - 1 || fitted.height >= visible.height - 1;
        if (fills) {
            _fitWhenMapped.reset();
            if (!win->isMaximized()) {
                win->showMaximized();
            }
            return;
        }
        if (win->isMaximized()) {
            win->showNormal();
        }
    }
    auto* running = win->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation"));
    if (running) {
        running->stop();
        delete running;
    }
    if (!mapped) {
        // Where the window goes is the window manager's choice as it maps it (a position set
        // now would be taken as the client's, under a title bar not yet there); the size is
        // ours. Once it is mapped and its frame is known, the fit is made again in full.
        win->resize(target.size());
        _fitWhenMapped = size;
        watchForMapping();
        return;
    }
    _fitWhenMapped.reset();  // a later request, made with the frame known, wins
    if (animate && win->isVisible()) {
        auto* animation = new QPropertyAnimation(win, "geometry", win);
        animation->setObjectName(QStringLiteral("fitAnimation"));
        animation->setDuration(kFitAnimationMs);
        animation->setStartValue(client);
        animation->setEndValue(target);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        win->setGeometry(target);
    }
}

}  // namespace corvinel

// Window fit: the window sized to a requested view size, keeping the source's aspect ratio.
// The geometry lives in core/WindowFit in y-up coordinates; Qt's y axis points down, so
// every rectangle is mirrored about y = 0 on the way in and out. Mirroring keeps the order
// of the clamps meaningful: the last one, which keeps the top edge inside, still wins.
#include <QGuiApplication>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QScreen>

#include "app/MyView.h"
#include "app/TrailRenderer.h"
#include "core/WindowFit.h"

namespace corvinel {

namespace {
constexpr int kFitAnimationMs = 150;

RectF yUp(const QRectF& r) {
    return {static_cast<float>(r.x()), static_cast<float>(-(r.y() + r.height())),
            static_cast<float>(r.width()), static_cast<float>(r.height())};
}

QRectF yDown(const RectF& r) {
    return {r.x, -(static_cast<double>(r.y) + r.height), r.width, r.height};
}
}  // namespace

void MyView::setSize(QSizeF size, bool animate) {
    QWidget* win = window();
    QScreen* screen = win->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect frame = win->frameGeometry();
        const QRect client = win->geometry();
        const RectF visible = yUp(QRectF(screen->availableGeometry()));
        RectF fitted =
            fitWindowFrame({static_cast<float>(size.width()), static_cast<float>(size.height())},
                           _renderer->movieSize(), visible, yUp(QRectF(frame)), boundsSize());
        // A very narrow source (1x1, 3x1000) would leave the menus no room.
        if (const auto* menus = win->findChild<QMenuBar*>()) {
            const float chromeW = static_cast<float>(frame.width() - client.width());
            fitted = widenFrame(fitted, static_cast<float>(menus->sizeHint().width()) + chromeW,
                                visible);
        }
        const QRect newFrame = yDown(fitted).toRect();
        // The window is placed by its client area; the decoration keeps its margins.
        const QRect target =
            newFrame.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                              client.right() - frame.right(), client.bottom() - frame.bottom());
        if (target.isValid()) {
            auto* running = win->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation"));
            if (running) {
                running->stop();
                delete running;
            }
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
    }
    _renderer->resetCamera();
}

}  // namespace corvinel

// Full screen under a window manager: the window covers its whole screen without its frame,
// and goes back to the size and place it had, frame and all.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

#include "Desktop.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "app/view/Timeline.h"
#include "support/WindowManager.h"

namespace corvinel {
namespace {

std::string describe(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
           std::to_string(r.x()) + "+" + std::to_string(r.y());
}

TEST(FullScreen, CoversTheScreenAndComesBackToWhereItWas) {
    const QString movie = sampleMovie();
    ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the movie";
    auto window = std::make_unique<MyWindow>();
    MyView* view = window->view();
    view->failures().setQuiet(true);
    QSignalSpy ready(view, &MyView::openGLInitialized);
    window->show();
    window->openFile(QFile::encodeName(movie));
    ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sources().movie() != nullptr; }, 20000));

    // At rest, decorated: the frame the window manager drew lies around the client area.
    QRect frame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frame = windowManager().frameOf(window.get());
            return !window->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation")) &&
                   frame != window->geometry() && frame == window->frameGeometry();
        },
        20000));
    const QRect before = window->geometry();
    const QRect screen = window->screen()->geometry();

    const bool timelineShown = window->timeline()->isVisible();
    auto* item = window->findChild<QAction*>(QStringLiteral("actionFullScreen"));
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frame = windowManager().frameOf(window.get());
            return window->isFullScreen() && window->geometry() == screen && frame == screen;
        },
        20000))
        << "window " << describe(window->geometry()) << ", frame " << describe(frame) << ", screen "
        << describe(screen);
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(window->timeline()->isVisible()) << "the timeline hides in full screen";
    // Escape glides the camera home (at once, in the view) and leaves full screen as it is.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(item->isChecked());

    QTest::keyClick(view, Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frame = windowManager().frameOf(window.get());
            return !window->isFullScreen() && window->geometry() == before &&
                   frame != window->geometry() && frame.contains(window->geometry());
        },
        20000))
        << "window " << describe(window->geometry()) << " instead of " << describe(before)
        << ", frame " << describe(frame);
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(window->timeline()->isVisible(), timelineShown) << "and comes back after it";
}

// As in players: a double click on the view goes full screen and back; there the menu bar
// hides, shows while the pointer is at the top edge or with F10, and hides again once the
// pointer leaves it or its menu closes; the items' shortcuts work all along.
TEST(FullScreen, ADoubleClickTogglesItAndTheMenuBarHidesThere) {
    auto window = std::make_unique<MyWindow>();
    MyView* view = window->view();
    view->failures().setQuiet(true);
    QSignalSpy ready(view, &MyView::openGLInitialized);
    window->show();
    ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation")) &&
                   windowManager().frameOf(window.get()) != window->geometry();
        },
        20000));
    const QRect before = window->geometry();
    const QRect screen = window->screen()->geometry();
    QMenuBar* bar = window->menuBar();
    // The pointer away from the top edge, where the menu bar would stay for it.
    QCursor::setPos(screen.center());

    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->isFullScreen() && window->geometry() == screen; }, 20000))
        << "window " << describe(window->geometry());
    EXPECT_FALSE(bar->isVisible());

    auto* mute = window->findChild<QAction*>(QStringLiteral("actionMute"));
    ASSERT_TRUE(mute);
    QSignalSpy muted(mute, &QAction::triggered);
    QTest::keyClick(window->windowHandle(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(muted.count(), 1) << "a shortcut of a hidden menu";

    // The pointer at the top edge, then off the menu bar.
    QMouseEvent top(QEvent::MouseMove, QPointF(200, 0), view->mapToGlobal(QPointF(200, 0)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &top);
    EXPECT_TRUE(bar->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->isVisible());

    // F10 shows it with its first menu open; Escape closes both, and the keys are the view's.
    QTest::keyClick(window->windowHandle(), Qt::Key_F10);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::activePopupWidget() == bar->actions().first()->menu(); },
        20000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QApplication::activePopupWidget() && !bar->isVisible() && view->hasFocus(); },
        20000));
    EXPECT_TRUE(window->isFullScreen());

    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !window->isFullScreen() && window->geometry() == before; }, 20000))
        << "window " << describe(window->geometry()) << " instead of " << describe(before);
    EXPECT_TRUE(bar->isVisible());
}

}  // namespace
}  // namespace corvinel

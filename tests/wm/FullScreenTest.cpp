// Full screen under a window manager: the window covers its whole screen without its frame,
// and goes back to the size and place it had, frame and all.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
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
}

}  // namespace
}  // namespace corvinel

// The info panel under a window manager: closed from its title bar, its menu item follows;
// it opens beside the main window, or over its view, never over its menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <string>

#include "Desktop.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/WindowManager.h"

namespace corvinel {
namespace {

TEST(Panel, ClosedFromItsTitleBarItsItemUnchecks) {
    MyWindow window;
    window.view()->failures().setQuiet(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    auto* item = window.findChild<QAction*>(QStringLiteral("actionShowInfo"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QWidget* panel = window.infoPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
    ASSERT_TRUE(item->isChecked());

    ASSERT_TRUE(windowManager().close(panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 20000));
    EXPECT_FALSE(item->isChecked());
    // The main window stays, and the item brings the panel back.
    EXPECT_TRUE(window.isVisible());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
}

// Where the panel opens: beside the main window when the screen has room for it there, else
// over the view's lower corner, and never over the menu bar.
TEST(Panel, OpensBesideTheWindowWhereThereIsRoomElseOverTheViewNeverOverTheMenus) {
    MyWindow window;
    window.view()->failures().setQuiet(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    auto* item = window.findChild<QAction*>(QStringLiteral("actionShowInfo"));
    auto* menus = window.findChild<QMenuBar*>();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(menus, nullptr);
    QWidget* panel = window.infoPanel();
    const QRect screen = window.screen()->availableGeometry();
    const auto describe = [](const QRect& r) {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
               std::to_string(r.x()) + "+" + std::to_string(r.y());
    };
    // The panel's frame once the window manager has framed it (as the X server has it: Qt
    // may not hear of the frame again when the panel is shown a second time).
    const auto shownPanel = [&] {
        item->trigger();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
        QRect frame;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                frame = windowManager().frameOf(panel);
                return frame != panel->geometry() && frame.contains(panel->geometry());
            },
            20000))
            << describe(frame) << " " << describe(panel->geometry());
        return frame;
    };
    const auto hidePanel = [&] {
        item->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 20000));
    };

    // A window at the screen's left, with room on its right.
    window.setGeometry(screen.left() + 40, screen.top() + 60, 640, 480);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect frame = windowManager().frameOf(&window);
            return window.size() == QSize(640, 480) && frame != window.geometry() &&
                   frame.contains(window.geometry());
        },
        20000));
    QRect main = windowManager().frameOf(&window);
    QRect frame = shownPanel();
    EXPECT_GT(frame.left(), main.right()) << describe(frame) << " beside " << describe(main);
    EXPECT_TRUE(screen.contains(frame)) << describe(frame);
    EXPECT_FALSE(frame.intersects(main));
    hidePanel();

    // A window that fills the screen: over the view, in its lower right corner.
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            main = windowManager().frameOf(&window);
            return window.isMaximized() && main.width() == screen.width() &&
                   main.contains(window.geometry()) &&
                   window.geometry().height() > screen.height() * 9 / 10;
        },
        20000))
        << describe(main);
    frame = shownPanel();
    const QRect menuBar(menus->mapToGlobal(QPoint(0, 0)), menus->size());
    const QRect view(window.view()->mapToGlobal(QPoint(0, 0)), window.view()->size());
    EXPECT_FALSE(frame.intersects(menuBar)) << describe(frame) << " over " << describe(menuBar);
    EXPECT_TRUE(view.contains(frame)) << describe(frame) << " in " << describe(view);
    EXPECT_GT(frame.center().x(), view.center().x());
    EXPECT_GT(frame.center().y(), view.center().y());
    // Its fields show their texts whole: the panel's own size is not cut by the screen.
    EXPECT_GE(panel->width(), panel->minimumSizeHint().width());
}

}  // namespace
}  // namespace corvinel

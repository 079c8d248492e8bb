// The info panel under a window manager: closed from its title bar, its menu item follows.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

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

}  // namespace
}  // namespace corvinel

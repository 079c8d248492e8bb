// The info panel beside the view on a real window under Xvfb: the keys it gets reach the view.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

#include "app/MyView.h"
#include "app/MyWindow.h"
#include "app/TrailRenderer.h"

namespace corvinel {
namespace {

class InfoPanel : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->setQuietFailures(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 20000));
        ASSERT_TRUE(view->openGLReady() || ready.wait(20000));
        ASSERT_TRUE(view->openGLReady());
        panel = window->infoPanel();
        window->findChild<QAction*>(QStringLiteral("actionShowInfo"))->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
    QWidget* panel = nullptr;
};

// Keys that arrive at the panel's window (a click or a window manager's shortcut gave it the
// focus) go where they would have gone in the main window.
TEST_F(InfoPanel, KeysThatReachThePanelDriveTheView) {
    QWindow* panelWindow = panel->windowHandle();
    ASSERT_NE(panelWindow, nullptr);
    TrailRenderer& renderer = *view->renderer();
    const uint32_t length = renderer.length();

    QTest::keyClick(panelWindow, Qt::Key_Period);
    EXPECT_EQ(renderer.length(), length + 5);
    QTest::keyClick(panelWindow, Qt::Key_Comma);
    EXPECT_EQ(renderer.length(), length);

    QTest::keyPress(panelWindow, Qt::Key_Up);
    EXPECT_GT(renderer.zooming(), 0.0);
    QTest::keyRelease(panelWindow, Qt::Key_Up);
    EXPECT_EQ(renderer.zooming(), 0.0);

    // Still a window of its own: the menu item that shows it keeps working.
    window->findChild<QAction*>(QStringLiteral("actionShowInfo"))->trigger();
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace corvinel

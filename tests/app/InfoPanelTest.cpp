// The info panel beside the view on a real window under Xvfb: the keys it gets reach the view,
// and its rates are those of the moment.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/FrameRate.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

class InfoPanel : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 20000));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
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
    const uint32_t length = renderer.look().length;

    QTest::keyClick(panelWindow, Qt::Key_Period);
    EXPECT_EQ(renderer.look().length, length + 5);
    QTest::keyClick(panelWindow, Qt::Key_Comma);
    EXPECT_EQ(renderer.look().length, length);

    QTest::keyPress(panelWindow, Qt::Key_Up);
    EXPECT_GT(RendererHooks::zooming(renderer), 0.0);
    QTest::keyRelease(panelWindow, Qt::Key_Up);
    EXPECT_EQ(RendererHooks::zooming(renderer), 0.0);

    // Still a window of its own: the menu item that shows it keeps working.
    window->findChild<QAction*>(QStringLiteral("actionShowInfo"))->trigger();
    EXPECT_FALSE(panel->isVisible());
}

// Paused, nothing new is shown and nothing is drawn: within the meters' window and a refresh,
// both rates read 0, and playing brings them back.
TEST_F(InfoPanel, RatesFallToZeroWhilePaused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(clips::makeTurnedClip(path.toStdString(), 0));
    ASSERT_TRUE(view->sources().openMovie(path)) << view->failures().last().toStdString();
    const MyView::Interface& items = view->interfaceItems();
    auto shown = [](const QLineEdit* field) { return field->text().toDouble(); };
    const int deadline =
        static_cast<int>(FrameRate::kWindowSeconds * 1000) + 2 * 500 + 10000;  // and a busy CI

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown(items.quickTimeRateField) > 0 && shown(items.openGLRateField) > 0; },
        deadline))
        << items.quickTimeRateField->text().toStdString() << " "
        << items.openGLRateField->text().toStdString();

    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_EQ(view->sources().movie()->rate(), 0.0f);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return items.quickTimeRateField->text() == QLatin1String("0.0") &&
                   items.openGLRateField->text() == QLatin1String("0.0");
        },
        deadline))
        << items.quickTimeRateField->text().toStdString() << " "
        << items.openGLRateField->text().toStdString();

    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(items.quickTimeRateField) > 0; }, deadline))
        << items.quickTimeRateField->text().toStdString();
}

}  // namespace
}  // namespace corvinel

// The info panel beside the view on a real window under Xvfb: the keys it gets reach the view,
// its rates are those of the moment, and its fields show their texts whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/InfoPanelLayout.h"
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

// Each field shows its text whole, the first digit as the last: those of a ten-second movie
// played at the slowest speed, and a text longer than any the panel was laid out for.
TEST_F(InfoPanel, EachFieldShowsItsTextWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ten.mp4"));
    const QString command = QStringLiteral(
                                "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                "testsrc2=size=1280x720:rate=25:duration=10 -c:v mpeg4 '%1'")
                                .arg(path);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
    ASSERT_TRUE(view->sources().openMovie(path)) << view->failures().last().toStdString();
    view->sources().setSpeed(1.0 / 16);
    const MyView::Interface& items = view->interfaceItems();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return items.positionField->text().endsWith(
                       QStringLiteral(" / 00:00:10.00 at 1/16\u00d7")) &&
                   !items.quickTimeSizeField->text().isEmpty();
        },
        20000))
        << items.positionField->text().toStdString();

    // What the field shows: the characters at its text area's two ends, the cursor (where
    // setting a text leaves it) at the end.
    const auto whole = [&](QLineEdit* field) {
        const QString text = field->text();
        field->setCursorPosition(static_cast<int>(text.size()));
        panel->repaint();
        const QRect area = field->contentsRect().marginsRemoved(field->textMargins());
        const int first = field->cursorPositionAt(QPoint(area.left() + 3, area.center().y()));
        const int last = field->cursorPositionAt(QPoint(area.right() - 3, area.center().y()));
        EXPECT_EQ(first, 0) << text.toStdString() << " shows from character " << first;
        EXPECT_EQ(last, text.size()) << text.toStdString() << " shows up to " << last;
    };
    for (QLineEdit* field : {items.quickTimeSizeField.data(), items.quickTimeRateField.data(),
                             items.quickTimeCountField.data(), items.openGLSizeField.data(),
                             items.openGLRateField.data(), items.positionField.data()}) {
        SCOPED_TRACE(field->accessibleName().toStdString());
        whole(field);
    }
    items.positionField->setText(QStringLiteral("123:45:07.80 / 123:45:10.00 at 1/16\u00d7"));
    QTest::qWait(0);
    whole(items.positionField);
}

// Where the panel goes for each room the screen leaves: beside the window (the right first),
// else over the view's lower right corner, never above the view's top.
TEST(InfoPanelPlace, BesideWhereThereIsRoomElseOverTheViewsLowerCorner) {
    const QRect screen(0, 0, 1920, 1200);
    const QSize panel(330, 210);
    const struct {
        const char* what;
        QRect window, view;
        QPoint place;
    } cases[] = {
        {"room on the right", {100, 100, 660, 530}, {101, 150, 658, 480}, {768, 100}},
        {"room on the left only", {1200, 100, 700, 530}, {1201, 150, 698, 480}, {862, 100}},
        {"low on the screen: still all on it",
         {100, 1000, 660, 530},
         {101, 1050, 658, 480},
         {768, 990}},
        {"the screen filled", {0, 0, 1920, 1200}, {0, 40, 1920, 1160}, {1582, 982}},
        {"a view smaller than the panel: at its top left",
         {0, 0, 1920, 1200},
         {0, 40, 200, 100},
         {0, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(infoPanelPlace(c.window, c.view, panel, screen), c.place);
    }
}

}  // namespace
}  // namespace corvinel

// Messages under a window manager: a failure at launch is told over the window, not where
// Qt guessed the window would be before the window manager placed it.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "Desktop.h"
#include "app/shell/MyWindow.h"
#include "app/view/MyView.h"
#include "support/WindowManager.h"

namespace corvinel {
namespace {

TEST(Message, AtLaunchTheBoxIsOverTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.mp4"));
    MyWindow window;
    // Launched as main() does: shown, then handed the file.
    window.show();
    window.openFile(QFile::encodeName(missing));

    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = window.findChild<QMessageBox*>();
            return box && box->isVisible();
        },
        20000));
    EXPECT_TRUE(box->text().contains(QStringLiteral("missing.mp4"))) << box->text().toStdString();

    // Both where the window manager put them, as the server has them: framed by it (taller
    // than their client areas), the box over the window. Qt's own idea of the frames can lag
    // the server's on a busy machine, so it is not waited for.
    QRect boxFrame, windowFrame;
    const bool placed = QTest::qWaitFor(
        [&] {
            boxFrame = windowManager().frameOf(box);
            windowFrame = windowManager().frameOf(&window);
            return boxFrame.height() > box->height() && windowFrame.height() > window.height() &&
                   windowFrame.contains(boxFrame.center());
        },
        20000);
    EXPECT_TRUE(placed);
    EXPECT_GT(boxFrame.height(), box->height());
    EXPECT_GT(windowFrame.height(), window.height());
    EXPECT_TRUE(windowFrame.contains(boxFrame.center()))
        << "box at " << boxFrame.x() << "," << boxFrame.y() << ", window at " << windowFrame.x()
        << "," << windowFrame.y() << " " << windowFrame.width() << "x" << windowFrame.height();
}

// Closed from its title bar (the window manager's close) while a failure message is up, the
// window closes and the message goes with it: Qt drops such a close to a window that a modal
// box blocks.
TEST(Message, TheWindowClosesWhileAMessageIsUp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MyWindow window;
    window.show();
    window.openFile(QFile::encodeName(dir.filePath(QStringLiteral("missing.mp4"))));
    QPointer<QMessageBox> box;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = window.findChild<QMessageBox*>();
            return box && box->isVisible() && windowManager().frameOf(box).height() > box->height();
        },
        20000));
    ASSERT_TRUE(windowManager().close(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    EXPECT_TRUE(box.isNull() || !box->isVisible());
}

}  // namespace
}  // namespace corvinel

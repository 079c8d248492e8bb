// Messages under a window manager: a failure at launch is told over the window, not where
// Qt guessed the window would be before the window manager placed it.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "Desktop.h"
#include "app/MyView.h"
#include "app/MyWindow.h"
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
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);

    // Both where the window manager put them, as the server has them.
    QRect boxFrame, windowFrame;
    const bool placed = QTest::qWaitFor(
        [&] {
            boxFrame = windowManager().frameOf(box);
            windowFrame = windowManager().frameOf(&window);
            return boxFrame.isValid() && windowFrame.isValid() &&
                   boxFrame == box->frameGeometry() && windowFrame == window.frameGeometry();
        },
        20000);
    EXPECT_TRUE(placed);
    EXPECT_TRUE(windowFrame.contains(boxFrame.center()))
        << "box at " << boxFrame.x() << "," << boxFrame.y() << ", window at " << windowFrame.x()
        << "," << windowFrame.y() << " " << windowFrame.width() << "x" << windowFrame.height();
}

}  // namespace
}  // namespace corvinel

// What the viewer tells: one line of its own on standard error per failure, and one message
// box at a time over the window.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <string>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/StandardError.h"

extern "C" {
#include <libavutil/log.h>
}

namespace corvinel {
namespace {

TEST(Messages, ACameraThatCannotBeOpenedIsToldInOneLineOfOurs) {
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);  // as the viewer logs
    MyView view;
    view.failures().setQuiet(true);
    setenv("CORVINEL_CAPTURE", "v4l2:/dev/video-none", 1);
    const std::string printed = standardErrorOf([&] { view.live(nullptr); });
    unsetenv("CORVINEL_CAPTURE");
    av_log_set_level(level);

    EXPECT_EQ(view.sources().liveVideo(), nullptr);
    EXPECT_EQ(printed, "corvinel: " + view.failures().last().toStdString() + "\n");
    EXPECT_NE(printed.find("/dev/video-none"), std::string::npos) << printed;
}

// A row of failures (a script handing over one bad file after another) leaves one box, which
// tells the latest and how many came; each is still a line on standard error. Once the box is
// closed, the next failure has a box of its own again, even before the closed one is gone.
TEST(Messages, FailuresInARowShareOneBoxThatTellsTheLatest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MyWindow window;
    MyView* view = window.view();
    QSignalSpy ready(view, &MyView::openGLInitialized);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(view->renderer()->ready());

    constexpr int kFailures = 12;
    const auto missing = [&](int i) { return dir.filePath(QStringLiteral("bad-%1.mkv").arg(i)); };
    const std::string printed = standardErrorOf([&] {
        for (int i = 0; i < kFailures; ++i) {
            window.handOver(QFile::encodeName(missing(i)));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return view->failures().last().contains(QFileInfo(missing(i)).fileName()); },
                20000))
                << view->failures().last().toStdString();
        }
    });
    for (int i = 0; i < kFailures; ++i) {
        EXPECT_NE(
            printed.find("corvinel: Could not open \u201cbad-" + std::to_string(i) + ".mkv\u201d"),
            std::string::npos)
            << printed;
    }
    QPointer<QMessageBox> box;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = window.findChild<QMessageBox*>();
            return box && box->isVisible();
        },
        20000));
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
    EXPECT_TRUE(box->text().contains(QStringLiteral("bad-%1.mkv").arg(kFailures - 1)))
        << box->text().toStdString();
    EXPECT_TRUE(box->informativeText().contains(QString::number(kFailures)))
        << box->informativeText().toStdString();

    // Closed, and a failure at once, while the closed box still waits to be deleted.
    box->close();
    EXPECT_FALSE(view->sources().openMovieFile(QFile::encodeName(missing(kFailures))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 20000));
    const QList<QMessageBox*> after = window.findChildren<QMessageBox*>();
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return after.first()->isVisible(); }, 20000));
    EXPECT_TRUE(after.first()->text().contains(QStringLiteral("bad-%1.mkv").arg(kFailures)))
        << after.first()->text().toStdString();
    EXPECT_EQ(after.first()->informativeText(), QString());
}

}  // namespace
}  // namespace corvinel

// Without OpenGL the view paints itself red and nothing else breaks. The check runs in a
// child process started with Qt's GL integration switched off.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>

#include "app/MyView.h"

namespace corvinel {
namespace {

TEST(NoOpenGL, ViewFillsRedAndRefusesToPlay) {
    // The variable marks the child process. Without it the test starts its own program again and
    // judges only how that run ended; with it, it skips the launch, which would otherwise repeat
    // without end, and makes the checks below.
    if (!qEnvironmentVariableIsSet("CORVINEL_TEST_CHILD")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVINEL_TEST_CHILD", "1");
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        child.setProcessEnvironment(env);
        // The parent sees no more than an exit code, so the child's failure messages go straight
        // to the parent's output.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The filter must spell this test's name exactly, or the child would not run the checks.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=NoOpenGL.ViewFillsRedAndRefusesToPlay"});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    MyView view;
    view.setQuietFailures(true);
    view.resize(120, 90);
    QSignalSpy initialized(&view, &MyView::openGLInitialized);
    view.show();
    // The signal may already have come during show(), and wait() returns true only for a new one,
    // so the count is looked at first.
    ASSERT_TRUE(initialized.count() > 0 || initialized.wait(20000));
    EXPECT_FALSE(initialized.first().first().toBool());
    EXPECT_TRUE(view.openGLFailed());
    EXPECT_FALSE(view.openGLReady());
    EXPECT_EQ(view.displayLink(), nullptr);
    EXPECT_FALSE(view.openMovie(QStringLiteral("anything.mp4")));

    const QImage image = view.grab().toImage();
    for (QPoint p : {QPoint(1, 1), QPoint(60, 45), QPoint(118, 88)}) {
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    }
}

}  // namespace
}  // namespace corvinel

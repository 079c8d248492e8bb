// Without OpenGL the view paints itself red and nothing else breaks. The check runs in a
// child process started with Qt's GL integration switched off.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

TEST(NoOpenGL, ViewFillsRedAndRefusesToPlay) {
    if (!qEnvironmentVariableIsSet("CORVINEL_TEST_CHILD")) {
        // Through the shell rather than QProcess: the thread sanitizer cannot follow Qt's fork.
        QString program = QCoreApplication::applicationFilePath();
        program.replace(QLatin1String("'"), QLatin1String("'\\''"));
        const QByteArray command = ("CORVINEL_TEST_CHILD=1 QT_XCB_GL_INTEGRATION=none '" + program +
                                    "' --gtest_filter=NoOpenGL.ViewFillsRedAndRefusesToPlay")
                                       .toLocal8Bit();
        const int status = std::system(command.constData());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    MyView view;
    view.failures().setQuiet(true);
    view.resize(120, 90);
    QSignalSpy initialized(&view, &MyView::openGLInitialized);
    view.show();
    ASSERT_TRUE(initialized.count() > 0 || initialized.wait(20000));
    EXPECT_FALSE(initialized.first().first().toBool());
    EXPECT_TRUE((view.renderer()->setUpAttempted() && !view.renderer()->ready()));
    EXPECT_FALSE(view.renderer()->ready());
    EXPECT_EQ(RendererHooks::displayLink(*view.renderer()), nullptr);
    // Open and a drop say why, naming the file, like any file that cannot be shown.
    EXPECT_FALSE(view.sources().openMovie(QStringLiteral("anything.mp4")));
    EXPECT_TRUE(view.failures().last().contains(QStringLiteral("anything.mp4")));
    EXPECT_TRUE(view.failures().last().contains(QStringLiteral("OpenGL")));
    QTemporaryDir dir;
    const QString dropped = dir.filePath(QStringLiteral("dropped.mp4"));
    QFile(dropped).open(QIODevice::WriteOnly);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(view).event(&drop);  // as the drag ends over the view
    EXPECT_TRUE(view.failures().last().contains(QStringLiteral("dropped.mp4")));
    EXPECT_TRUE(view.failures().last().contains(QStringLiteral("OpenGL")));

    const QImage image = view.grab().toImage();
    for (QPoint p : {QPoint(1, 1), QPoint(60, 45), QPoint(118, 88)}) {
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    }
}

}  // namespace
}  // namespace corvinel

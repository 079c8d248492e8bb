#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "Desktop.h"
#include "support/WindowManager.h"

namespace corvinel {
namespace {
WindowManager* gWindowManager = nullptr;
QTemporaryDir* gFolder = nullptr;
}  // namespace

WindowManager& windowManager() {
    return *gWindowManager;
}

QString sampleMovie() {
    static const QString path = [] {
        const QString file = gFolder->filePath(QStringLiteral("pattern.mp4"));
        const int status = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480:rate=30"),
             QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
        return status == 0 ? file : QString();
    }();
    return path;
}

}  // namespace corvinel

int main(int argc, char** argv) {
    // Before anything reads a path: preferences and caches go to the test locations.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    corvinel::WindowManager manager;
    // Listing the tests needs no window manager.
    if (!::testing::GTEST_FLAG(list_tests) && !manager.start()) {
        std::fprintf(stderr, "no window manager: %s\n", manager.why().toLocal8Bit().constData());
        return 1;
    }
    corvinel::gWindowManager = &manager;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    QApplication::setOrganizationName(QStringLiteral("Corvinel"));
    QTemporaryDir folder;
    corvinel::gFolder = &folder;
    return RUN_ALL_TESTS();
}

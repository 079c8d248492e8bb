#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
        // Through the shell, not QProcess: the thread sanitizer cannot follow the clone that
        // QProcess starts its child with.
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=30 -t 1 "
            "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
            file.toStdString() + "'";
        return std::system(command.c_str()) == 0 ? file : QString();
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

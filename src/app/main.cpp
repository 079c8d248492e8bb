#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "app/MyWindow.h"
#include "app/SingleInstance.h"
#include "sources/QuietLog.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Files that do not play are reported in the window; FFmpeg's own chatter about them is
    // kept to real errors.
    av_log_set_level(AV_LOG_ERROR);
    corvinel::QuietLog::install();
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    QApplication::setOrganizationName(QStringLiteral("Corvinel"));
    QApplication::setDesktopFileName(QStringLiteral("corvinel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvinel.svg")));

    // The desktop may hand over several files (%F); there is one view, so the first counts.
    // It goes absolute because a running instance has its own working directory.
    const QStringList args = QApplication::arguments();
    const QString file = args.size() > 1 ? QFileInfo(args.at(1)).absoluteFilePath() : QString();

    corvinel::SingleInstance instance;
    if (instance.sendToRunning(file)) {
        return 0;
    }
    instance.listen();

    corvinel::MyWindow window;
    QObject::connect(&instance, &corvinel::SingleInstance::fileReceived, &window,
                     &corvinel::MyWindow::handOver);
    window.show();
    window.openFile(file);
    return app.exec();
}

#include <QApplication>
#include <QIcon>

#include <filesystem>

#include "app/MyWindow.h"
#include "app/SingleInstance.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Files that do not play are reported in the window; FFmpeg's own chatter about them is
    // kept to real errors.
    av_log_set_level(AV_LOG_ERROR);
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    QApplication::setOrganizationName(QStringLiteral("Corvinel"));
    QApplication::setDesktopFileName(QStringLiteral("corvinel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvinel.svg")));

    // The desktop may hand over several files (%F); there is one view, so the first counts.
    // It goes absolute because a running instance has its own working directory. Qt has taken
    // its own options out of argv; what is left are the bytes of the names as given, which
    // QString could not hold when they are not valid in the locale's encoding.
    QByteArray file;
    if (argc > 1 && argv[1][0] != '\0') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argv[1], error);
        file = QByteArray::fromStdString(error ? std::string(argv[1]) : absolute.string());
    }

    corvinel::SingleInstance instance;
    if (instance.start(file) == corvinel::SingleInstance::Role::HandedOver) {
        return 0;
    }

    corvinel::MyWindow window;
    QObject::connect(&instance, &corvinel::SingleInstance::fileReceived, &window,
                     &corvinel::MyWindow::handOver);
    window.show();
    window.openFile(file);
    return app.exec();
}

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <filesystem>

#include "app/control/SourceControl.h"
#include "app/export/ChronoCommand.h"
#include "app/export/ExportCommand.h"
#include "app/export/RecordCommand.h"
#include "app/shell/CommandLine.h"
#include "app/shell/DisplayCheck.h"
#include "app/shell/DisplayLoss.h"
#include "app/shell/MyWindow.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/Translations.h"
#include "app/view/MyView.h"
#include "core/Identity.h"
#include "sources/QuietLog.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    if (corvinel::helpRequested(argc, argv)) {
        std::fputs(corvinel::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (corvinel::versionRequested(argc, argv)) {
        std::fputs(corvinel::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Qt takes its own options out of what it is given, and it is given only what comes before
    // "--". What it leaves are the bytes of the arguments as typed, which QString could not
    // hold for a name that is not valid in the locale's encoding.
    QByteArrayList given;
    for (int i = 1; i < argc; ++i) {
        given.append(QByteArray(argv[i]));
    }
    int qtArgc = corvinel::qtArgumentCount(argc, argv);
    if (corvinel::exportRequested(argc, argv)) {
        corvinel::prepareHeadlessExport();
    } else if (QString problem = corvinel::unreachableDisplay(qtArgc, argv); !problem.isEmpty()) {
        // Said in the user's language: a core application needs no display.
        int noArgs = 1;
        QCoreApplication core(noArgs, argv);
        const corvinel::Translations translations;
        problem = corvinel::unreachableDisplay(qtArgc, argv);
        std::fprintf(stderr, "corvinel: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    QApplication app(qtArgc, argv);
    // The command line's complaints and everything after in the user's language; the help
    // and the version, which only the manual's texts make, stay as written.
    const corvinel::Translations translations;
    QByteArrayList leftByQt;
    for (int i = 1; i < qtArgc; ++i) {
        leftByQt.append(QByteArray(argv[i]));
    }
    const corvinel::CommandLine line = corvinel::parseCommandLine(given, leftByQt);
    for (const QString& note : line.notes) {
        std::fprintf(stderr, "corvinel: %s\n", note.toLocal8Bit().constData());
    }
    if (!line.errors.isEmpty()) {
        for (const QString& error : line.errors) {
            std::fprintf(stderr, "corvinel: %s\n", error.toLocal8Bit().constData());
        }
        return 2;
    }
    if (line.help) {
        std::fputs(corvinel::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (line.version) {
        std::fputs(corvinel::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Files that do not play are reported in the window; FFmpeg's own chatter about them is
    // kept to real errors.
    av_log_set_level(AV_LOG_ERROR);
    corvinel::QuietLog::install();
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    QApplication::setApplicationVersion(QLatin1String(corvinel::identity::kVersion));
    QApplication::setOrganizationName(QStringLiteral("Corvinel"));
    // The desktop entry's name: Wayland's app id, by which the desktop finds the icon and the
    // entry for the window.
    QApplication::setDesktopFileName(QLatin1String(corvinel::identity::kApplicationId));
    // The icon is drawn from its SVG at every size the window manager is offered, Qt's SVG
    // plugins loaded for it: some tens of milliseconds, which a movie named to play waits for
    // no longer. Its window takes the icon once the movie has started (or failed to).
    const auto setWindowIcon = [] {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvinel.svg")));
    };
    const bool movieFirst = !line.exportMovie && !line.recordLive && !line.chrono &&
                            !line.files.isEmpty() && !line.files.first().isEmpty();
    if (!movieFirst) {
        setWindowIcon();
    }

    if (line.exportMovie) {
        return corvinel::runExport(line);
    }
    if (line.recordLive) {
        return corvinel::runRecord(line);
    }
    if (line.chrono) {
        return corvinel::runChrono(line);
    }

    // The desktop may hand over several files (%F); there is one view, so the first counts.
    // It goes absolute because a running instance has its own working directory.
    QByteArray file;
    if (!line.files.isEmpty() && !line.files.first().isEmpty()) {
        std::error_code error;
        const std::string name = line.files.first().toStdString();
        const std::filesystem::path absolute = std::filesystem::absolute(name, error);
        file = QByteArray::fromStdString(error ? name : absolute.string());
    }

    QString noFolder;
    const QString serverName = corvinel::SingleInstance::defaultServerName(&noFolder);
    if (serverName.isEmpty()) {
        std::fprintf(
            stderr, "corvinel: %s\n",
            QCoreApplication::translate("SingleInstance",
                                        "no folder of this user's alone for the hand-over "
                                        "socket (%1); every launch opens a window of its own")
                .arg(noFolder)
                .toLocal8Bit()
                .constData());
    }
    // The hand-over carries a file, not a rate: a launch told one opens its own window,
    // which takes no hand-overs either.
    corvinel::SingleInstance instance(line.rate > 0 ? QString() : serverName);
    if (instance.start(file) == corvinel::SingleInstance::Role::HandedOver) {
        return 0;
    }

    corvinel::MyWindow window;
    if (movieFirst) {
        QObject::connect(&window.view()->sources(), &corvinel::SourceControl::movieOpened, &window,
                         setWindowIcon, Qt::SingleShotConnection);
        QObject::connect(
            window.view(), &corvinel::MyView::openGLInitialized, &window,
            [setWindowIcon](bool ok) {
                if (!ok) {
                    setWindowIcon();
                }
            },
            Qt::SingleShotConnection);
    }
    corvinel::installDisplayLossHandlers(
        [&window](std::thread::id held) { window.abandonDisplay(held); });
    QObject::connect(&instance, &corvinel::SingleInstance::fileReceived, &window,
                     &corvinel::MyWindow::handOver);
    corvinel::quitOnSignals([&window] { window.close(); });
    // The file is probed while the window is shown and its OpenGL set up.
    window.setRecordedRate(line.rate);
    window.openFile(file);
    window.show();
    const int status = app.exec();
    corvinel::endDisplayLossHandling();
    return status;
}

/*
 * Sorts the program's arguments into files, a help request, errors and notes. The first "--"
 * splits them: qtArgumentCount finds it for Qt's share and for helpRequested, and parseCommandLine
 * looks for it again by itself. Before that mark, parseCommandLine compares what was typed with
 * what Qt left to learn which arguments Qt consumed. File names stay raw bytes throughout; only
 * messages decode them.
 */
#include "app/CommandLine.h"

#include <QFile>

#include <sys/stat.h>

namespace corvinel {

namespace {
const QByteArray kEndOfOptions = "--";

bool isHelp(const QByteArray& arg) {
    return arg == "--help" || arg == "-h";
}
// A lone "-" is a name, as for most programs; anything else with a leading dash is an option.
bool looksLikeOption(const QByteArray& arg) {
    return arg.size() > 1 && arg.startsWith('-');
}
bool exists(const QByteArray& name) {
    struct stat st {};
    // Follows symbolic links, so a dangling link counts as absent, and a directory counts as
    // present.
    return ::stat(name.constData(), &st) == 0;
}
QString shown(const QByteArray& arg) {
    return QFile::decodeName(arg);
}
}  // namespace

int qtArgumentCount(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // The index equals the count because argv[0] is included: for corvinel -style x -- f the
        // mark is at 3, and Qt gets three arguments.
        if (kEndOfOptions == argv[i]) {
            return i;
        }
    }
    return argc;
}

bool helpRequested(int argc, const char* const* argv) {
    const int options = qtArgumentCount(argc, argv);
    for (int i = 1; i < options; ++i) {
        if (isHelp(argv[i])) {
            return true;
        }
    }
    return false;
}

CommandLine parseCommandLine(const QByteArrayList& given, const QByteArrayList& leftByQt) {
    CommandLine line;
    qsizetype left = 0;
    qsizetype i = 0;
    for (; i < given.size() && given.at(i) != kEndOfOptions; ++i) {
        const QByteArray& arg = given.at(i);
        // Both lists share one order, so a single cursor suffices. With -style fusion a.mp4 typed
        // and a.mp4 left, the first two don't match and are skipped, then a.mp4 matches and
        // becomes a file.
        if (left < leftByQt.size() && leftByQt.at(left) == arg) {
            ++left;
        } else {
            // Qt took it. The user may have meant the file.
            if (looksLikeOption(arg) && exists(arg)) {
                line.notes.append(
                    QStringLiteral(
                        "\u201c%1\u201d was taken as an option of Qt's; to open the file "
                        "of that name: corvinel -- %1")
                        .arg(shown(arg)));
            }
            continue;
        }
        if (isHelp(arg)) {
            line.help = true;
        } else if (looksLikeOption(arg)) {
            line.errors.append(QStringLiteral("unknown option \u201c%1\u201d; to open a file of "
                                              "that name: corvinel -- %1 (see corvinel --help)")
                                   .arg(shown(arg)));
        } else {
            line.files.append(arg);
        }
    }
    // The increment steps over "--" itself, so a second "--" is taken as a file. Without any mark,
    // i is already at the end and the loop does not run.
    for (++i; i < given.size(); ++i) {
        line.files.append(given.at(i));
    }
    return line;
}

QString usage() {
    return QStringLiteral(
        "Usage: corvinel [options] [--] [FILE]\n"
        "Shows the movie FILE (or, from its menu, the camera) as a trail of its latest frames "
        "in 3D.\n"
        "When Corvinel is already running, FILE opens in that window instead.\n"
        "\n"
        "Options:\n"
        "  -h, --help   show this help\n"
        "  --           end of options: every argument after it is a file, even one whose\n"
        "               name begins with a dash (corvinel -- -reverse.mp4, or corvinel "
        "./-reverse.mp4)\n"
        "\n"
        "Qt's own options (-style, -reverse, -platform, -display, ...) are taken before \"--\".\n");
}

}  // namespace corvinel

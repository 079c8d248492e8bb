// What the command line asks for: a file to open, or help. Qt takes its own options (-style,
// -reverse, -platform, ...) out of the arguments before it sees "--"; after "--" every argument
// is a file, whatever it looks like.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace corvinel {

struct CommandLine {
    // Files in the order given, as the file system spells them (any bytes).
    QByteArrayList files;
    bool help = false;
    // Lines for standard error: an option we do not know (the launch then stops, status 2),
    // or a name Qt took as its own option although a file of that name is here.
    QStringList errors;
    QStringList notes;
};

// How many of argv Qt may see: those before the first "--".
int qtArgumentCount(int argc, const char* const* argv);
// Whether --help or -h comes before "--": answered before Qt starts, so that it needs no
// display.
bool helpRequested(int argc, const char* const* argv);

// given: the arguments after the program's name, as typed; leftByQt: what Qt left of those
// before "--" (in order).
CommandLine parseCommandLine(const QByteArrayList& given, const QByteArrayList& leftByQt);

// The text of --help.
QString usage();

}  // namespace corvinel

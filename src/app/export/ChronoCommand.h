// `corvinel --chrono OUT.png ... MOVIE`: a chronophotograph of the movie with no window, and
// the PNG a chronophotograph is written as (for File ▸ Save Chronophotograph… too).
#pragma once

#include <QString>

namespace corvinel {

struct Chronophotograph;
struct CommandLine;

// Writes the picture, turned as the movie is shown, to `path` (replaced only once it is whole);
// false with *error saying why.
bool writeChronophotograph(const Chronophotograph& chrono, const QString& path, QString* error);

// Runs what the command line asks for (QApplication made, main thread) and returns the
// process's status: 0 once OUT.png is written.
int runChrono(const CommandLine& line);

}  // namespace corvinel

// `corvinel --export OUT.mp4 ... MOVIE`: the export with no window, for scripts. Progress goes
// to standard error about once a second; the status is 0 only when the file is complete.
#pragma once

namespace corvinel {

struct CommandLine;

// Before the application is made: without a display, Qt is told to draw off screen.
void prepareHeadlessExport();
// Runs the export the command line asks for (QApplication made, main thread) and returns the
// process's status.
int runExport(const CommandLine& line);

}  // namespace corvinel

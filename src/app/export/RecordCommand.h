// `corvinel --record OUT.mp4 --duration SECONDS ...`: the live view recorded for a time, in a
// window of its own that no one needs to touch, for scripts. The status is 0 only when the
// file is complete.
#pragma once

namespace corvinel {

struct CommandLine;

// Runs the recording the command line asks for (QApplication made, main thread) and returns
// the process's status.
int runRecord(const CommandLine& line);

}  // namespace corvinel

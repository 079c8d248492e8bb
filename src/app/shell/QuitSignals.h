// SIGTERM, SIGINT and SIGHUP end the viewer as File > Quit does: the window closes, the
// sources and the display thread stop, and the status is 0. A session that ends, a terminal's
// Ctrl+C or its closing, and a compositor with no way to send a key (a headless one) all ask
// the viewer to quit this way. The same signal again ends the process at once, as it would
// without this. The export has its own handling (ExportCommand).
//
// Threads: install and the quit on the main thread; the handler, on any thread, only writes
// to a pipe that the main thread's event loop watches.
#pragma once

#include <functional>

namespace corvinel {

// quit runs on the main thread, once, when one of the signals comes.
void quitOnSignals(std::function<void()> quit);

}  // namespace corvinel

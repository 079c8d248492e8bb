// Whether the viewer can reach a display before QApplication is made: without one Qt's
// platform plugin aborts the process with a few lines of its own, and the user learns more
// from one that says there is no display.
//
// Main thread, before QApplication exists.
#pragma once

#include <QString>

namespace corvinel {

// Empty when the platform Qt is about to pick (-platform, QT_QPA_PLATFORM, or Qt's default
// of X11 or Wayland) reaches its display server, or needs none (offscreen, say); otherwise
// why not, in a line. qtArgc and argv: the arguments Qt is given.
QString unreachableDisplay(int qtArgc, const char* const* argv);

}  // namespace corvinel

// The window manager the whole program runs under (started before the first window, as on a
// desktop), and the movies its tests open.
#pragma once

#include <QString>

namespace corvinel {

class WindowManager;

WindowManager& windowManager();

// A 640×480 test pattern movie of a second, made once in a folder of the program's own;
// empty when ffmpeg could not make it.
QString sampleMovie();

}  // namespace corvinel

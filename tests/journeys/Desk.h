// The X server as a user meets it: the windows the window manager manages and their titles,
// what the screen shows, and the keyboard, pointer and drag and drop, through XTest and the
// XDND protocol, so that the program under test gets its input from the server exactly as it
// would from a person. One connection of its own, on the display the test runs on.
//
// Threads: one object, one thread.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <string>
#include <vector>

struct _XDisplay;

namespace corvinel::journeys {

using WindowId = unsigned long;

class Desk {
public:
    Desk();
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    bool ok() const { return _display != nullptr; }
    // Whether a window manager says it manages the screen (_NET_SUPPORTING_WM_CHECK).
    bool managed();

    // The top-level windows the window manager manages (_NET_CLIENT_LIST), in stacking order
    // of mapping.
    std::vector<WindowId> windows();
    // Those of the process `pid` (_NET_WM_PID).
    std::vector<WindowId> windowsOf(pid_t pid);
    std::string title(WindowId w);
    // Whether it offers the window manager a picture for its icon (_NET_WM_ICON).
    bool hasIcon(WindowId w);
    // The window it is a dialog of (WM_TRANSIENT_FOR); 0 for a main window.
    WindowId transientFor(WindowId w);
    // The window that has the keyboard as the window manager says (_NET_ACTIVE_WINDOW).
    WindowId active();
    // The window's client area on the screen.
    QRect geometry(WindowId w);
    // Its largest child window that is mapped (a main window's view, below its menu bar); 0
    // when it has none.
    WindowId largestChild(WindowId w);

    // As the title bar's close button does (_NET_CLOSE_WINDOW).
    void close(WindowId w);

    // Presses and releases a key with modifiers held: "ctrl+q", "shift+Right", "Return",
    // "space"; names are X keysym names, modifiers ctrl, shift, alt and super.
    void key(const std::string& combo);
    // Types printable ASCII text, with Shift where a character needs it.
    void type(const std::string& text);
    void movePointer(int x, int y);
    // Presses or releases the first (left) pointer button where the pointer is.
    void pressButton(bool down);

    // What the screen shows in that rectangle.
    QImage shot(const QRect& area);

    // Drags `uriList` (text/uri-list, lines ending in CRLF) from a window of the desk's own
    // and drops it at (x, y) on `target`, serving the data when the target asks for it.
    // True once the target says it has finished with the drop and took it, within `timeout`.
    bool drop(WindowId target, int x, int y, const std::string& uriList,
              std::chrono::milliseconds timeout);

private:
    unsigned long atom(const char* name);
    std::vector<unsigned long> windowList(WindowId w, const char* property);
    void sync();

    _XDisplay* _display = nullptr;
    WindowId _root = 0;
};

}  // namespace corvinel::journeys

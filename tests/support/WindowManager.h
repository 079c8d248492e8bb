// A window manager on the test's X server, for the cases that only show under one (the frame
// it adds, the focus it moves): the one already running, or openbox started for the test and
// stopped after it. Asks the X server directly, on a connection of its own, so that what it
// reports is what the window manager did, not what Qt believes.
#pragma once

#include <sys/types.h>

#include <QRect>
#include <QString>

#include <memory>

class QWidget;

namespace corvinel {

class WindowManager {
public:
    WindowManager();
    ~WindowManager();  // stops the openbox it started, waiting for it to go
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts openbox unless a window manager already runs, and waits up to timeoutMs for one
    // to manage the screen. False, with why(), when none does. Needs no QApplication, so that
    // the window manager can be there before the program's first window, as on a desktop.
    bool start(int timeoutMs = 20000);
    QString why() const { return _why; }

    // Whether a window manager says it manages the screen (_NET_SUPPORTING_WM_CHECK).
    bool running() const;
    // The frame the window manager put around a top-level widget, on the root window; the
    // client area when it has none. Null when the widget has no window on the server.
    QRect frameOf(const QWidget* window) const;
    // Asks the window manager to close a top-level widget, as its title bar's close button
    // does (_NET_CLOSE_WINDOW); the window manager then asks the program. False when the
    // request could not be sent.
    bool close(const QWidget* window) const;

private:
    struct Connection;
    std::unique_ptr<Connection> _x;
    pid_t _openbox = -1;  // the openbox started here
    QString _why;
};

}  // namespace corvinel

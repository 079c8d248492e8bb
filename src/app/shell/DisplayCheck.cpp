/*
 * Finds out whether a display server answers for the platforms Qt would try and, if none does,
 * builds one sentence for the user that says why. unreachableDisplay lists the platforms from the
 * arguments, the environment or a default pair, and asks the X11 or Wayland probe about each. A
 * probe makes a real connection, closes it at once and returns an empty string for success, a
 * convention that the whole file follows.
 */
#include "app/shell/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstring>

// Last: its names are plain C.
#include <xcb/xcb.h>

namespace corvinel {

namespace {
// Qt's option and its value, as Qt reads it: "-name value" or "--name value".
QByteArray qtOption(int argc, const char* const* argv, const char* name) {
    const QByteArray single = QByteArray("-") + name;
    const QByteArray twice = "-" + single;
    // Stops one short of the end, so argv[i + 1] is within argc; an option without a value counts
    // as not given. The first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (single == argv[i] || twice == argv[i]) {
            return QByteArray(argv[i + 1]);
        }
    }
    return {};
}

// The empty name is handled first to get a message of its own; xcb_connect would otherwise fall
// back to DISPLAY by itself.
QString xServerProblem(const QByteArray& display) {
    if (display.isEmpty()) {
        return QCoreApplication::translate("DisplayCheck", "DISPLAY is not set");
    }
    // xcb_connect returns a connection object even when it fails, so the error must be read from
    // it before the disconnect, and the disconnect is needed in both cases.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool broken = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return broken ? QCoreApplication::translate("DisplayCheck",
                                                "the X server \u201c%1\u201d does not answer")
                        .arg(QString::fromLocal8Bit(display))
                  : QString();
}

// As libwayland finds the compositor: WAYLAND_SOCKET is a connection handed over already;
// WAYLAND_DISPLAY (wayland-0 when unset) is a socket in the runtime folder, or a path.
QString waylandProblem() {
    if (!qgetenv("WAYLAND_SOCKET").isEmpty()) {
        return {};
    }
    const QByteArray named = qgetenv("WAYLAND_DISPLAY");
    const QByteArray name = named.isEmpty() ? QByteArray("wayland-0") : named;
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            // When WAYLAND_DISPLAY is unset the message says so, instead of naming a wayland-0 the
            // user never chose.
            return named.isEmpty()
                       ? QCoreApplication::translate("DisplayCheck", "WAYLAND_DISPLAY is not set")
                       : QCoreApplication::translate("DisplayCheck",
                                                     "XDG_RUNTIME_DIR, where WAYLAND_DISPLAY's "
                                                     "socket is, is not set");
        }
        // With /run/user/1000 and wayland-1 this gives /run/user/1000/wayland-1.
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool answers = false;
    // Strictly less, so the zeroed array keeps a null byte after the path: where sun_path has 108
    // bytes, 107 is the longest that fits. A longer path, or no socket, counts as no answer.
    if (fd >= 0 && static_cast<size_t>(path.size()) < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (answers) {
        return {};
    }
    return named.isEmpty()
               ? QCoreApplication::translate("DisplayCheck", "WAYLAND_DISPLAY is not set")
               : QCoreApplication::translate(
                     "DisplayCheck", "the Wayland compositor \u201c%1\u201d does not answer")
                     .arg(QFile::decodeName(name));
}
}  // namespace

// Returns an empty string as soon as one platform is usable. The -platform option goes before
// QT_QPA_PLATFORM.
QString unreachableDisplay(int qtArgc, const char* const* argv) {
    QByteArray platforms = qtOption(qtArgc, argv, "platform");
    if (platforms.isEmpty()) {
        platforms = qgetenv("QT_QPA_PLATFORM");
    }
    // Qt picks X11 or Wayland by the session when told nothing: either will do.
    const QList<QByteArray> tried =
        platforms.isEmpty() ? QList<QByteArray>{"xcb", "wayland"} : platforms.split(';');
    QStringList problems;
    for (const QByteArray& entry : tried) {
        // An entry may carry settings after a colon, which are cut off: "wayland:x" is checked as
        // "wayland".
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
        QString problem;
        if (name == "xcb") {
            QByteArray display = qtOption(qtArgc, argv, "display");
            problem = xServerProblem(display.isEmpty() ? qgetenv("DISPLAY") : display);
        } else if (name.startsWith("wayland")) {
            problem = waylandProblem();
        }
        // Any other platform (offscreen, eglfs, vnc, ...) needs no display server.
        if (problem.isEmpty()) {
            // One usable entry is enough, so "xcb;offscreen" passes even with no X server.
            return {};
        }
        // Names such as wayland and wayland-egl share one probe and fail with the same words,
        // which are then said once.
        if (!problems.contains(problem)) {
            problems.append(problem);
        }
    }
    return QCoreApplication::translate(
               "DisplayCheck",
               "no display to show the window on: %1 (corvinel --export works "
               "without one)")
        .arg(problems.join(QCoreApplication::translate("DisplayCheck", ", and ")));
}

}  // namespace corvinel

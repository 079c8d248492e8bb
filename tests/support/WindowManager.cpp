/*
 * Talks to the X server over an xcb connection opened with the object, and starts openbox when no
 * window manager answers. Starting it is a poll: the check property is read again until it names a
 * live window, the child exits or the time runs out. The child's pid is kept above 0 only while
 * there is a process to stop, which the destructor relies on. Frame and close requests take the
 * widget's window id from Qt and leave the rest to the server.
 */
#include "support/WindowManager.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace corvinel {

namespace {
// Owns a reply that xcb allocated with malloc and the caller must free. Null stands for a failed
// request, so test it before using ->. Not copyable, as two owners would free it twice.
template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
}  // namespace

struct WindowManager::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t check = 0;

    xcb_atom_t atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        // The request creates a name the server does not know yet, so 0 means that no reply came.
        return reply ? reply->atom : 0;
    }

    Connection() {
        c = xcb_connect(nullptr, nullptr);
        // A failed xcb_connect still returns a connection object, never null, and the destructor
        // has to disconnect it. Returning here leaves `check` at 0.
        if (xcb_connection_has_error(c)) {
            return;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        check = atom("_NET_SUPPORTING_WM_CHECK");
    }
    ~Connection() {
        if (c) {
            xcb_disconnect(c);
        }
    }
    bool ok() const { return c && !xcb_connection_has_error(c) && check != 0; }

    // The window a window's check property names, or 0.
    xcb_window_t checkWindow(xcb_window_t on) const {
        // Reads one 32-bit unit, a single window id. A window that no longer exists gives no
        // reply, and a missing property gives a reply of another type; both end as 0.
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!reply || reply->type != XCB_ATOM_WINDOW ||
            xcb_get_property_value_length(reply.p) < static_cast<int>(sizeof(xcb_window_t))) {
            return 0;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.p));
    }
};

WindowManager::WindowManager() : _x(std::make_unique<Connection>()) {}

WindowManager::~WindowManager() {
    // Nothing to stop: openbox was never started here, or start() has already reaped it.
    if (_openbox <= 0) {
        return;
    }
    ::kill(_openbox, SIGTERM);
    // openbox leaves at once on SIGTERM; a hung one is not left behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(_openbox, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_openbox, SIGKILL);
            ::waitpid(_openbox, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool WindowManager::running() const {
    if (!_x->ok()) {
        return false;
    }
    // A manager that died leaves the property behind; the window it names goes with it, and
    // a live one names itself.
    const xcb_window_t w = _x->checkWindow(_x->root);
    return w != 0 && _x->checkWindow(w) == w;
}

bool WindowManager::start(int timeoutMs) {
    if (!_x->ok()) {
        const char* display = std::getenv("DISPLAY");
        _why = QStringLiteral("no X server to talk to (DISPLAY=%1)")
                   .arg(QString::fromLocal8Bit(display ? display : ""));
        return false;
    }
    if (running()) {
        // The pid stays unset, so a manager that was already there outlives this object.
        return true;
    }
    char program[] = "openbox";
    char option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    // posix_spawnp returns the error number itself, and the pid is not to be relied on after a
    // failure.
    if (const int error = ::posix_spawnp(&_openbox, program, nullptr, nullptr, argv, environ)) {
        _openbox = -1;
        _why = QStringLiteral("openbox could not be started: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!running()) {
        if (::waitpid(_openbox, nullptr, WNOHANG) == _openbox) {
            // waitpid has reaped the child, so its pid may be reused and must not be signalled
            // later.
            _openbox = -1;
            _why = QStringLiteral("openbox exited before it took the screen");
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The pid is kept here, so the destructor still stops the slow openbox.
            _why = QStringLiteral("openbox did not take the screen within %1 ms").arg(timeoutMs);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QRect WindowManager::frameOf(const QWidget* window) const {
    // The attribute is tested before winId(), which would otherwise create the missing window.
    if (!_x->ok() || !window || !window->testAttribute(Qt::WA_WState_Created)) {
        return {};
    }
    xcb_connection_t* c = _x->c;
    // The frame is the client's ancestor that is a child of the root.
    xcb_window_t w = static_cast<xcb_window_t>(window->winId());
    // With client C inside D inside F, and F on the root, w goes C, D, F and stops there. Without
    // a frame the first pass stops at C.
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree) {
            return {};
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        w = tree->parent;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    // Maps the window's own origin to root coordinates.
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, _x->root, 0, 0), nullptr));
    if (!geometry || !at) {
        return {};
    }
    return {at->dst_x, at->dst_y, geometry->width, geometry->height};
}

bool WindowManager::close(const QWidget* window) const {
    if (!_x->ok() || !window || !window->testAttribute(Qt::WA_WState_Created)) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = _x->atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // from the user's own action
    // Sent to the root with the masks a window manager listens on; the message's window field says
    // which window is meant.
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        _x->c, 0, _x->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&message));
    // Waits for the server's answer, so the request has been processed there on return.
    xcb_generic_error_t* error = xcb_request_check(_x->c, sent);
    std::free(error);
    return message.type != 0 && !error;
}

}  // namespace corvinel

/*
 * Acts on a live X11 desktop from the outside, as a user and a pager would: it finds windows,
 * reads their properties, sends keys and pointer events, takes screenshots and performs a drag and
 * drop. Queries go through the property readers, which turn a failed request into an empty result,
 * so a window that vanishes midway looks like one without the property. Input goes through the
 * XTest extension and requests to other programs through client messages. The methods share one
 * display connection and its root window, so the connection must have opened before they are
 * called.
 */
#include "journeys/Desk.h"

#include <cstring>
#include <thread>

// Last: their macros (Status, Bool, None, ...) break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace corvinel::journeys {

namespace {

// A property's items of 32 bits (Xlib hands them over as longs).
std::vector<unsigned long> longs(Display* d, Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // The 4096 counts units of 32 bits, so at most that many items are read. A missing property,
    // or one of another type, yields no items and the result stays empty.
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        // Freed outside the format check, because Xlib may hand over a buffer even when the items
        // are not wanted.
        XFree(data);
    }
    return items;
}

// Reads a property of 8-bit items as raw bytes, up to 16384 of them (4096 units of 4 bytes),
// without converting the encoding.
std::string text(Display* d, Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8) {
            value.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return value;
}

// A client message about `about`, sent to `to` (the window itself, or the root window for the
// window manager).
void sendToWindow(Display* d, Window to, Window about, Atom type, const long (&data)[5],
                  long mask) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    // With an empty mask the event goes to the client that created the window; otherwise it goes
    // to clients that selected those events on it. It is only queued here, so callers sync
    // afterwards.
    XSendEvent(d, to, False, mask, &event);
}

// Xlib's default handler ends the process on a request about a window that has just gone;
// a test asks about windows that come and go.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

Desk::Desk() {
    // Null means the display named by the DISPLAY environment variable. On failure the pointer
    // stays null and no handler is installed.
    _display = XOpenDisplay(nullptr);
    if (_display) {
        // The handler applies to the whole process, not just to this connection.
        XSetErrorHandler(&ignoreErrors);
        _root = DefaultRootWindow(_display);
    }
}

Desk::~Desk() {
    if (_display) {
        XCloseDisplay(_display);
    }
}

unsigned long Desk::atom(const char* name) {
    // False creates the atom if no one has used the name yet, instead of returning 0.
    return XInternAtom(_display, name, False);
}

void Desk::sync() {
    // Sends what is queued and waits until the server has processed it. False keeps events that
    // have already arrived, which drop() still has to read.
    XSync(_display, False);
}

std::vector<unsigned long> Desk::windowList(WindowId w, const char* property) {
    return longs(_display, w, atom(property), XA_WINDOW);
}

bool Desk::managed() {
    // A running window manager names a check window on the root, and that window names itself in
    // the same property. A value left on the root by a manager that has gone fails the second
    // lookup, as its window no longer exists.
    const auto check = windowList(_root, "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && windowList(check.front(), "_NET_SUPPORTING_WM_CHECK") == check;
}

std::vector<WindowId> Desk::windows() {
    return windowList(_root, "_NET_CLIENT_LIST");
}

std::vector<WindowId> Desk::windowsOf(pid_t pid) {
    std::vector<WindowId> theirs;
    for (WindowId w : windows()) {
        const auto owner = longs(_display, w, atom("_NET_WM_PID"), XA_CARDINAL);
        // Windows that do not state a process id are passed over.
        if (!owner.empty() && static_cast<pid_t>(owner.front()) == pid) {
            theirs.push_back(w);
        }
    }
    return theirs;
}

std::string Desk::title(WindowId w) {
    const std::string name = text(_display, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    // Older clients set only WM_NAME, whose type varies, so any type is accepted there.
    return name.empty() ? text(_display, w, XA_WM_NAME, AnyPropertyType) : name;
}

bool Desk::hasIcon(WindowId w) {
    // Each picture is its width, its height, then its pixels.
    const std::vector<unsigned long> icon = longs(_display, w, atom("_NET_WM_ICON"), XA_CARDINAL);
    return icon.size() > 2 && icon[0] > 0 && icon[1] > 0;
}

WindowId Desk::transientFor(WindowId w) {
    Window owner = 0;
    return XGetTransientForHint(_display, w, &owner) ? owner : 0;
}

WindowId Desk::active() {
    const auto list = windowList(_root, "_NET_ACTIVE_WINDOW");
    // No property and a property holding 0 both come out as 0, no active window.
    return list.empty() ? 0 : list.front();
}

QRect Desk::geometry(WindowId w) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(_display, w, &attributes)) {
        return {};
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which is often the window manager's
    // frame. Translating the window's own corner 0,0 gives its place on the screen.
    XTranslateCoordinates(_display, w, _root, 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// Looks at direct children only and returns 0 if none is visible. On equal areas the one lower in
// the stacking order wins, because the server lists children from bottom to top and the comparison
// is strict.
WindowId Desk::largestChild(WindowId w) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(_display, w, &root, &parent, &children, &count)) {
        return 0;
    }
    WindowId largest = 0;
    long largestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(_display, children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            static_cast<long>(attributes.width) * attributes.height > largestArea) {
            largest = children[i];
            largestArea = static_cast<long>(attributes.width) * attributes.height;
        }
    }
    if (children) {
        XFree(children);
    }
    return largest;
}

void Desk::close(WindowId w) {
    // Source 2: a pager or a user's click, which window managers obey without question.
    sendToWindow(_display, _root, w, atom("_NET_CLOSE_WINDOW"), {CurrentTime, 2, 0, 0, 0},
                 SubstructureRedirectMask | SubstructureNotifyMask);
    // This waits for the server, not for the program: the window may still exist when the call
    // returns.
    sync();
}

// Presses the parts from left to right and releases them in reverse, so "ctrl+shift+a" holds both
// modifiers around the a. In "ctrl++" the first plus separates and the second, at the end, is the
// key.
void Desk::key(const std::string& combo) {
    std::vector<KeyCode> held;
    size_t start = 0;
    while (true) {
        const size_t plus = combo.find('+', start);
        // A lone "+" at the end is the key itself, as in "ctrl++".
        const bool last = plus == std::string::npos || plus + 1 == combo.size();
        const std::string part = last ? combo.substr(start) : combo.substr(start, plus - start);
        KeySym sym = NoSymbol;
        if (part == "ctrl") {
            sym = XK_Control_L;
        } else if (part == "shift") {
            sym = XK_Shift_L;
        } else if (part == "alt") {
            sym = XK_Alt_L;
        } else if (part == "super") {
            sym = XK_Super_L;
        } else if (part.size() == 1) {
            // Latin-1 characters have their own code as keysym. No Shift is added, so a combo that
            // needs it has to name it.
            sym = static_cast<unsigned char>(part[0]);
        } else {
            // Takes X11 key names such as "Return" or "Escape", with the case as written there.
            sym = XStringToKeysym(part.c_str());
        }
        const KeyCode code = XKeysymToKeycode(_display, sym);
        // Code 0 means no key gives this symbol; the part is skipped and the rest of the combo is
        // still sent.
        if (code != 0) {
            XTestFakeKeyEvent(_display, code, True, CurrentTime);
            held.push_back(code);
        }
        if (last) {
            break;
        }
        start = plus + 1;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(_display, *it, False, CurrentTime);
    }
    sync();
}

void Desk::type(const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(_display, XK_Shift_L);
    for (const char c : text) {
        const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(_display, sym);
        if (code == 0) {
            // A character the keyboard layout lacks is left out, and typing goes on with the next.
            continue;
        }
        // The key gives the character on its first level, or on its second with Shift.
        const bool shifted = XkbKeycodeToKeysym(_display, code, 0, 0) != sym;
        if (shifted) {
            XTestFakeKeyEvent(_display, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(_display, code, True, CurrentTime);
        XTestFakeKeyEvent(_display, code, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(_display, shift, False, CurrentTime);
        }
    }
    sync();
}

void Desk::movePointer(int x, int y) {
    // Coordinates are absolute on the screen the pointer is on, which is what -1 selects.
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    sync();
}

void Desk::pressButton(bool down) {
    // Button 1 is the primary one. Press and release are separate calls so that movePointer() can
    // come between them for a drag.
    XTestFakeButtonEvent(_display, 1, down ? True : False, CurrentTime);
    sync();
}

QImage Desk::shot(const QRect& area) {
    // Reading from the root includes the windows shown there. The area must lie within the screen,
    // or the server refuses and the result is a null image.
    XImage* image =
        XGetImage(_display, _root, area.x(), area.y(), static_cast<unsigned>(area.width()),
                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    QImage picture(area.width(), area.height(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Expects red, green and blue in 8 bits each from the top down: 0x336699 gives 0x33,
            // 0x66 and 0x99.
            row[x] = qRgb(static_cast<int>((pixel >> 16) & 0xff),
                          static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff));
        }
    }
    XDestroyImage(image);
    return picture;
}

// Plays the source side of an XDND drop: enter and position are announced, the target's status
// triggers the drop, the target fetches the list through the selection, and its finished message
// ends the exchange. Returns true only if the target finished in time and reported success.
bool Desk::drop(WindowId target, int x, int y, const std::string& uriList,
                std::chrono::milliseconds timeout) {
    const Window source =
        XCreateSimpleWindow(_display, _root, -10, -10, 1, 1, 0, 0, 0);  // never mapped
    const Atom uriType = atom("text/uri-list");
    const Atom selection = atom("XdndSelection");
    // The target asks the selection's owner for the data, so ownership has to be in place before
    // the first message.
    XSetSelectionOwner(_display, selection, source, CurrentTime);
    movePointer(x, y);
    // Version 5 is the one whose finished message says whether the drop was accepted.
    constexpr long kVersion = 5;
    sendToWindow(_display, target, target, atom("XdndEnter"),
                 {static_cast<long>(source), kVersion << 24, static_cast<long>(uriType), 0, 0},
                 NoEventMask);
    // The position is in root coordinates, packed into one value: 300,200 becomes 300 * 65536 +
    // 200 = 19661000.
    sendToWindow(_display, target, target, atom("XdndPosition"),
                 {static_cast<long>(source), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
                  static_cast<long>(atom("XdndActionCopy"))},
                 NoEventMask);
    sync();

    const auto end = std::chrono::steady_clock::now() + timeout;
    bool dropped = false;
    bool finished = false;
    bool accepted = false;
    while (!finished && std::chrono::steady_clock::now() < end) {
        // XNextEvent would block past the deadline when nothing arrives, so the queue is polled
        // instead.
        if (!XPending(_display)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent event;
        XNextEvent(_display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
            // Bit 0: the target would take a drop here.
            if (!dropped && (event.xclient.data.l[1] & 1)) {
                // Makes sure the drop is sent once; later status messages are ignored.
                dropped = true;
                sendToWindow(_display, target, target, atom("XdndDrop"),
                             {static_cast<long>(source), 0, CurrentTime, 0, 0}, NoEventMask);
                sync();
            } else if (!dropped) {
                break;  // refused
            }
        } else if (event.type == ClientMessage &&
                   event.xclient.message_type == atom("XdndFinished")) {
            finished = true;
            accepted = (event.xclient.data.l[1] & 1) != 0;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // Property 0 tells the requestor it was refused, which is the answer for types other
            // than the URI list.
            reply.xselection.property = 0;
            if (request.target == uriType && request.property != 0) {
                // The data must be on the requestor's window before the notify goes out, since
                // that event tells it to read.
                XChangeProperty(_display, request.requestor, request.property, uriType, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uriList.data()),
                                static_cast<int>(uriList.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(_display, request.requestor, False, NoEventMask, &reply);
            sync();
        }
    }
    // Destroying the owner also gives up the selection.
    XDestroyWindow(_display, source);
    sync();
    return finished && accepted;
}

}  // namespace corvinel::journeys

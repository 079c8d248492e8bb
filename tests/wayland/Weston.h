// A Wayland compositor of the test's own: weston's headless back end with its software
// renderer, in a runtime folder of its own, with the debug protocol on so that its scene graph
// (each window's title, app id, place and size) and screenshots can be had from outside, as
// weston-debug and weston-screenshooter take them.
//
// Threads: one object, one thread.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

#include "support/ChildProcess.h"

namespace corvinel::wayland {

// A top-level window as the compositor has it.
struct Toplevel {
    std::string title;
    std::string appId;
    QRect frame;  // on the output, the title bar Qt draws included
    QRect view;   // the largest of its sub-surfaces (the GL view); empty when it has none
};

class Weston {
public:
    Weston() = default;
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Starts it and waits until clients can connect; false (with why()) when it does not.
    bool start();
    // Ends it as a crash would: clients see their connection break.
    void kill();
    const std::string& why() const { return _why; }

    // What a client of it needs: the runtime folder and socket, Qt's Wayland platform, no X
    // display, and a home, settings and cache of its own.
    std::map<std::string, std::optional<std::string>> clientEnvironment() const;

    // The top-level window of the process `pid`, if it has one now.
    std::optional<Toplevel> toplevelOf(pid_t pid);
    // The compositor's own account of its views (weston-debug's scene graph), for a test's
    // message when a window is not as it should be; empty when weston did not answer.
    std::string sceneGraph();
    // What the output shows; null when no screenshot could be had.
    QImage screenshot();

private:
    // Runs a weston client to its end and returns its standard output.
    std::optional<std::string> runClient(const std::string& program,
                                         const std::string& workingDirectory = {});

    QTemporaryDir _runtime;
    QTemporaryDir _home;
    ChildProcess _weston;
    std::string _why;
    int _shots = 0;
};

}  // namespace corvinel::wayland

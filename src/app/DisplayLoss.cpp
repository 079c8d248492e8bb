#include "app/DisplayLoss.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Last: its macros (Status, Bool, ...) break Qt's headers.
#include <X11/Xlib.h>

namespace corvinel {

namespace {

// Set once by install(); read from any thread afterwards.
std::function<void(bool)>* g_stop = nullptr;
std::thread::id g_mainThread;
QtMessageHandler g_previousMessageHandler = nullptr;
std::atomic<bool> g_lineWritten{false};
std::atomic<bool> g_stopped{false};
std::atomic<bool> g_otherThreadStuck{false};

// Long enough for the main thread to stop everything and exit; a main thread that cannot
// (it waits for the stuck thread) is cut short.
constexpr auto kMainThreadGrace = std::chrono::seconds(5);

void writeLineOnce() {
    if (!g_lineWritten.exchange(true)) {
        static const char line[] = "corvinel: the connection to the display was lost\n";
        // write(2): safe from any thread, whatever state stdio is in.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, sizeof line - 1);
    }
}

void stopThreadsOnce() {
    if (g_stop && !g_stopped.exchange(true)) {
        (*g_stop)(g_otherThreadStuck.load());
    }
}

// On the main thread: stop, say so, exit; the exit handlers then run with no other thread
// of ours left.
[[noreturn]] void endOnMainThread() {
    writeLineOnce();
    stopThreadsOnce();
    std::exit(1);
}

// On another thread (the display thread, inside a GL call): it must not return into the
// broken connection, and it cannot stop itself. The main thread is asked to end the
// process; this thread waits, doing nothing, until it does.
[[noreturn]] void endFromOtherThread() {
    g_otherThreadStuck.store(true);
    writeLineOnce();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { endOnMainThread(); }, Qt::QueuedConnection);
    }
    std::this_thread::sleep_for(kMainThreadGrace);
    ::_exit(1);
}

[[noreturn]] void end() {
    if (std::this_thread::get_id() == g_mainThread) {
        endOnMainThread();
    }
    endFromOtherThread();
}

int ioErrorHandler(Display*) {
    end();
}

// Qt's xcb plugin says this just before it calls exit(1) itself.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("X11 connection broke"))) {
        end();
    }
    if (g_previousMessageHandler) {
        g_previousMessageHandler(type, context, message);
    }
}

// Any other exit() after the set-up: the threads stop before the handlers registered
// earlier run. A thread of ours other than the main one cannot stop the others.
void atExit() {
    if (std::this_thread::get_id() == g_mainThread) {
        stopThreadsOnce();
    } else if (g_stop && !g_stopped.load()) {
        ::_exit(1);
    }
}

}  // namespace

void installDisplayLossHandlers(std::function<void(bool displayThreadStuck)> stop) {
    g_mainThread = std::this_thread::get_id();
    // Never freed: a handler may still reach it while the process ends.
    g_stop = new std::function<void(bool)>(std::move(stop));
    // After Qt's own, which it replaces.
    XSetIOErrorHandler(&ioErrorHandler);
    g_previousMessageHandler = qInstallMessageHandler(&messageHandler);
    std::atexit(&atExit);
}

}  // namespace corvinel

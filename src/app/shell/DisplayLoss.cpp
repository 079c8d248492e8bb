#include "app/shell/DisplayLoss.h"

#include <unistd.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// Last: their macros (Status, Bool, ...) break Qt's headers.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace corvinel {

namespace {

// Set once by install(); read from any thread afterwards.
std::function<void(std::thread::id)>* g_stop = nullptr;
std::thread::id g_mainThread;
QtMessageHandler g_previousMessageHandler = nullptr;
xcb_connection_t* g_connection = nullptr;  // Qt's; only asked whether it broke
std::atomic<bool> g_lineWritten{false};
std::atomic<bool> g_stopped{false};
// The thread that noticed the loss and is held where it noticed it, when not the main one.
std::atomic<std::thread::id> g_heldThread{};
// The line said on a loss, in the user's language: made by install(), as a handler cannot.
const std::string* g_line = nullptr;

// Long enough for the main thread to stop everything and exit; a main thread that cannot
// (it waits for the stuck thread) is cut short.
constexpr auto kMainThreadGrace = std::chrono::seconds(5);

void writeLineOnce() {
    if (!g_lineWritten.exchange(true)) {
        static const char line[] = "corvinel: the connection to the display was lost\n";
        const char* text = g_line ? g_line->data() : line;
        const size_t size = g_line ? g_line->size() : sizeof line - 1;
        // write(2): safe from any thread, whatever state stdio is in.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, size);
    }
}

void stopThreadsOnce() {
    if (g_stop && !g_stopped.exchange(true)) {
        (*g_stop)(g_heldThread.load());
    }
}

// On the main thread: stop, say so, exit; the exit handlers then run with no other thread
// of ours left.
[[noreturn]] void endOnMainThread() {
    writeLineOnce();
    // Stopping waits for threads that may themselves be caught in the broken connection,
    // and the exit handlers may too: the process ends within a bound all the same.
    std::thread([] {
        std::this_thread::sleep_for(kMainThreadGrace);
        ::_exit(1);
    }).detach();
    stopThreadsOnce();
    std::exit(1);
}

// On another thread: the display thread inside a GL call (it must not return into the broken
// connection, and it cannot stop itself), a thread of Qt's that read from the connection (its
// Wayland plugin's), or the watch below. The main thread is asked to end the process; this
// thread waits, doing nothing, until it does.
[[noreturn]] void endFromOtherThread() {
    std::thread::id none{};
    g_heldThread.compare_exchange_strong(none, std::this_thread::get_id());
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

// Qt's xcb plugin says "The X11 connection broke" just before it calls exit(1) itself; before
// that, a request that failed because the server is gone may be reported on its own (a shared
// memory segment for painting, say). Its Wayland plugin says "The Wayland connection broke"
// (or that the connection "experienced a fatal error") when the compositor goes, on whichever
// thread read from it, and then ends the process at once. Any of these is the loss, and its
// one line says so.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("X11 connection broke")) ||
        message.contains(QLatin1String("The Wayland connection broke")) ||
        message.contains(QLatin1String("The Wayland connection experienced a fatal error")) ||
        (g_connection && xcb_connection_has_error(g_connection))) {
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

// Should the main thread be held up where it never hears of the loss (waiting on a lock the
// display thread holds while that one waits on the server for good), this notices the
// broken connection all the same.
struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};
Watch* g_watch = nullptr;  // never freed, like g_stop

void watchConnection(Watch* watch) {
    std::unique_lock lock(watch->mutex);
    while (!watch->wake.wait_for(lock, std::chrono::milliseconds(250),
                                 [watch] { return watch->stop; })) {
        if (xcb_connection_has_error(g_connection)) {
            lock.unlock();
            endFromOtherThread();
        }
    }
}

}  // namespace

void installDisplayLossHandlers(std::function<void(std::thread::id held)> stop) {
    g_mainThread = std::this_thread::get_id();
    // Never freed: a handler may still reach it while the process ends.
    g_stop = new std::function<void(std::thread::id)>(std::move(stop));
    g_line = new std::string(
        "corvinel: " +
        QCoreApplication::translate("DisplayLoss", "the connection to the display was lost")
            .toLocal8Bit()
            .toStdString() +
        "\n");
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Another platform (offscreen, Wayland) has no X connection to watch.
    g_connection = x11 ? x11->connection() : nullptr;
    if (g_connection) {
        g_watch = new Watch;
        g_watch->thread = std::thread(&watchConnection, g_watch);
    }
    // After Qt's own, which it replaces.
    XSetIOErrorHandler(&ioErrorHandler);
    g_previousMessageHandler = qInstallMessageHandler(&messageHandler);
    std::atexit(&atExit);
}

void endDisplayLossHandling() {
    // What the stop function reaches (the window) is about to go: from here on a loss, or
    // the exit handlers after main returns, stop nothing.
    g_stopped.store(true);
    if (!g_watch || !g_watch->thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(g_watch->mutex);
        g_watch->stop = true;
    }
    g_watch->wake.notify_all();
    g_watch->thread.join();
}

}  // namespace corvinel

// The end of the process when the display server goes away. Xlib and Qt's xcb plugin both
// call exit() when the connection breaks (Qt's Wayland plugin, which says so first, _exit()),
// from whichever thread noticed, while the display
// thread may still be rendering and a decoder still decoding: exit handlers and static
// destructors then run beneath threads that use what they free. Here every such end goes one
// way: the threads are stopped on the main thread first, one line goes to standard error,
// and the process exits with status 1.
//
// Threads: install and stopDisplayLossWatch on the main thread; the handlers run on whichever
// thread noticed, and a watch thread of its own looks at the connection four times a second
// in case no other thread hears of the loss. The stop function runs on the main thread only,
// at most once.
#pragma once

#include <functional>
#include <thread>

namespace corvinel {

// stop(held): stops the display thread and the sources without touching the display. `held`
// is the thread that noticed the loss when it was not the main one: it stays where it noticed
// it (for the display thread, inside the lost connection), and must neither be joined nor
// waited for. Any other thread is stopped as usual, so that none runs beneath the exit
// handlers.
void installDisplayLossHandlers(std::function<void(std::thread::id held)> stop);
// Ends the watch on the display connection and disarms the stop function; call once the event
// loop has ended, before what the stop function reaches (the window) and the application (and
// its connection) go.
void endDisplayLossHandling();

}  // namespace corvinel

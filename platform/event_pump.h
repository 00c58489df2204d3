#pragma once
// "Let pending window events run": engine code that runs long loops on the
// window thread (decoding, reading a body) calls let_pending_events_run()
// now and then. The window layer installs the pump at start; before that,
// and on every other thread, the call does nothing. It never blocks.
// With it the layer installs its waker, which ends a wait for window events
// early (a worker that ended, say).

#include <thread>

namespace platform {

using EventPump = void (*)();

// Installs the pump and the waker and names the window thread. Passing
// nullptr removes them.
void install_event_pump(EventPump pump, std::thread::id window_thread, EventPump wake = nullptr);

// True on the thread that runs the window message loop.
bool on_window_thread();

void let_pending_events_run();

// Wakes the window thread from its wait for events; does nothing without a
// window layer. Any thread.
void wake_window_thread();

}  // namespace platform

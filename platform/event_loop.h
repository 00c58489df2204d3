#pragma once
// Waiting for a worker, and timers without a window, for engine code that
// runs on the window thread: the thread keeps dispatching its events while
// it waits, and timers tick there. The window layer installs its loop while
// it runs; before that, after it, and in programs without windows, a
// blocking loop serves, whose waits see no events and whose timers never
// start. Tests install loops of their own.

#include <chrono>
#include <functional>

#include "platform/completion.h"

namespace platform {

enum class WaitResult {
    completed,         // the Completion was signalled
    timed_out,         // the time-out passed without any event
    event_dispatched,  // an event arrived and was handled; the caller re-arms
};

using TimerId = unsigned;

class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // One wait of at most `timeout`: returns as soon as `done` is signalled,
    // an event of the thread has been dispatched, or the time has passed.
    virtual WaitResult wait_once(const Completion& done, std::chrono::milliseconds timeout) = 0;
    // A timer that runs `routine` every `period` on the window thread while
    // it dispatches events; 0 when no timer can run. Any thread.
    virtual TimerId start_timer(std::chrono::milliseconds period,
                                std::function<void()> routine) = 0;
    // An unknown identifier (or 0) is ignored. Any thread.
    virtual void stop_timer(TimerId id) = 0;
};

// The installed loop, or the blocking one. Any thread.
EventLoop& event_loop();
// Installs `loop` (nullptr: the blocking one) and returns the one it
// replaces (nullptr for the blocking one). An installed loop must outlive
// every wait and timer started through it.
EventLoop* install_event_loop(EventLoop* loop);

}  // namespace platform

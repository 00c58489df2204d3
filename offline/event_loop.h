#pragma once
// What the gateway client needs of the window thread's event loop: a wait
// for a worker during which the thread keeps dispatching its events, and a
// timer without a window. The window layer installs its own loop when the
// offline-download window first opens; until then (and in programs without
// windows) a blocking loop serves, whose waits see no events and whose
// timers never start.
//
// The installed loop is process-wide. Install it on the window thread
// before any gateway request; it must outlive every request and timer.

#include <chrono>
#include <functional>
#include <memory>

namespace offline {

class EventLoop {
  public:
    // Shared by the waiting thread and one worker; the worker signals it
    // once, when it has ended. Any thread.
    class Completion {
      public:
        virtual ~Completion() = default;
        virtual void signal() = 0;
        virtual bool signalled() const = 0;
    };

    enum class WaitResult {
        completed,         // the completion was signalled
        timed_out,         // the whole time passed without an event
        event_dispatched,  // an event arrived and was handled (the caller re-arms)
    };

    using TimerId = unsigned;

    virtual ~EventLoop() = default;

    virtual std::shared_ptr<Completion> new_completion() = 0;
    // One wait of at most `timeout`; before it returns, every pending event
    // has been dispatched.
    virtual WaitResult wait_once(const Completion& done, std::chrono::milliseconds timeout) = 0;
    // A timer that calls `routine` every `period` on the waiting thread,
    // while it dispatches events. 0 when no timer can run.
    virtual TimerId start_timer(std::chrono::milliseconds period,
                                std::function<void()> routine) = 0;
    virtual void stop_timer(TimerId id) = 0;
};

// The installed loop, or the blocking one.
EventLoop& event_loop();
// nullptr puts the blocking loop back.
void install_event_loop(EventLoop* loop);

}  // namespace offline

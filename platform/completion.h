#pragma once
// A worker's end, as the thread that waits for it sees it. Shared by the
// waiting thread and one worker; the worker signals it when it has ended.
// Each wait has its own Completion, so waits may nest. A signal also wakes
// the window thread (platform/event_pump.h), so a wait that dispatches
// window events there sees it at once.

#include <chrono>
#include <memory>

namespace platform {

class Completion {
  public:
    Completion();
    // Any thread, any number of times.
    void signal() const;
    bool signalled() const;
    // Blocks the calling thread, dispatching nothing, until signalled (true)
    // or `timeout` has passed (false).
    bool block_until_signalled(std::chrono::milliseconds timeout) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform

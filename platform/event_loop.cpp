#include "platform/event_loop.h"

#include <atomic>

namespace platform {
namespace {

// No events to dispatch: a wait is a plain wait for the worker.
class BlockingLoop final : public EventLoop {
  public:
    WaitResult wait_once(const Completion& done, std::chrono::milliseconds timeout) override {
        return done.block_until_signalled(timeout) ? WaitResult::completed : WaitResult::timed_out;
    }
    TimerId start_timer(std::chrono::milliseconds, std::function<void()>) override { return 0; }
    void stop_timer(TimerId) override {}
};

std::atomic<EventLoop*> g_installed{nullptr};

}  // namespace

EventLoop& event_loop() {
    // Never destroyed: a worker abandoned at exit may still be waited for.
    static auto* blocking = new BlockingLoop;
    EventLoop* loop = g_installed.load(std::memory_order_acquire);
    return loop != nullptr ? *loop : *blocking;
}

EventLoop* install_event_loop(EventLoop* loop) {
    return g_installed.exchange(loop, std::memory_order_acq_rel);
}

}  // namespace platform

#include "platform/ui/event_wait.h"

#include <atomic>
#include <cstdint>

#include "platform/event_pump.h"
#include "platform/ui/event_dispatch.h"
#include "platform/ui/thread_timer.h"

namespace platform::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// before it; 0 when it has passed.
int remaining_ms(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

bool dispatching_here() {
    return platform::on_window_thread() && detail::layer_state() == detail::LayerState::running;
}

}  // namespace

WaitResult wait_dispatching(const Completion& done, std::chrono::milliseconds timeout) {
    if (!dispatching_here()) {
        return done.block_until_signalled(timeout) ? WaitResult::completed : WaitResult::timed_out;
    }
    const auto deadline = Clock::now() + timeout;
    WaitResult result = WaitResult::timed_out;
    for (;;) {
        if (done.signalled()) {
            result = WaitResult::completed;
            break;
        }
        const int left = remaining_ms(deadline);
        if (left == 0) {
            result = WaitResult::timed_out;
            break;
        }
        const bool dispatched = detail::dispatch_once(left);
        if (done.signalled()) {
            result = WaitResult::completed;
            break;
        }
        if (dispatched) {
            result = WaitResult::event_dispatched;
            break;
        }
        // A wake-up without an event (another wait's worker ended): go on.
    }
    detail::dispatch_pending();
    return result;
}

bool wait_until_done(const Completion& done, std::chrono::milliseconds timeout) {
    for (;;) {
        switch (wait_dispatching(done, timeout)) {
            case WaitResult::completed:
                return true;
            case WaitResult::timed_out:
                return false;
            case WaitResult::event_dispatched:
                break;
        }
    }
}

bool run_events_until(const std::function<bool()>& predicate, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!predicate()) {
        const int left = remaining_ms(end);
        if (left == 0) {
            return predicate();
        }
        if (dispatching_here()) {
            // Bounded rounds, so that a predicate that turns true without an
            // event (another thread's work) is seen soon.
            detail::dispatch_once(left < 10 ? left : 10);
        } else {
            Completion never;
            (void)never.block_until_signalled(std::chrono::milliseconds(left < 1 ? left : 1));
        }
    }
    return true;
}

void run_pending_events() {
    if (dispatching_here()) {
        detail::dispatch_pending();
    }
}

namespace detail {

EventLoop* toolkit_event_loop() {
    // The layer's waits and thread timers behind platform::event_loop().
    class ToolkitLoop final : public EventLoop {
      public:
        WaitResult wait_once(const Completion& done, std::chrono::milliseconds timeout) override {
            return wait_dispatching(done, timeout);
        }
        TimerId start_timer(std::chrono::milliseconds period,
                            std::function<void()> routine) override {
            return start_thread_timer(period, std::move(routine));
        }
        void stop_timer(TimerId id) override { stop_thread_timer(id); }
    };
    // Never destroyed: workers abandoned at exit may still be waited for.
    static auto* loop = new ToolkitLoop;
    return loop;
}

}  // namespace detail

}  // namespace platform::ui

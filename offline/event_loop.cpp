/*
 * Supplies the process-wide event loop: the installed one, or a fallback that never dispatches
 * events. The fallback's completion is a mutex-guarded flag with a condition variable, and its
 * wait_once blocks on that flag until it is signalled or the timeout ends. Timers on the fallback
 * get id 0, and stopping one does nothing.
 */
#include "offline/event_loop.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace offline {
namespace {

class BlockingCompletion final : public EventLoop::Completion {
  public:
    void signal() override {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        // The flag was set under the lock, so a waiter cannot miss it, and notifying after
        // unlocking lets woken waiters take the mutex at once.
        changed_.notify_all();
    }
    bool signalled() const override {
        std::lock_guard lock(mutex_);
        return done_;
    }
    bool block(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        // The predicate absorbs spurious wake-ups and returns true at once when the flag is
        // already set.
        return changed_.wait_for(lock, timeout, [this] { return done_; });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool done_ = false;
};

// No events to dispatch: a wait is a plain wait for the worker.
class BlockingLoop final : public EventLoop {
  public:
    std::shared_ptr<Completion> new_completion() override {
        return std::make_shared<BlockingCompletion>();
    }
    WaitResult wait_once(const Completion& done, std::chrono::milliseconds timeout) override {
        const auto* own = dynamic_cast<const BlockingCompletion*>(&done);
        // A completion made by another loop cannot be waited on here, so it is polled once and
        // timed_out comes back immediately if it is unset.
        if (own == nullptr)
            return done.signalled() ? WaitResult::completed : WaitResult::timed_out;
        return own->block(timeout) ? WaitResult::completed : WaitResult::timed_out;
    }
    TimerId start_timer(std::chrono::milliseconds, std::function<void()>) override { return 0; }
    void stop_timer(TimerId) override {}
};

// Never destroyed: a worker abandoned at exit may still be running.
EventLoop& blocking_loop() {
    static auto* loop = new BlockingLoop;
    return *loop;
}
std::atomic<EventLoop*> g_installed{nullptr};

}  // namespace

EventLoop& event_loop() {
    EventLoop* loop = g_installed.load(std::memory_order_acquire);
    return loop != nullptr ? *loop : blocking_loop();
}

void install_event_loop(EventLoop* loop) {
    g_installed.store(loop, std::memory_order_release);
}

}  // namespace offline

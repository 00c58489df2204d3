/*
 * A shared State holds one flag, so every copy of a Completion sees the same end; signal sets it,
 * then wakes blocked waiters and the window thread.
 */
#include "platform/completion.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/event_pump.h"

namespace platform {

struct Completion::State {
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::condition_variable changed;
};

Completion::Completion() : state_(std::make_shared<State>()) {}

void Completion::signal() const {
    {
        // Setting the flag under the mutex keeps a waiter from missing this notify between its
        // check and its sleep.
        std::lock_guard lock(state_->mutex);
        state_->done.store(true, std::memory_order_release);
    }
    state_->changed.notify_all();
    wake_window_thread();
}

bool Completion::signalled() const {
    return state_->done.load(std::memory_order_acquire);
}

bool Completion::block_until_signalled(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [this] { return signalled(); });
}

}  // namespace platform

#include "platform/ui/window_thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/event_dispatch.h"

namespace platform::ui {

void post_to_window_thread(std::function<void()> task) {
    (void)detail::queue_task(std::move(task));
}

namespace detail {

namespace {
struct CallState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};
// How often a blocked caller looks whether the layer has ended meanwhile.
constexpr auto end_check_interval = std::chrono::milliseconds(100);
}  // namespace

bool run_on_window_thread(const std::function<void()>& task) {
    if (layer_state() != LayerState::running) {
        return false;
    }
    auto state = std::make_shared<CallState>();
    // The queued task refers to `task` on this thread's stack: it runs only
    // while this call waits, and a task dropped at the layer's end never runs.
    const bool queued = queue_task([state, &task] {
        task();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    });
    if (!queued) {
        return false;
    }
    std::unique_lock lock(state->mutex);
    while (!state->done) {
        if (state->finished.wait_for(lock, end_check_interval, [&] { return state->done; })) {
            break;
        }
        if (layer_state() != LayerState::running) {
            return state->done;
        }
    }
    return true;
}

}  // namespace detail
}  // namespace platform::ui

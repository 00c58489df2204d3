#pragma once
// Marshalling to the window thread. No toolkit call is ever made elsewhere:
// the layer's own operations marshal themselves, and code that needs several
// steps done together hands them over with these calls.
//
// A worker that blocks in call_on_window_thread waits until the window thread
// dispatches events (its message loop, a modal loop, a wait or the pump). The
// window thread must therefore never block on such a worker without
// dispatching (wait with wait_dispatching, never with a plain join).

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/event_pump.h"

namespace platform::ui {

// Queues `task` to run on the window thread, after the tasks queued before
// it; returns at once, also on the window thread. Dropped once the layer has
// ended.
void post_to_window_thread(std::function<void()> task);

namespace detail {
// Runs `task` on the window thread and waits for it to finish. False when it
// did not run because the layer is not running (not started or ended).
bool run_on_window_thread(const std::function<void()>& task);
}  // namespace detail

// Runs `fn` on the window thread and returns its result. On the window
// thread it runs at once. When the layer is not running the function does
// not run, and a value-initialised result comes back.
template <class F>
auto call_on_window_thread(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (platform::on_window_thread()) {
        return fn();
    }
    if constexpr (std::is_void_v<R>) {
        (void)detail::run_on_window_thread([&fn] { fn(); });
    } else {
        std::optional<R> result;
        (void)detail::run_on_window_thread([&fn, &result] { result.emplace(fn()); });
        if (result) {
            return std::move(*result);
        }
        return R{};
    }
}

}  // namespace platform::ui

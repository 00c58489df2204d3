#pragma once
// Timers without a window. A tick runs the routine on the window thread, and
// only while that thread dispatches events (its message loop, a modal loop,
// a wait or the pump). At most one tick is pending at a time; ticks missed
// while the thread was busy are not made up. The next tick falls one period
// after the start of the current one, so a routine that itself dispatches
// events (a nested wait) may be ticked again inside.

#include <chrono>
#include <functional>

#include "platform/event_loop.h"

namespace platform::ui {

using platform::TimerId;

// Starts a timer; returns its identifier (never 0). Any thread.
TimerId start_thread_timer(std::chrono::milliseconds period, std::function<void()> routine);
// Stops it; an unknown identifier is ignored. Any thread.
void stop_thread_timer(TimerId id);

// Runs `routine` once on the window thread when `delay` has passed (or
// later, when the thread dispatches again); never once the layer has ended.
// Any thread.
void run_after(std::chrono::milliseconds delay, std::function<void()> routine);

}  // namespace platform::ui

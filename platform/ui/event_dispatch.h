#pragma once
// The window thread's event dispatching (private). The toolkit runs on the
// GLib main context of the window thread; every event source (input, repaint,
// toolkit timers, our task queue and thread timers) is a source of that
// context, so one round of the context dispatches any kind of event.

#include <functional>

#include "platform/event_loop.h"

namespace platform::ui::detail {

enum class LayerState { not_started, running, ended };

LayerState layer_state();

// Window thread, when the toolkit has started: names the window thread,
// installs the pump and the event loop, attaches the task queue to the main
// context.
void begin_layer();
// Window thread, when the toolkit ends: drops queued tasks (they never run),
// removes the pump and the event loop. Later calls do nothing.
void end_layer();

// Any thread. False once the layer has ended (the task is dropped).
bool queue_task(std::function<void()> task);

// Window thread: one round of the main context. Waits up to `timeout_ms`
// (-1: no limit) for a source to become ready, dispatches the ready ones and
// returns true; false when none became ready (time-out or a wake-up).
bool dispatch_once(int timeout_ms);
// Window thread: rounds without waiting while sources are ready, at most a
// bounded number of them, so that it always returns.
void dispatch_pending();

// Any thread: makes a round that waits on the window thread return.
void wake_window_thread();

// Window thread: runs `activation` once the event now being dispatched (input,
// a request of the accessibility bus) has returned, and before the next input
// event: from a source of its own whose priority is above input's and the
// bus's. Every click and close request of the layer's windows runs its
// handler this way, since a handler may open a modal window or a message box
// or wait while dispatching events: a nested loop inside the accessibility
// bridge's request lets the bridge dispatch its own connection again, which
// then waits on itself for good. Activations run in the order they were
// queued; one that runs a nested loop lets the later ones run inside it.
void run_after_event(std::function<void()> activation);
// Window thread: dispatches events until every activation queued so far has
// run and returned (simulated input, user_input.h; Window::request_close).
void run_queued_activations();

// The layer's waits and thread timers as the platform's event loop; installed
// while the layer runs (event_wait.cpp).
EventLoop* toolkit_event_loop();

}  // namespace platform::ui::detail

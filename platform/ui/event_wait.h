#pragma once
// Waiting for a worker while the window thread keeps dispatching its events.
// Each wait has its own Completion (platform/completion.h), so waits may
// nest: a handler that runs inside one wait may start another, and a worker
// that ends meanwhile is seen by its own wait when that one resumes. The
// layer offers these waits and its thread timers to engine code as the
// installed platform::event_loop() while it runs.

#include <chrono>
#include <functional>

#include "platform/event_loop.h"

namespace platform::ui {

using platform::Completion;
using platform::WaitResult;

// One wait: returns as soon as the Completion is signalled, an event of the
// window thread (input, a posted task, a timer tick, a repaint) has been
// dispatched, or `timeout` has passed. Before returning it dispatches every
// event that is pending, without blocking. Off the window thread (or with
// no layer running) it waits for the Completion alone and never reports an
// event.
WaitResult wait_dispatching(const Completion& done, std::chrono::milliseconds timeout);

// Repeats wait_dispatching, each time with the full `timeout`, until the
// Completion is signalled (true) or one whole wait passes with no event
// (false).
bool wait_until_done(const Completion& done, std::chrono::milliseconds timeout);

// Dispatches events until `predicate` holds (true) or `deadline` passes
// (false). For code and tests on the window thread that wait for something
// other threads or events bring about.
bool run_events_until(const std::function<bool()>& predicate,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Dispatches whatever is pending and returns; never blocks. The pump that
// platform::let_pending_events_run calls. Window thread only.
void run_pending_events();

}  // namespace platform::ui

#pragma once
// The window toolkit of a program. run_application makes the calling thread
// the window thread: every window, control, message box and handler lives
// there. It installs the never-blocking pump of platform/event_pump.h.

#include <functional>
#include <string>
#include <string_view>

namespace platform::ui {

// Starts the toolkit, runs `on_start` (which opens the start window) and
// then the message loop until the last top-level window is gone or
// quit_application is called. Returns the exit code; nonzero when the
// toolkit cannot start (no display) or `on_start` returned false.
int run_application(std::function<bool()> on_start);

// Ends the message loop of run_application with `exit_code`. Window thread.
void quit_application(int exit_code = 0);

// True while the layer runs: between the start of the toolkit and its end.
bool application_running();

// The program's caption (GBK): the title of message boxes shown without
// one. Any thread.
void set_program_caption(std::string_view caption);
std::string program_caption();

// Where the toolkit reports a broken internal rule (a failed assertion of
// the toolkit). Default: a line on standard error. Window thread.
void set_toolkit_problem_handler(std::function<void(const std::string& utf8_message)> handler);

// For test programs: starts the toolkit on the calling thread without a
// message loop; events are dispatched by the layer's waits, modal loops and
// run_events_until. Returns false when no display can be opened. A second
// call does nothing and returns true.
bool start_application_for_testing();
// Ends what start_application_for_testing started (at the end of the run).
void stop_application_for_testing();

}  // namespace platform::ui

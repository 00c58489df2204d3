#pragma once
// Processes: start a program, exit routines, end the process, name lookup.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// Starts the program at an absolute path (GBK system path) with no
// arguments, without a shell and without waiting for it. The child is
// detached (it is never left as a zombie of ours).
Status start_program(std::string_view absolute_path);

// Starts argv[0] with exactly the arguments given (native UTF-8 texts, one
// argv entry each), without a shell and without waiting, detached like
// start_program. A program name without "/" is looked up in PATH.
Status start_detached(const std::vector<std::string>& argv);

// Registers a routine that end_process runs, last registered first.
void register_exit_routine(std::function<void()> routine);

// Runs the exit routines, then ends the process at once with `code`
// (no static destructors run after the routines).
[[noreturn]] void end_process(int code);

// Resolves a host name to the first IPv4 address in dotted text; the empty
// text when the name cannot be resolved.
std::string resolve_host_ipv4(std::string_view host);

}  // namespace platform

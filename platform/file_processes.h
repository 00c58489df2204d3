#pragma once
// The processes that run one executable file, as /proc shows them, and
// ending them. A process counts only when all of these hold:
//  - it runs as the same user as the caller (real user id);
//  - its executable is the file `name` inside `folder` (a native path with
//    every link resolved; `name` a single name, matched exactly): the file
//    that was at that path when the process started (replaced or deleted
//    since, it still counts), or the plain file there now (the same device
//    and inode, by whatever path the process started it; a link there
//    stands for no file);
//  - it is not the calling process.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ProcessId = int;

// Lowest process id first.
std::vector<ProcessId> processes_running_file(const std::string& folder, std::string_view name);

// Ends one such process: pins it first (a process descriptor, so an id reused
// after it ended is never signalled) and checks it still counts, then asks
// it to end (SIGTERM), waits up to `grace` and otherwise kills it (SIGKILL),
// waiting `grace` again. True when the request to end was sent.
bool end_process_running_file(ProcessId pid, const std::string& folder, std::string_view name,
                              std::chrono::milliseconds grace);

}  // namespace platform

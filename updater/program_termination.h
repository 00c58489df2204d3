#pragma once
// Ending the programs that would hold files the updater replaces. A process
// is ended only when all of these hold (read from /proc):
//  - it runs as the same user as the updater (real user id);
//  - its executable is the file of that name inside the program folder: the
//    file itself (its device and inode, by whatever path it was started),
//    or the one that was at that exact path when it started (replaced or
//    deleted since);
//  - it is not the calling process.
// Each match gets SIGTERM; the call waits up to `grace` for it to end and
// then sends SIGKILL. Nothing is reported: a name that matches nothing and
// a process that cannot be signalled are passed over.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_processes.h"

namespace updater {

// The processes that match `name` in `program_folder` (a native path),
// lowest process id first.
std::vector<platform::ProcessId> find_program_processes(std::string_view program_folder,
                                                        std::string_view name);

// Ends every process of each name in turn; returns how many ended.
int end_named_programs(std::string_view program_folder, const std::vector<std::string>& names,
                       std::chrono::milliseconds grace);

}  // namespace updater

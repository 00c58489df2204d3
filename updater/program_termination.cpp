/*
 * Resolves the program folder to its native form once per call, then hands each configured name,
 * converted to UTF-8, to the platform's process search and to the call that ends a process.
 */
#include "updater/program_termination.h"

#include "platform/file_processes.h"
#include "platform/files.h"
#include "platform/text.h"

namespace updater {

std::vector<platform::ProcessId> find_program_processes(std::string_view program_folder,
                                                        std::string_view name) {
    return platform::processes_running_file(
        platform::resolved_native_path(std::string(program_folder)), name);
}

int end_named_programs(std::string_view program_folder, const std::vector<std::string>& names,
                       std::chrono::milliseconds grace) {
    int ended = 0;
    const std::string folder = platform::resolved_native_path(std::string(program_folder));
    for (const std::string& name : names) {
        // Names are GBK in the settings; executables are found by their UTF-8 names.
        const std::string native_name = platform::gbk_to_utf8(name);
        for (const platform::ProcessId pid :
             platform::processes_running_file(folder, native_name)) {
            // A process counts only when this call reports it ended within the grace time, so the
            // result can be lower than the number of processes found.
            if (platform::end_process_running_file(pid, folder, native_name, grace))
                ++ended;
        }
    }
    return ended;
}

}  // namespace updater

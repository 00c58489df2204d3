#include "platform/file_processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string executable_of(ProcessId pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(n));
    if (target.size() > kDeletedMark.size() &&
        target.compare(target.size() - kDeletedMark.size(), kDeletedMark.size(), kDeletedMark) ==
            0) {
        target.resize(target.size() - kDeletedMark.size());
    }
    return target;
}

// The real user id of a process from /proc/<pid>/status; -1 when unreadable.
long real_uid_of(ProcessId pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr)
        return -1;
    long uid = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "Uid: %ld", &uid) == 1)
            break;
    }
    std::fclose(file);
    return uid;
}

int open_pidfd(ProcessId pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool send_signal(int pidfd, ProcessId pid, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
#endif
    (void)pidfd;
    return ::kill(pid, signal) == 0;
}

// Waits until the process has ended (true) or `grace` has passed.
bool wait_for_end(int pidfd, ProcessId pid, std::chrono::milliseconds grace) {
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int left = static_cast<int>(std::min<long long>(grace.count(), 1 << 30));
        for (;;) {
            const int n = ::poll(&p, 1, left);
            if (n > 0)
                return true;
            if (n == 0 || errno != EINTR)
                return false;
        }
    }
    // Without a process descriptor: look at /proc in short steps.
    const auto end = std::chrono::steady_clock::now() + grace;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    while (::stat(proc.c_str(), &st) == 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

bool process_matches(ProcessId pid, const std::string& folder, std::string_view name) {
    if (pid == ::getpid() || real_uid_of(pid) != static_cast<long>(::getuid()))
        return false;
    const std::string exe = executable_of(pid);
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos || exe.substr(0, slash == 0 ? 1 : slash) != folder)
        return false;
    return equals_ignore_case(std::string_view(exe).substr(slash + 1), name);
}

}  // namespace

std::vector<ProcessId> processes_running_file(const std::string& folder, std::string_view name) {
    std::vector<ProcessId> found;
    if (folder.empty() || name.empty())
        return found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long value = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || value <= 0)
            continue;
        const auto pid = static_cast<ProcessId>(value);
        if (process_matches(pid, folder, name))
            found.push_back(pid);
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    return found;
}

bool end_process_running_file(ProcessId pid, const std::string& folder, std::string_view name,
                              std::chrono::milliseconds grace) {
    const int pidfd = open_pidfd(pid);
    if (pidfd < 0 && errno != ENOSYS)
        return false;  // gone already
    bool sent = false;
    if (process_matches(pid, folder, name)) {  // not ended with its id reused
        sent = send_signal(pidfd, pid, SIGTERM);
        if (sent && !wait_for_end(pidfd, pid, grace)) {
            (void)send_signal(pidfd, pid, SIGKILL);
            (void)wait_for_end(pidfd, pid, grace);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return sent;
}

}  // namespace platform

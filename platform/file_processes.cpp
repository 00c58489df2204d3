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

// What a process must run to count: the file that was at `path` when it
// started (its executable still shows that path, also once replaced or
// deleted), or the plain file at `path` now, by whatever path it was
// started. A link at `path` stands for no file: it would make a file
// elsewhere the folder's own.
struct ProgramFile {
    std::string path;
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Empty path when `name` is no single name in `folder`.
ProgramFile program_file(const std::string& folder, std::string_view name) {
    ProgramFile file;
    if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos)
        return file;
    file.path = folder + (folder.back() == '/' ? "" : "/") + std::string(name);
    struct stat st {};
    if (::lstat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        file.present = true;
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    return file;
}

bool process_matches(ProcessId pid, const ProgramFile& file) {
    if (file.path.empty() || pid == ::getpid() ||
        real_uid_of(pid) != static_cast<long>(::getuid())) {
        return false;
    }
    if (executable_of(pid) == file.path)
        return true;
    // The executable itself, also when reached by another path.
    struct stat st {};
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    return file.present && ::stat(exe.c_str(), &st) == 0 && st.st_dev == file.device &&
           st.st_ino == file.inode;
}

}  // namespace

std::vector<ProcessId> processes_running_file(const std::string& folder, std::string_view name) {
    std::vector<ProcessId> found;
    const ProgramFile file = program_file(folder, name);
    if (file.path.empty())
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
        if (process_matches(pid, file))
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
    if (process_matches(pid, program_file(folder, name))) {  // not ended with its id reused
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

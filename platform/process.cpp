/*
 * Starts programs detached from this process, runs registered exit routines when the process ends,
 * and resolves a host name to one IPv4 address. start_detached spawns in a fresh session with
 * default signals and hands the child to a detached thread that waits for it; start_program
 * narrows it to one absolute path. register_exit_routine and end_process share one locked list,
 * which end_process empties and runs newest first before _exit.
 */
#include "platform/process.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

// Routines registered for end_process, guarded by the mutex since any thread may register while
// another ends the process.
struct ExitRoutines {
    std::mutex mutex;
    std::vector<std::function<void()>> routines;
};

ExitRoutines& exit_routines() {
    static auto* instance = new ExitRoutines;  // never destroyed: used while ending
    return *instance;
}

// Collects the child's exit status on a thread of its own, so it never stays
// a zombie while we run, and we never wait for it.
void reap_in_background(pid_t pid) {
    // Thread creation can throw; the child is then left unreaped and only a log line records it.
    try {
        std::thread([pid] {
            int status = 0;
            // Retries only on EINTR; any other failure, such as ECHILD, ends the thread.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        platform::log_line("no thread to collect child %d: %s", static_cast<int>(pid), e.what());
    }
}

class SpawnAttributes {
  public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attr_);
        ::posix_spawn_file_actions_init(&actions_);
        // A session of its own: the child outlives us and a hang-up of our
        // terminal does not reach it. It starts with every signal at its
        // default action and none blocked, whatever we changed.
        short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        ::posix_spawnattr_setflags(&attr_, flags);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigdefault(&attr_, &all);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Descriptors of ours (sockets, files) stay ours.
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    }
    ~SpawnAttributes() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* attr() const {
        return &attr_;
    }
    const posix_spawn_file_actions_t* actions() const {
        return &actions_;
    }

  private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

}  // namespace

Status start_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty())
        return {Errc::invalid_argument, "no program"};
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        if (arg.find('\0') != std::string::npos) {
            return {Errc::invalid_argument, "an argument holds a NUL byte"};
        }
        // The pointers borrow argv's buffers, which outlive the spawn call; posix_spawn takes
        // char* const[], hence the cast.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const SpawnAttributes attributes;
    pid_t pid = 0;
    // PATH is searched only for a bare name: "sh" goes through posix_spawnp, "./sh" or "/bin/sh"
    // is taken as written.
    const bool search = argv.front().find('/') == std::string::npos;
    const int error = search ? ::posix_spawnp(&pid, args[0], attributes.actions(),
                                              attributes.attr(), args.data(), environ)
                             : ::posix_spawn(&pid, args[0], attributes.actions(), attributes.attr(),
                                             args.data(), environ);
    if (error != 0) {
        // A missing program or path component maps to not_found; every other spawn error to io.
        const Errc code = (error == ENOENT || error == ENOTDIR) ? Errc::not_found : Errc::io;
        return {code, "cannot start " + argv.front() + ": " + std::strerror(error)};
    }
    reap_in_background(pid);
    return {};
}

Status start_program(std::string_view absolute_path) {
    const std::string native = native_path(absolute_path);
    // Only a native form that starts with "/" is started; an empty one is refused too.
    if (native.empty() || native.front() != '/') {
        return {Errc::invalid_argument, "a program is started by its absolute path only"};
    }
    return start_detached({native});
}

void register_exit_routine(std::function<void()> routine) {
    // Empty functions are dropped, so end_process only ever calls callable targets.
    if (!routine)
        return;
    auto& state = exit_routines();
    std::lock_guard lock(state.mutex);
    state.routines.push_back(std::move(routine));
}

void end_process(int code) {
    auto& state = exit_routines();
    std::vector<std::function<void()>> routines;
    {
        std::lock_guard lock(state.mutex);
        // Swapping the list out frees the lock before any routine runs, so a routine may register
        // another; such late ones are not run.
        routines.swap(state.routines);
    }
    // Newest first: with A then B registered, B runs before A; a throwing routine is logged and
    // the rest still run.
    for (auto it = routines.rbegin(); it != routines.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception& e) {
            platform::log_line("an exit routine failed: %s", e.what());
        } catch (...) {
            platform::log_line("an exit routine failed");
        }
    }
    // _exit skips atexit handlers and static destructors, so buffered output is flushed here or
    // lost.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

std::string resolve_host_ipv4(std::string_view host) {
    if (host.empty())
        return {};
    // The host is taken as GBK and converted; an embedded NUL would cut the name short at c_str,
    // so it yields an empty result.
    const std::string name = gbk_to_utf8(host);
    if (name.find('\0') != std::string::npos)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};
    std::string text;
    // Returns the first IPv4 entry that converts to dotted text; an empty string means no name, a
    // failed lookup or no IPv4 address.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr)
            continue;
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer) != nullptr) {
            text = buffer;
            break;
        }
    }
    ::freeaddrinfo(found);
    return text;
}

}  // namespace platform

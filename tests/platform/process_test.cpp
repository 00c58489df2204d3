#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace platform {
namespace {

using test_support::read_whole_file;
using test_support::Sandbox;
using test_support::wait_for;
using test_support::write_whole_file;

void write_script(const std::string& path, const std::string& body) {
    write_whole_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// The text of /proc/<pid>/stat; empty when the process is gone (it may end
// between the listing and the read, which then fails with ESRCH).
std::string proc_stat(const char* pid) {
    std::FILE* file = std::fopen((std::string("/proc/") + pid + "/stat").c_str(), "re");
    if (file == nullptr)
        return {};
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : std::string(buffer, n);
}

// Children of this process that have ended but were never collected.
int zombie_children() {
    int count = 0;
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> proc(::opendir("/proc"));
    if (proc == nullptr)
        return -1;
    const std::string self = std::to_string(::getpid());
    while (const dirent* e = ::readdir(proc.get())) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const std::string stat = proc_stat(e->d_name);
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && state == "Z")
            ++count;
    }
    return count;
}

TEST(StartProgram, RunsTheProgramAloneWithoutArgumentsAndCollectsIt) {
    Sandbox box;
    // A descriptor of ours that a child must not inherit.
    const int fd = ::open(box.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int kept = ::dup2(fd, 77);
    ASSERT_EQ(kept, 77);
    // The child writes its argument count, whether it holds descriptor 77, and
    // its pid and session id (the fourth field after the command name).
    write_script(box.file("child"),
                 "{ echo \"args=$#\"; "
                 "if [ -e /proc/$$/fd/77 ]; then echo fd77=yes; else echo fd77=no; fi; "
                 "echo \"$$ $(sed 's/.*) //' /proc/$$/stat | awk '{print $4}')\"; } > \"$0.part\"\n"
                 "mv \"$0.part\" \"$0.out\"\n");
    ASSERT_TRUE(start_program(box.file("child")).ok());
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(box.file("child.out")); }));
    std::istringstream out(read_whole_file(box.file("child.out")));
    std::string args, fd77;
    long pid = 0, session = -1;
    std::getline(out, args);
    std::getline(out, fd77);
    out >> pid >> session;
    EXPECT_EQ(args, "args=0");
    EXPECT_EQ(fd77, "fd77=no") << "the child inherited a descriptor";
    EXPECT_GT(pid, 0);
    EXPECT_EQ(session, pid) << "the child does not lead a session of its own";
    EXPECT_TRUE(wait_for([] { return zombie_children() == 0; }));
    ::close(fd);
    ::close(kept);
}

TEST(StartProgram, Refusals) {
    Sandbox box;
    EXPECT_EQ(start_program("child").code(), Errc::invalid_argument);
    EXPECT_EQ(start_program("").code(), Errc::invalid_argument);
    EXPECT_EQ(start_program(box.file("missing")).code(), Errc::not_found);
    write_whole_file(box.file("plain"), "not a program");
    ::chmod(box.file("plain").c_str(), 0644);
    // Root may execute anything with an x bit only; without one, no one may.
    EXPECT_FALSE(start_program(box.file("plain")).ok());
}

TEST(EndProcess, RunsRoutinesLastFirstFlushesAndExits) {
    // The death test runs in a fresh copy of this program (with a sandbox of
    // its own), which names the file after its parent, this process.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    const auto out_of = [folder](pid_t parent) {
        return folder + "/pictrawl-end-process-" + std::to_string(parent);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            register_exit_routine([] { std::fprintf(stderr, "first\n"); });
            register_exit_routine([] { std::fprintf(stderr, "second\n"); });
            register_exit_routine([] { throw std::runtime_error("broken routine"); });
            if (std::freopen(out_of(::getppid()).c_str(), "w", stdout) == nullptr)
                std::_Exit(99);
            std::printf("buffered");
            end_process(3);
        },
        testing::ExitedWithCode(3), "broken routine.*second.*first");
    EXPECT_EQ(read_whole_file(out_of(::getpid())), "buffered");
    std::filesystem::remove(out_of(::getpid()));
}

TEST(ResolveHost, DottedIpv4OrEmpty) {
    EXPECT_EQ(resolve_host_ipv4("localhost"), "127.0.0.1");
    EXPECT_EQ(resolve_host_ipv4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(resolve_host_ipv4(""), "");
    EXPECT_EQ(resolve_host_ipv4(std::string("local\0host", 10)), "");
}

}  // namespace
}  // namespace platform

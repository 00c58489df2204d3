#include "updater/program_termination.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

extern char** environ;

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child running a copy of the shell under another name, waiting on a
// pipe that nobody writes (it never ends by itself).
class Child {
  public:
    Child(const std::string& program, const std::string& script) {
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_[0], 0);
        const char* argv[] = {program.c_str(), "-c", script.c_str(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                              const_cast<char* const*>(argv), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            (void)wait_status();
        }
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    pid_t pid() const { return pid_; }
    // The signal that ended it (0 while it runs or when it exited).
    int ended_by() {
        int status = 0;
        if (reaped_ || ::waitpid(pid_, &status, WNOHANG) != pid_)
            return reaped_ ? signal_ : 0;
        reaped_ = true;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return signal_;
    }
    int wait_status() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return signal_;
    }

  private:
    int pipe_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool reaped_ = false;
    int signal_ = 0;
};

class ProgramTerminationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(elsewhere);
        for (const char* name : {"Pictrawl", "pictrawl", "Stubborn"})
            fs::copy_file("/bin/sh", sandbox.file(name));
        fs::copy_file("/bin/sh", elsewhere + "/Pictrawl");
    }
    void TearDown() override { fs::remove_all(elsewhere); }
    // Waits until the child has started the shell (its exe is the copy).
    static bool running(const std::string& folder, const char* name, pid_t pid) {
        return test_support::wait_for([&] {
            const auto found = find_program_processes(folder, name);
            return std::find(found.begin(), found.end(), pid) != found.end();
        });
    }

    test_support::Sandbox sandbox;
    std::string elsewhere = sandbox.path() + "-elsewhere";
};

// A file of the same name elsewhere, or one in the program folder whose name
// differs only in letter case, is another program.
TEST_F(ProgramTerminationTest, EndsOnlyTheNamedProgramOfTheProgramFolder) {
    Child ours(sandbox.file("Pictrawl"), "read line");
    Child twin(sandbox.file("pictrawl"), "read line");
    Child other(elsewhere + "/Pictrawl", "read line");
    ASSERT_TRUE(running(sandbox.path(), "Pictrawl", ours.pid()));
    ASSERT_TRUE(running(sandbox.path(), "pictrawl", twin.pid()));
    ASSERT_TRUE(running(elsewhere, "Pictrawl", other.pid()));
    EXPECT_EQ(find_program_processes(sandbox.path(), "Pictrawl"), std::vector<pid_t>{ours.pid()});

    EXPECT_EQ(end_named_programs(sandbox.path(), {"Missing", "PICTRAWL", "Pictrawl"}, 5s), 1);
    EXPECT_EQ(ours.wait_status(), SIGTERM);
    EXPECT_EQ(twin.ended_by(), 0);
    EXPECT_EQ(other.ended_by(), 0);
    EXPECT_EQ(find_program_processes(sandbox.path(), "pictrawl"), std::vector<pid_t>{twin.pid()});
    EXPECT_EQ(find_program_processes(elsewhere, "Pictrawl"), std::vector<pid_t>{other.pid()});
}

// A process counts by the file it runs: the file now at the named path
// (also when started by another path to it), or the one that was at that
// path when it started (replaced or deleted since). A link in the program
// folder to a file elsewhere does not make that file the program's own.
TEST_F(ProgramTerminationTest, AProcessCountsByTheFileItRuns) {
    fs::create_hard_link(sandbox.file("Pictrawl"), elsewhere + "/hard");
    fs::create_symlink(elsewhere + "/Pictrawl", sandbox.file("Linked"));
    fs::copy_file("/bin/sh", sandbox.file("Replaced"));
    Child hard(elsewhere + "/hard", "read line");
    Child linked(sandbox.file("Linked"), "read line");
    Child replaced(sandbox.file("Replaced"), "read line");
    ASSERT_TRUE(running(elsewhere, "hard", hard.pid()));
    ASSERT_TRUE(running(elsewhere, "Pictrawl", linked.pid()));
    ASSERT_TRUE(running(sandbox.path(), "Replaced", replaced.pid()));

    EXPECT_EQ(find_program_processes(sandbox.path(), "Pictrawl"), std::vector<pid_t>{hard.pid()});
    EXPECT_EQ(find_program_processes(sandbox.path(), "Linked"), std::vector<pid_t>{});
    fs::copy_file("/bin/sh", sandbox.file("Replaced.new"));
    fs::rename(sandbox.file("Replaced.new"), sandbox.file("Replaced"));
    EXPECT_EQ(find_program_processes(sandbox.path(), "Replaced"),
              std::vector<pid_t>{replaced.pid()});
    fs::remove(sandbox.file("Replaced"));
    EXPECT_EQ(find_program_processes(sandbox.path(), "Replaced"),
              std::vector<pid_t>{replaced.pid()});
}

TEST_F(ProgramTerminationTest, AProgramThatIgnoresTheRequestIsKilledAfterTheGrace) {
    Child stubborn(sandbox.file("Stubborn"), "trap '' TERM; read line");
    ASSERT_TRUE(running(sandbox.path(), "Stubborn", stubborn.pid()));
    // The trap is set once the shell reads its script; a TERM before that
    // would end it at once. Either way it must be gone when the call returns.
    EXPECT_EQ(end_named_programs(sandbox.path(), {"Stubborn"}, 200ms), 1);
    const int signal = stubborn.wait_status();
    EXPECT_TRUE(signal == SIGKILL || signal == SIGTERM) << signal;
}

// Only looked up: other processes of this suite may run the same file at
// the same time (the test runner starts one a test), and they are fair game.
TEST_F(ProgramTerminationTest, NeverTheCallingProcess) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto found = find_program_processes(fs::path(self).parent_path().string(),
                                              fs::path(self).filename().string());
    EXPECT_EQ(std::find(found.begin(), found.end(), ::getpid()), found.end());
}

}  // namespace
}  // namespace updater

// One updater per program folder: the program `update` itself, started on a
// display of its own in a program folder that another updater holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"
#include "tests/updater/private_display.h"
#include "tests/updater/update_test_support.h"
#include "updater/install_transaction.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every entry below `root`, files with a hash of their bytes, in name order.
std::vector<std::string> tree_of(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        files.push_back(entry.path().string());
        if (!entry.is_symlink() && entry.is_regular_file())
            files.back() += " " + std::to_string(std::hash<std::string>()(
                                      updater_test::file_bytes(entry.path().string())));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs `program` with the environment `variables`, its standard error into
// `errors`; its exit status as waitpid gives it, or -1 when it had not ended
// after 30 s (it is then killed).
int run_with(const std::string& program, std::vector<std::string> variables, std::string& errors) {
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    int status = -1;
    if (error == 0) {
        const auto drain = [&] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
                errors.append(buffer, static_cast<std::size_t>(n));
        };
        const bool ended = test_support::wait_for(
            [&] {
                drain();
                return ::waitpid(pid, &status, WNOHANG) == pid;
            },
            30s);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
        }
        drain();
    }
    ::close(pipe_fds[0]);
    return status;
}

int run_on(const std::string& program, const updater_test::PrivateDisplay& display,
           std::string& errors) {
    return run_with(program, display.program_environment(), errors);
}

// This process's environment without a display.
std::vector<std::string> environment_without_display() {
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY="))
            variables.emplace_back(v);
    }
    return variables;
}

// An updater's install in the program folder `root` (native, links
// resolved), killed between its renames: "readme.txt" new in place, the old
// one aside, the journal not committed.
void leave_interrupted_install(const std::string& root) {
    test_support::write_whole_file(root + "/readme.txt", "old readme");
    const std::string work = root + "/update.work";
    test_support::write_whole_file(work + "/readme.txt", "new readme");
    const pid_t installer = ::fork();
    ASSERT_GE(installer, 0);
    if (installer == 0) {
        (void)install_files({{"readme.txt", work + "/readme.txt", {root, "readme.txt"}, false}},
                            work, [](std::string_view step, std::size_t) {
                                if (step == "commit")
                                    ::raise(SIGKILL);
                                return true;
                            });
        ::_exit(0);
    }
    int installer_status = 0;
    ASSERT_EQ(::waitpid(installer, &installer_status, 0), installer);
    ASSERT_TRUE(WIFSIGNALED(installer_status));
    ASSERT_TRUE(fs::exists(work + "/install:journal"));
    ASSERT_EQ(updater_test::file_bytes(root + "/readme.txt"), "new readme");
}

// Without a display both programs end with code 1 and a line that says why;
// the toolkit never stops them on its own.
TEST(ProgramsWithoutADisplay, EndWithALineAndCodeOne) {
    const std::vector<std::string> variables = environment_without_display();
    const struct {
        const char* program;
        const char* line;
    } cases[] = {
        {UPDATE_PROGRAM, "update: the window cannot be shown (no display?)\n"},
        {MAIN_PROGRAM, "Pictrawl: the main window cannot be shown (no display?)\n"},
    };
    for (const auto& c : cases) {
        // A folder of its own: the updater locks its program folder.
        test_support::Sandbox sandbox;
        const std::string copy = sandbox.path() + "/" + fs::path(c.program).filename().string();
        fs::copy_file(c.program, copy);
        std::string errors;
        const int status = run_with(copy, variables, errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.program << ": " << status;
        EXPECT_NE(errors.find(c.line), std::string::npos) << c.program << ": " << errors;
    }
}

// While another updater holds the program folder (here the test, as a first
// updater does for its whole life), a second one ends at once with a line on
// stderr: it shows no window, starts nothing, and leaves the first one's
// live install journal and the files it names as they are.
TEST(UpdaterInstance, ASecondUpdaterEndsAtOnceAndTouchesNothing) {
    test_support::Sandbox sandbox;
    const std::string root = fs::canonical(sandbox.path()).string();
    fs::copy_file(UPDATE_PROGRAM, root + "/update");
    test_support::write_whole_file(root + "/Pictrawl",
                                   "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    fs::permissions(root + "/Pictrawl", fs::perms(0755));
    // The first updater's install, caught between its renames.
    ASSERT_NO_FATAL_FAILURE(leave_interrupted_install(root));
    const std::vector<std::string> live = tree_of(root);

    const auto lock = platform::FolderLock::acquire(platform::utf8_to_gbk_lossy(root));
    ASSERT_TRUE(lock.ok()) << lock.status().message();
    updater_test::PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "no Xvfb";
    std::string errors;
    const int status = run_on(root + "/update", display, errors);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << status << " " << errors;
    EXPECT_NE(errors.find("update: another updater runs in this program folder"), std::string::npos)
        << errors;
    EXPECT_EQ(tree_of(root), live);
    EXPECT_FALSE(fs::exists(root + "/started"));
}

// A program folder whose path holds "\": system paths take it for a
// separator, so the updater would lock, recover and install in another
// folder ("a\b" read as "a/b"). It ends at once with a line on stderr, and
// the other folder's interrupted install stays as it is.
TEST(UpdaterInstance, AProgramFolderWhosePathHoldsABackslashIsRefused) {
    test_support::Sandbox sandbox;
    const std::string root = fs::canonical(sandbox.path()).string();
    const std::string own = root + "/a\\b/prog";
    const std::string other = root + "/a/b/prog";
    fs::create_directories(own);
    fs::create_directories(other);
    fs::copy_file(UPDATE_PROGRAM, own + "/update");
    ASSERT_NO_FATAL_FAILURE(leave_interrupted_install(other));
    const std::vector<std::string> before = tree_of(root);

    std::string errors;
    const int status = run_with(own + "/update", environment_without_display(), errors);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << status << " " << errors;
    EXPECT_NE(errors.find("update: the program folder's path holds \\"), std::string::npos)
        << errors;
    EXPECT_EQ(tree_of(root), before);
}

}  // namespace
}  // namespace updater

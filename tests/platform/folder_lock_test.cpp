/*
 * Checks that FolderLock lets only one holder take a folder at a time, within this process and
 * from a forked child, and frees it when the holder is destroyed.
 */
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

TEST(FolderLock, OneHolderAtATime) {
    test_support::Sandbox sandbox;
    const std::string folder = utf8_to_gbk_lossy(sandbox.path());
    {
        auto first = FolderLock::acquire(folder);
        ASSERT_TRUE(first.ok()) << first.status().message();
        const auto second = FolderLock::acquire(folder);
        EXPECT_EQ(second.status().code(), Errc::refused);
        // Another process is turned away as well.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(FolderLock::acquire(folder).ok() ? 1 : 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(FolderLock::acquire(folder).ok());
    // A missing folder fails for a reason other than refused.
    EXPECT_NE(FolderLock::acquire(folder + "/missing").status().code(), Errc::refused);
}

}  // namespace
}  // namespace platform

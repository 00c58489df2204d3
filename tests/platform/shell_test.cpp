/*
 * Tests open_path_in_shell and open_address_in_browser by setting the opener to a shell script
 * that records its arguments. The fixture's received() waits for one run of the script and returns
 * its argv. Accepted input must reach the opener as a single argument: a GBK path becomes UTF-8
 * with backslashes turned into slashes, and an address is passed on in UTF-8. Input that is
 * refused returns Errc::refused, and a missing opener returns Errc::not_found.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace platform {
namespace {

using namespace platform::literals;
using test_support::read_whole_file;
using test_support::Sandbox;
using test_support::wait_for;
using test_support::write_whole_file;

// Points the opener at a script that records the argv it receives, one
// NUL-ended entry each, into "argv" beside it.
class ShellOpener : public testing::Test {
  protected:
    void SetUp() override {
        recorder_ = box_.file("recorder");
        // The script writes every argument with a trailing NUL into a ".part" file and then
        // renames it. Because of the rename, an ".argv" file that exists is already complete.
        write_whole_file(recorder_,
                         "#!/bin/sh\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.part\"\n"
                         "mv \"$0.part\" \"$0.argv\"\n");
        ::chmod(recorder_.c_str(), 0755);
        const std::string line = "shell_opener=" + recorder_;
        box_.write_settings({line});
    }

    // The arguments of the next run of the opener.
    std::vector<std::string> received() {
        const std::string done = recorder_ + ".argv";
        // If the opener never runs, a sentinel entry is returned, so the test fails with a
        // readable mismatch instead of hanging.
        if (!wait_for([&] { return std::filesystem::exists(done); }))
            return {"<never ran>"};
        const std::string raw = read_whole_file(done);
        // Removing the file makes the next received() call wait for a new run rather than read
        // this one again.
        std::filesystem::remove(done);
        std::vector<std::string> args;
        std::string current;
        // Every argument ends in a NUL, so splitting on NUL leaves no partial entry behind.
        for (char c : raw) {
            if (c == '\0') {
                args.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        return args;
    }

    Sandbox box_;
    std::string recorder_;
};

TEST_F(ShellOpener, OpensExistingAbsolutePathsAsOneArgument) {
    std::filesystem::create_directories(box_.file("工程项目/a b;$(x)"));
    ASSERT_TRUE(open_path_in_shell(box_.path()).ok());
    EXPECT_EQ(received(), std::vector<std::string>{box_.path()});
    // Shell metacharacters, a blank and a trailing separator must all pass through unchanged
    // within one argument.
    ASSERT_TRUE(open_path_in_shell(box_.path() + "\\工程项目\\a b;$(x)\\"_gbk).ok());
    EXPECT_EQ(received(), std::vector<std::string>{box_.file("工程项目/a b;$(x)/")});
}

TEST_F(ShellOpener, RefusesPathsThatAreNotExistingAndAbsolute) {
    write_whole_file(box_.file("f"), "x");
    const std::string cases[] = {
        "", "f", "-f", "relative\\f", box_.file("missing"), std::string("/\0", 2)};
    for (const std::string& path : cases) {
        EXPECT_EQ(open_path_in_shell(path).code(), Errc::refused) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(recorder_ + ".part"));
}

TEST_F(ShellOpener, OpensHttpAddressesOnly) {
    struct Case {
        std::string address;
        bool opened;
    };
    // Only http and https are accepted, in any letter case, with a host present. Leading text,
    // blanks, control characters, DEL and NUL anywhere are refused.
    const Case cases[] = {
        {"http://127.0.0.1:8080/a?b=1&c=$(x)", true},
        {"HTTPS://example.test/", true},
        {"http://h/路径"_gbk, true},
        {"ftp://h/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-http://h/", false},
        {" http://h/", false},
        {"http://", false},
        {"http:///x", false},
        {"http://a b/", false},
        {"http://a\tb/", false},
        {"http://a/\r\nx", false},
        {"http://a/\x7F", false},
        {std::string("http://a/\0b", 11), false},
    };
    for (const Case& c : cases) {
        const Status status = open_address_in_browser(c.address);
        if (c.opened) {
            ASSERT_TRUE(status.ok()) << c.address << ": " << status.message();
            EXPECT_EQ(received(), std::vector<std::string>{gbk_to_utf8(c.address)}) << c.address;
        } else {
            EXPECT_EQ(status.code(), Errc::refused) << c.address;
        }
    }
}

TEST_F(ShellOpener, AMissingOpenerIsAnError) {
    box_.write_settings({"shell_opener=/nonexistent/opener"});
    EXPECT_EQ(open_path_in_shell(box_.path()).code(), Errc::not_found);
}

}  // namespace
}  // namespace platform

// The publishing tool, run as a program the way a maker runs it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"
#include "updater/update_integrity.h"
#include "updater/zip_extraction.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

// Each test builds a program folder and a signing key in a sandbox. `publish` runs the publishing
// program with the folder, a version, the key file and an output folder, and returns its exit
// code.
class PublishUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        make_program();
        // The private key is written as PEM for the tool; `key.public_hex()` is what its output
        // and the signature are checked against.
        key.write_private_pem(sandbox.file("key.pem"));
    }
    // A release of version 1.0.2000, which its settings.ini tells the program.
    void make_program() const {
        // Removes any earlier tree first, so each call starts from the same release.
        fs::remove_all(program());
        fs::create_directories(program() + "/sub");
        // The working folder and the installed list up.dat exist here so the test can check that
        // neither is published.
        fs::create_directories(program() + "/update.work");
        test_support::write_whole_file(program() + "/Pictrawl", "#!/bin/sh\necho new\n");
        // Mode 0755, so the program's archive must carry the executable mark checked below.
        fs::permissions(program() + "/Pictrawl", fs::perms(0755));
        test_support::write_whole_file(program() + "/settings.ini",
                                       "[settings]\r\nversion_text=1.0.2000\r\n");
        test_support::write_whole_file(program() + "/sub/中文.txt", "text");
        test_support::write_whole_file(program() + "/up.dat", "installed list");
        test_support::write_whole_file(program() + "/update.work/junk", "junk");
    }
    std::string program() const { return sandbox.file("program"); }
    std::string out() const { return sandbox.file("out"); }
    // The default version equals the one settings.ini gives, so a plain call is expected to
    // succeed.
    int publish(std::string* output = nullptr, const std::string& version = "1.0.2000") const {
        return updater_test::run_program(
            {PUBLISH_UPDATE_PROGRAM, program(), version, sandbox.file("key.pem"), out()}, output);
    }

    test_support::Sandbox sandbox;
    updater_test::KeyPair key;
};

TEST_F(PublishUpdateTest, WritesASignedListAndOneArchivePerFile) {
    std::string output;
    ASSERT_EQ(publish(&output), 0);
    EXPECT_NE(output.find("update_signing_public_key=" + key.public_hex()), std::string::npos)
        << output;
    // The version file holds the version with a CRLF ending.
    EXPECT_EQ(updater_test::file_bytes(out() + "/version.txt"), "1.0.2000\r\n");

    fs::create_directories(sandbox.file("check"));
    // Only the two named entries are unpacked, each under a size bound: up to 1 MiB for the list
    // and 64 bytes for the signature.
    const auto list = unpack_expected_entries(out() + "/up.dat.zip", sandbox.file("check"),
                                              {{"up.dat", 1u << 20}, {"up.dat.sig", 64}});
    ASSERT_TRUE(list.ok()) << list.status().message();
    const std::string list_bytes = updater_test::file_bytes(sandbox.file("check/up.dat"));
    EXPECT_TRUE(verify_list_signature(key.public_hex(), list_bytes,
                                      updater_test::file_bytes(sandbox.file("check/up.dat.sig"))));
    // Files first in walk order, then the version; the working folder and
    // the installed list are left out.
    EXPECT_EQ(list_bytes.find("[Pictrawl]\r\n文件名=Pictrawl\r\n文件路径=\\Pictrawl\r\n"_gbk), 0u);
    EXPECT_NE(list_bytes.find("[中文.txt]\r\n文件名=中文.txt\r\n文件路径=\\sub\\中文.txt\r\n"_gbk),
              std::string::npos);
    EXPECT_EQ(list_bytes.find("junk"), std::string::npos);
    EXPECT_EQ(list_bytes.find("[up.dat]"), std::string::npos);
    const std::string version_section = "[版本]\r\n版本号=1.0.2000\r\n"_gbk;
    // The version section closes the list, with nothing after it.
    EXPECT_EQ(list_bytes.substr(list_bytes.size() - version_section.size()), version_section);

    const std::string list_path = sandbox.file("check/up.dat");
    // The profile reader takes a GBK path, so the UTF-8 sandbox path is converted first.
    const std::string gbk_list = platform::utf8_to_gbk_lossy(list_path);
    // Size 4 and the SHA-256 of "text" match the four bytes written in `make_program`.
    EXPECT_EQ(platform::read_profile_string(gbk_list, "中文.txt"_gbk, "文件尺寸"_gbk), "4");
    EXPECT_EQ(platform::read_profile_string(gbk_list, "中文.txt"_gbk, "文件校验"_gbk),
              sha256_hex("text"));
    EXPECT_FALSE(platform::read_profile_string(gbk_list, "Pictrawl", "文件日期"_gbk).empty());

    const auto program_file = unpack_expected_entries(out() + "/Pictrawl.zip",
                                                      sandbox.file("check"), {{"Pictrawl", 100}});
    ASSERT_TRUE(program_file.ok());
    // The executable mark survives from the file mode into the archive entry.
    EXPECT_TRUE((*program_file)[0].executable);
    // Each file gets its own archive, named after the file with ".zip" appended.
    EXPECT_TRUE(fs::exists(out() + "/中文.txt.zip"));
}

// A release that could not work is refused, with a line naming what is
// wrong in it, and nothing is published.
TEST_F(PublishUpdateTest, RefusesAReleaseThatCouldNotWork) {
    const std::string p = program();
    // The version a `Settings` object holds by default, which the tool must match when
    // settings.ini is absent.
    const std::string built_in = platform::Settings{}.version_text;
    // `what` labels the case, `arrange` breaks the release, `version` is passed to the tool, and
    // `named` lists texts the tool's output must contain.
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::string version;
        std::vector<std::string> named;
    } cases[] = {
        {"one name twice",
         [&] { test_support::write_whole_file(p + "/sub/Pictrawl", "x"); },
         "1.0.2000",
         {p + "/Pictrawl", p + "/sub/Pictrawl"}},
        {"names equal but for letter case",
         [&] { test_support::write_whole_file(p + "/sub/pictrawl", "x"); },
         "1.0.2000",
         {p + "/Pictrawl", p + "/sub/pictrawl"}},
        {"a name the list cannot hold",
         [&] { test_support::write_whole_file(p + "/a[1].txt", "x"); },
         "1.0.2000",
         {p + "/a[1].txt"}},
        {"a file named like the version section",
         [&] { test_support::write_whole_file(p + "/sub/版本", "x"); },
         "1.0.2000",
         {p + "/sub/版本"}},
        {"a name too long to stage beside",
         [&] { test_support::write_whole_file(p + "/" + std::string(243, 'n'), "x"); },
         "1.0.2000",
         {std::string(243, 'n')}},
        {"a link to a folder", [&] { fs::create_directory_symlink(p + "/sub", p + "/folder"); },
         "1.0.2000", {p + "/folder"}},
        {"a link to nothing", [&] { fs::create_symlink(p + "/gone", p + "/dangling"); },
         "1.0.2000", {p + "/dangling"}},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((p + "/pipe").c_str(), 0644), 0); }, "1.0.2000",
         {p + "/pipe"}},
        {"a version other than its settings give", [] {}, "1.0.2001", {"1.0.2000", "1.0.2001"}},
        {"a version other than the built-in one",
         [&] { fs::remove(p + "/settings.ini"); },
         "1.0.2000",
         {built_in, "version_text=1.0.2000"}},
        {"no key",
         [&] { test_support::write_whole_file(sandbox.file("key.pem"), "no key"); },
         "1.0.2000",
         {sandbox.file("key.pem")}},
    };
    // Each case rebuilds the program and clears the output folder, so no case sees another's
    // leftovers. Exit code 1 means refused, and no list archive may appear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_program();
        fs::remove_all(out());
        c.arrange();
        std::string output;
        EXPECT_EQ(publish(&output, c.version), 1);
        for (const std::string& named : c.named)
            EXPECT_NE(output.find(named), std::string::npos) << named << " in " << output;
        EXPECT_FALSE(fs::exists(out() + "/up.dat.zip"));
    }
    // Called with too few arguments, the tool exits with 2, distinct from a refused release.
    EXPECT_EQ(updater_test::run_program({PUBLISH_UPDATE_PROGRAM, program()}), 2);
}

// Without a settings.ini the program reports its built-in version; the
// longest name the install can stage beside goes out.
TEST_F(PublishUpdateTest, TheBuiltInVersionAndTheLongestName) {
    fs::remove(program() + "/settings.ini");
    // 242 is the longest name accepted; the 243-byte name above is refused.
    test_support::write_whole_file(program() + "/" + std::string(242, 'n'), "x");
    std::string output;
    EXPECT_EQ(publish(&output, platform::Settings{}.version_text), 0) << output;
    EXPECT_TRUE(fs::exists(out() + "/" + std::string(242, 'n') + ".zip"));
}

}  // namespace
}  // namespace updater

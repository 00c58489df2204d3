// The publishing tool, run as a program the way a maker runs it.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"
#include "updater/update_integrity.h"
#include "updater/zip_extraction.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

class PublishUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(program() + "/sub");
        fs::create_directories(program() + "/update.work");
        test_support::write_whole_file(program() + "/Pictrawl", "#!/bin/sh\necho new\n");
        fs::permissions(program() + "/Pictrawl", fs::perms(0755));
        test_support::write_whole_file(program() + "/sub/中文.txt", "text");
        test_support::write_whole_file(program() + "/up.dat", "installed list");
        test_support::write_whole_file(program() + "/update.work/junk", "junk");
        key.write_private_pem(sandbox.file("key.pem"));
    }
    std::string program() const { return sandbox.file("program"); }
    std::string out() const { return sandbox.file("out"); }
    int publish(std::string* output = nullptr) const {
        return updater_test::run_program(
            {PUBLISH_UPDATE_PROGRAM, program(), "1.0.2000", sandbox.file("key.pem"), out()},
            output);
    }

    test_support::Sandbox sandbox;
    updater_test::KeyPair key;
};

TEST_F(PublishUpdateTest, WritesASignedListAndOneArchivePerFile) {
    std::string output;
    ASSERT_EQ(publish(&output), 0);
    EXPECT_NE(output.find("update_signing_public_key=" + key.public_hex()), std::string::npos)
        << output;
    EXPECT_EQ(updater_test::file_bytes(out() + "/version.txt"), "1.0.2000\r\n");

    fs::create_directories(sandbox.file("check"));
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
    EXPECT_EQ(list_bytes.substr(list_bytes.size() - version_section.size()), version_section);

    const std::string list_path = sandbox.file("check/up.dat");
    const std::string gbk_list = platform::utf8_to_gbk_lossy(list_path);
    EXPECT_EQ(platform::read_profile_string(gbk_list, "中文.txt"_gbk, "文件尺寸"_gbk), "4");
    EXPECT_EQ(platform::read_profile_string(gbk_list, "中文.txt"_gbk, "文件校验"_gbk),
              sha256_hex("text"));
    EXPECT_FALSE(platform::read_profile_string(gbk_list, "Pictrawl", "文件日期"_gbk).empty());

    const auto program_file = unpack_expected_entries(out() + "/Pictrawl.zip",
                                                      sandbox.file("check"), {{"Pictrawl", 100}});
    ASSERT_TRUE(program_file.ok());
    EXPECT_TRUE((*program_file)[0].executable);
    EXPECT_TRUE(fs::exists(out() + "/中文.txt.zip"));
}

TEST_F(PublishUpdateTest, RefusesWhatTheListCannotHold) {
    test_support::write_whole_file(program() + "/sub/Pictrawl", "same name twice");
    EXPECT_EQ(publish(), 1);
    fs::remove(program() + "/sub/Pictrawl");
    test_support::write_whole_file(program() + "/a[1].txt", "bracket");
    EXPECT_EQ(publish(), 1);
    fs::remove(program() + "/a[1].txt");
    test_support::write_whole_file(sandbox.file("key.pem"), "no key");
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(updater_test::run_program({PUBLISH_UPDATE_PROGRAM, program()}), 2);
}

}  // namespace
}  // namespace updater

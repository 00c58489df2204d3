/*
 * Tests the two checks an update pass makes on downloaded archives: the server list is kept only
 * if its detached signature verifies under the given key and it fits the size cap, and a program
 * file is kept only if its size and SHA-256 digest match its listed values. Archive trouble maps
 * to PassProblem::unpack and failed verification to PassProblem::check. Every failing case must
 * leave nothing in the working folder.
 */
#include "updater/update_pass.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"
#include "updater/update_integrity.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

class UpdatePassTest : public ::testing::Test {
  protected:
    // Each test starts with an empty update.work folder below the sandbox.
    void SetUp() override { fs::create_directories(work()); }
    std::string work() const { return sandbox.file("update.work"); }
    std::string archive() const { return sandbox.file("update.work/a.zip"); }

    test_support::Sandbox sandbox;
    updater_test::KeyPair key;
    // A GBK list ending in 版本号=2\r\n, so its third-last byte is the version digit.
    const std::string list = "[a]\r\n文件名=a\r\n[版本]\r\n版本号=2\r\n"_gbk;
};

TEST_F(UpdatePassTest, TheListIsKeptOnlyWhenItsSignatureHolds) {
    updater_test::write_zip(archive(), {{"up.dat", list}, {"up.dat.sig", key.sign(list)}});
    std::string verified;
    EXPECT_EQ(unpack_server_list(archive(), work(), key.public_hex(), 1024, verified),
              PassProblem::none);
    EXPECT_EQ(updater_test::file_bytes(work() + "/up.dat"), list);
    EXPECT_EQ(verified, list);

    const updater_test::KeyPair other;
    struct Case {
        const char* what;
        std::vector<updater_test::ZipItem> items;
        std::string key;
        std::size_t cap;
        PassProblem problem;
    };
    std::string tampered = list;
    // Turns that 2 into 3 while the signature still covers the original list.
    tampered[tampered.size() - 3] = '3';
    // Any signature mismatch, including an empty key, is check; a missing signature entry, a list
    // over the cap (10 bytes here) or an entry escaping through ../ is unpack.
    const Case cases[] = {
        {"tampered list",
         {{"up.dat", tampered}, {"up.dat.sig", key.sign(list)}},
         key.public_hex(),
         1024,
         PassProblem::check},
        {"wrong key",
         {{"up.dat", list}, {"up.dat.sig", other.sign(list)}},
         key.public_hex(),
         1024,
         PassProblem::check},
        {"no key set",
         {{"up.dat", list}, {"up.dat.sig", key.sign(list)}},
         "",
         1024,
         PassProblem::check},
        {"no signature", {{"up.dat", list}}, key.public_hex(), 1024, PassProblem::unpack},
        {"list too large",
         {{"up.dat", list}, {"up.dat.sig", key.sign(list)}},
         key.public_hex(),
         10,
         PassProblem::unpack},
        {"zip slip",
         {{"up.dat", list}, {"up.dat.sig", key.sign(list)}, {"../x", "x"}},
         key.public_hex(),
         1024,
         PassProblem::unpack},
    };
    for (const Case& c : cases) {
        // The list from the success case is removed so each case shows it writes none.
        fs::remove(work() + "/up.dat");
        updater_test::write_zip(archive(), c.items);
        EXPECT_EQ(unpack_server_list(archive(), work(), c.key, c.cap, verified), c.problem)
            << c.what;
        // verified still held the list from the first call, so empty here means a failing call
        // clears it.
        EXPECT_TRUE(verified.empty()) << c.what;
        // No unchecked list is ever left to be read.
        EXPECT_FALSE(fs::exists(work() + "/up.dat")) << c.what;
        EXPECT_FALSE(fs::exists(sandbox.file("x"))) << c.what;
    }
}

TEST_F(UpdatePassTest, EachFileMustMatchItsListedSizeAndDigest) {
    const std::string content = "program bytes";
    // content is 13 bytes, so both the size text "13" and the number 13 match it.
    ListedFile listed{"Pictrawl", "\\Pictrawl", "d", "13", 13, sha256_hex(content)};
    updater_test::write_zip(archive(), {{"Pictrawl", content, S_IFREG | 0755}});
    UnpackedFile unpacked;
    ASSERT_EQ(unpack_and_check_file(archive(), work(), listed, unpacked), PassProblem::none);
    // The Unix mode 0755 stored in the entry makes the unpacked file executable.
    EXPECT_TRUE(unpacked.executable);
    EXPECT_EQ(updater_test::file_bytes(unpacked.path), content);

    struct Case {
        const char* what;
        std::string content;
        std::int64_t size;
        std::string digest;
        PassProblem problem;
    };
    const Case cases[] = {
        {"digest mismatch", "program bytez", 13, sha256_hex(content), PassProblem::check},
        {"larger than listed", content + "!", 13, sha256_hex(content), PassProblem::check},
        {"smaller than listed", "program", 13, sha256_hex("program"), PassProblem::check},
        {"no digest in the list", content, 13, "", PassProblem::check},
        {"negative size", content, -1, sha256_hex(content), PassProblem::check},
    };
    // Failing cases rewrite the entry with default settings and must leave no unpacked copy.
    for (const Case& c : cases) {
        updater_test::write_zip(archive(), {{"Pictrawl", c.content}});
        listed.size = c.size;
        listed.digest = c.digest;
        EXPECT_EQ(unpack_and_check_file(archive(), work(), listed, unpacked), c.problem) << c.what;
        EXPECT_FALSE(fs::exists(work() + "/Pictrawl")) << c.what;
    }
    listed.size = 13;
    listed.digest = sha256_hex(content);
    updater_test::write_zip(archive(), {{"other", content}});
    // An archive without the listed name is an unpack problem, not a check one.
    EXPECT_EQ(unpack_and_check_file(archive(), work(), listed, unpacked), PassProblem::unpack);
}

TEST(UpdatePassNumbers, ListedSizeReadsLikeTheUsualConversion) {
    // Leading blanks and a sign are taken, digits are read up to the first non-digit, no digits
    // give 0, and overflow saturates at INT64_MAX.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1048576", 1048576},
        {"  42", 42},
        {"+7", 7},
        {"-5", -5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" 3 4", 3},
        {"99999999999999999999999", INT64_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(listed_size_number(text), value) << "[" << text << "]";
}

}  // namespace
}  // namespace updater

/*
 * Exercises the rules for entries of an update list: `is_valid_listed_name` on bare file names,
 * `resolve_install_place` turning a backslash-led listed path into a canonical place under the
 * program folder, and `archive_address` building a ".zip" address from a base and a name. The
 * `InstallPlaceTest` fixture builds a real folder tree with one symlink leading inside the sandbox
 * and one leading out of it. Resolution is therefore checked against links on disk, not only
 * against the spelling of the path.
 */
#include "updater/listed_file_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace updater {
namespace {

using namespace platform::literals;

// Reserved names are matched exactly: "up.dat" and "temp" are refused while "UP.DAT" passes.
// Separators, a drive colon, control bytes, an embedded NUL and a lone GBK lead byte all make a
// name invalid.
TEST(ListedFileRulesTest, NamesMustBeBareFileNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Pictrawl", true},
        {"a.txt", true},
        {"中文.dat"_gbk, true},
        {".hidden", true},
        {"UP.DAT", true},
        {"", false},
        {".", false},
        {"..", false},
        {"up.dat", false},
        {"temp", false},
        {"a\\b", false},
        {"a/b", false},
        {"../x", false},
        {"c:x", false},
        {"a\tb", false},
        {"a\x7f", false},
        {std::string("a\0b", 3), false},
        {"\x81", false},  // a lone lead byte: no text
    };
    // The failure message converts the name to UTF-8, so a GBK name prints readably.
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_listed_name(c.name), c.valid)
            << "[" << platform::gbk_to_utf8(c.name) << "]";
}

class InstallPlaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(sandbox.file("sub/deeper"));
        std::filesystem::create_directories(sandbox.file("update.work/temp"));
        std::filesystem::create_directories(outside + "/x");
        // "escape" leads to a folder outside the sandbox, so a path through it must be refused
        // even though it is spelled inside the root.
        std::filesystem::create_directory_symlink(outside, sandbox.file("escape"));
        // "alias" leads back into the sandbox, so a path through it resolves to the real folder
        // "sub".
        std::filesystem::create_directory_symlink(sandbox.file("sub"), sandbox.file("alias"));
    }
    // `outside` sits beside the sandbox folder, not in it, and is removed here.
    void TearDown() override { std::filesystem::remove_all(outside); }

    test_support::Sandbox sandbox;
    // This member is initialised after `sandbox` because it is declared after it; it needs
    // `sandbox.path()` to exist already.
    std::string outside = sandbox.path() + "-outside";
};

TEST_F(InstallPlaceTest, PathsResolveInsideTheProgramFolderOnly) {
    // Expected places are built on the canonical root, because the resolved place has its links
    // followed.
    const std::string root = std::filesystem::canonical(sandbox.path()).string();
    struct Case {
        std::string listed;
        platform::Errc code;
        std::string place;  // when ok
    };
    // A missing parent folder gives not_found. Every other unusable path gives refused: no leading
    // backslash, an empty or doubled part, ".", "..", a forward slash, a drive, a link leaving the
    // root, the working folder and the installed list's name. "\\alias\\a.txt" resolves to
    // root/sub/a.txt.
    const Case cases[] = {
        {"\\Pictrawl", platform::Errc::ok, root + "/Pictrawl"},
        {"\\sub\\a.txt", platform::Errc::ok, root + "/sub/a.txt"},
        {"\\sub\\deeper\\a.txt", platform::Errc::ok, root + "/sub/deeper/a.txt"},
        {"\\alias\\a.txt", platform::Errc::ok, root + "/sub/a.txt"},
        {"\\missing\\a.txt", platform::Errc::not_found, ""},
        {"Pictrawl", platform::Errc::refused, ""},
        {"\\\\Pictrawl", platform::Errc::refused, ""},
        {"\\", platform::Errc::refused, ""},
        {"\\sub\\", platform::Errc::refused, ""},
        {"\\..\\a.txt", platform::Errc::refused, ""},
        {"\\sub\\..\\..\\a.txt", platform::Errc::refused, ""},
        {"\\.\\a.txt", platform::Errc::refused, ""},
        {"\\sub\\\\a.txt", platform::Errc::refused, ""},
        {"\\sub/..\\a.txt", platform::Errc::refused, ""},
        {"\\c:\\a.txt", platform::Errc::refused, ""},
        {"\\escape\\x\\a.txt", platform::Errc::refused, ""},
        {"\\update.work\\a.txt", platform::Errc::refused, ""},
        {"\\update.work\\temp\\a.txt", platform::Errc::refused, ""},
        {"\\sub\\up.dat", platform::Errc::refused, ""},
    };
    for (const Case& c : cases) {
        const auto place = resolve_install_place(c.listed);
        // Collapses the result to one code, so an ok place and an error compare alike against the
        // table.
        const platform::Errc code = place.ok() ? platform::Errc::ok : place.status().code();
        EXPECT_EQ(code, c.code) << c.listed;
        if (place.ok()) {
            EXPECT_EQ(place->path(), c.place) << c.listed;
        }
    }
}

TEST(ListedFileRulesTest, ArchiveAddressEncodesTheNameAsUtf8) {
    // The base is used as given, and ".zip" is appended to the encoded name.
    EXPECT_EQ(archive_address("http://h/gengxin/", "Pictrawl"), "http://h/gengxin/Pictrawl.zip");
    // The space, '+' and '%' become %20, %2B and %25, while '.', '~', '_' and '-' stay as they
    // are.
    EXPECT_EQ(archive_address("http://h/g/", "a b+c%.~_-"), "http://h/g/a%20b%2Bc%25.~_-.zip");
    // The GBK name is first turned into UTF-8, giving the three bytes E4 B8 AD, and then each byte
    // is percent-encoded.
    EXPECT_EQ(archive_address("http://h/g/", "中"_gbk), "http://h/g/%E4%B8%AD.zip");
    EXPECT_EQ(archive_address("http://h/g/", "?#&"), "http://h/g/%3F%23%26.zip");
}

}  // namespace
}  // namespace updater

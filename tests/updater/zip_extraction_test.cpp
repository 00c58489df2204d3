/*
 * Tests unpack_expected_entries, which takes from a zip archive only the entries named in a list,
 * each with a byte cap, writes them into an output folder and returns a record per file with its
 * name, size, executable bit and SHA-256. The fixture gives each test a sandbox with an empty
 * "out" folder. Each test writes an archive with write_zip, calls unpack, and then checks the
 * returned records and what is left in "out". The cases cover name encoding, hostile entries, size
 * caps, damaged or missing archives, and overwriting.
 */
#include "updater/zip_extraction.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"
#include "updater/update_integrity.h"

namespace updater {
namespace {

using namespace platform::literals;
using updater_test::ZipItem;

class ZipExtractionTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(out()); }
    std::string archive() const { return sandbox.file("a.zip"); }
    std::string out() const { return sandbox.file("out"); }
    // Sorted, so the comparisons do not depend on the order the directory lists its entries in.
    std::vector<std::string> files_in_out() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each expected entry is a name and the largest size in bytes it may have.
    platform::Result<std::vector<UnpackedFile>> unpack(std::vector<ExpectedEntry> expected) const {
        return unpack_expected_entries(archive(), out(), expected);
    }

    test_support::Sandbox sandbox;
};

TEST_F(ZipExtractionTest, TakesTheExpectedEntriesOnly) {
    // "readme.txt" is in the archive but not in the list, so it must not appear in "out". The
    // entries are written in a different order from the list.
    updater_test::write_zip(archive(), {{"readme.txt", "other"},
                                        {"up.dat.sig", "SIG"},
                                        {"up.dat", "LIST"},
                                        {"tool", "#!/bin/sh\n", S_IFREG | 0750}});
    // The records come back in the order of this list, not the archive's order: up.dat first even
    // though up.dat.sig precedes it in the archive.
    const auto files = unpack({{"up.dat", 100}, {"up.dat.sig", 64}, {"tool", 100}});
    ASSERT_TRUE(files.ok()) << files.status().message();
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].name, "up.dat");
    EXPECT_EQ((*files)[1].name, "up.dat.sig");
    // "#!/bin/sh\n" is 10 bytes.
    EXPECT_EQ((*files)[2].size, 10u);
    EXPECT_FALSE((*files)[0].executable);
    // The entry mode 0750 carries execute bits, while the default mode of the other entries does
    // not.
    EXPECT_TRUE((*files)[2].executable);
    EXPECT_EQ(updater_test::file_bytes(out() + "/up.dat"), "LIST");
    EXPECT_EQ(files_in_out(), (std::vector<std::string>{"tool", "up.dat", "up.dat.sig"}));
    // Each file's digest is taken as it is unpacked.
    EXPECT_EQ((*files)[0].sha256, sha256_hex("LIST"));
    EXPECT_EQ((*files)[2].sha256, sha256_hex("#!/bin/sh\n"));
}

TEST_F(ZipExtractionTest, NamesAreGbkBytesAndUtf8FlaggedNamesAreConverted) {
    // The literal converts the UTF-8 source text to GBK bytes, which is what an unflagged zip name
    // holds.
    const std::string name = "中文.dat"_gbk;
    updater_test::write_zip(archive(), {{name, "gbk"}});
    ASSERT_TRUE(unpack({{name, 10}}).ok());
    EXPECT_EQ(updater_test::file_bytes(out() + "/中文.dat"), "gbk");

    // The two trailing true values set the UTF-8 name flag, so the extractor converts the name to
    // GBK before matching.
    updater_test::write_zip(archive(), {{"中文.dat", "utf8", S_IFREG | 0644, true, true}});
    ASSERT_TRUE(unpack({{name, 10}}).ok());
    EXPECT_EQ(updater_test::file_bytes(out() + "/中文.dat"), "utf8");
    // Without the flag the same bytes are another (GBK) name.
    updater_test::write_zip(archive(), {{"中文.dat", "utf8"}});
    EXPECT_EQ(unpack({{name, 10}}).status().code(), platform::Errc::not_found);
    // A flagged name with a character GBK lacks, invisible or not, is no
    // name of the list: never taken for the name without it.
    updater_test::write_zip(archive(), {{"a\u200Bb.exe", "hidden", S_IFREG | 0644, true, true}});
    // Refused rather than not_found: the name cannot be turned into GBK at all, so it must not
    // match by dropping the character.
    EXPECT_EQ(unpack({{"ab.exe", 10}}).status().code(), platform::Errc::refused);
    EXPECT_FALSE(std::filesystem::exists(out() + "/ab.exe"));
}

TEST_F(ZipExtractionTest, HostileEntriesRefuseTheWholeArchive) {
    struct Case {
        const char* what;
        ZipItem item;
    };
    const Case cases[] = {
        {"zip slip", {"../up.dat", "x"}},
        {"sub-folder", {"sub/up.dat", "x"}},
        {"backslash", {"..\\up.dat", "x"}},
        {"absolute", {"/etc/up.dat", "x"}},
        {"drive", {"C:up.dat", "x"}},
        {"dot-dot", {"..", "x"}},
        {"link", {"up.dat", "/etc/passwd", S_IFLNK | 0777}},
        {"device", {"up.dat", "", S_IFCHR | 0644}},
        {"folder", {"up.dat", "", S_IFDIR | 0755}},
        {"dos folder", {"up.dat", "", 0, false, false, 0x10}},
    };
    for (const Case& c : cases) {
        // A good entry comes first, so the test shows it is also removed once the hostile one is
        // refused.
        updater_test::write_zip(archive(), {{"up.dat", "good"}, c.item});
        const auto files = unpack({{"up.dat", 100}});
        EXPECT_EQ(files.ok() ? platform::Errc::ok : files.status().code(), platform::Errc::refused)
            << c.what;
        // Nothing stays behind, not even the good entry before it.
        EXPECT_TRUE(files_in_out().empty()) << c.what;
    }
    // The zip-slip case must not have written into the sandbox above "out".
    EXPECT_FALSE(std::filesystem::exists(sandbox.path() + "/up.dat"));
}

TEST_F(ZipExtractionTest, SizeCapMissingEntryAndDamage) {
    updater_test::write_zip(archive(), {{"f", std::string(1001, 'z')}});
    // The cap is inclusive: 1001 bytes fail against 1000 and pass against 1001.
    EXPECT_EQ(unpack({{"f", 1000}}).status().code(), platform::Errc::too_large);
    EXPECT_TRUE(unpack({{"f", 1001}}).ok());
    // One missing entry fails the whole call even though "f" is present.
    EXPECT_EQ(unpack({{"f", 2000}, {"g", 10}}).status().code(), platform::Errc::not_found);

    // A flipped byte inside the compressed data: the CRC (or the inflater) finds it.
    std::string bytes = updater_test::file_bytes(archive());
    // A local file header is 30 fixed bytes followed by the name, here 1 byte, so the offset is
    // 31. The flipped byte is the fourth byte of the compressed data.
    const std::size_t data = 30 + 1;  // local header, then the name "f"
    bytes[data + 3] = static_cast<char>(bytes[data + 3] ^ 0x55);
    test_support::write_whole_file(archive(), bytes);
    // The successful unpack above left "f" in "out". It is removed so the emptiness check below
    // shows what the damaged run leaves.
    std::filesystem::remove(out() + "/f");
    EXPECT_EQ(unpack({{"f", 2000}}).status().code(), platform::Errc::io);
    EXPECT_TRUE(files_in_out().empty());

    test_support::write_whole_file(archive(), "no zip at all");
    // Only a failure is required here, with no particular code.
    EXPECT_FALSE(unpack({{"f", 10}}).ok());
    std::filesystem::remove(archive());
    EXPECT_EQ(unpack({{"f", 10}}).status().code(), platform::Errc::not_found);
}

TEST_F(ZipExtractionTest, OverwritesAFileOfTheSameName) {
    test_support::write_whole_file(out() + "/f", "old content");
    updater_test::write_zip(archive(), {{"f", "new"}});
    ASSERT_TRUE(unpack({{"f", 10}}).ok());
    EXPECT_EQ(updater_test::file_bytes(out() + "/f"), "new");
}

}  // namespace
}  // namespace updater

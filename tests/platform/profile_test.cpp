#include "platform/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using namespace platform::literals;
using test_support::read_whole_file;
using test_support::Sandbox;
using test_support::write_whole_file;

TEST(Profile, ReadRules) {
    Sandbox box;
    const std::string file = box.file("a.ini");
    write_whole_file(file,
                     "  [Sec]  \r\n"
                     "key = value with blanks  \r\n"
                     "Dup=first\r\n"
                     "dup=second\r\n"
                     "bare\r\n"
                     "[sec]\r\n"
                     "other=from duplicate section\r\n"
                     "[x]y]\n"
                     "k=lf only\n"
                     "[\xD6\xD0]\r\n"           // 中
                     "\xCE\xC4=\xD6\xD0\r\n");  // 文=中
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"sec", "KEY", "value with blanks"},              // letter case ignored, value trimmed
        {" \t\x01sec", "\x1F key", "value with blanks"},  // leading bytes <= 32 dropped
        {"Sec", "dup", "first"},                          // first duplicate wins
        {"Sec", "bare", ""},                              // key without "="
        {"Sec", "other", ""},                             // only the first section of a name counts
        {"x]y", "k", "lf only"},                          // last "]" closes the name; LF lines
        {"\xD6\xD0", "\xCE\xC4", "\xD6\xD0"},             // GBK names and values
        {"missing", "key", ""},
        {"Sec", "missing", ""},
        {"", "key", ""},
        {"Sec", "", ""},
        {"   ", "key", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_profile_string(file, c.section, c.key), c.expected)
            << "[" << c.section << "] " << c.key;
    }
    EXPECT_EQ(read_profile_string(box.file("none.ini"), "Sec", "key"), "");
    EXPECT_EQ(read_profile_string("", "Sec", "key"), "");
}

TEST(Profile, TrailByteThatLooksLikeBracketDoesNotCloseASection) {
    Sandbox box;
    const std::string file = box.file("b.ini");
    // 0x815D is one double-byte character whose trail byte is "]": the
    // second line has no closing bracket and is no section line.
    write_whole_file(file, "[s]\r\n[ab\x81]\r\nk=v\r\n[c\x81]]\r\nk=w\r\n");
    EXPECT_EQ(read_profile_string(file, "s", "k"), "v");
    EXPECT_EQ(read_profile_string(file, "ab\x81", "k"), "");
    EXPECT_EQ(read_profile_string(file, "c\x81]", "k"), "w");
}

TEST(Profile, ValuesComeBackThroughTheBuffer) {
    Sandbox box;
    const std::string file = box.file("c.ini");
    const std::string long_value(20000, 'x');
    ASSERT_TRUE(write_profile_string(file, "s", "k", long_value).ok());
    EXPECT_EQ(read_profile_string(file, "s", "k"), std::string(kProfileValueBuffer - 1, 'x'));

    // A double-byte character across the limit is not cut in two.
    const std::string mixed = std::string(kProfileValueBuffer - 2, 'y') + "\xD6\xD0" + "z";
    ASSERT_TRUE(write_profile_string(file, "s", "k", mixed).ok());
    EXPECT_EQ(read_profile_string(file, "s", "k"), std::string(kProfileValueBuffer - 2, 'y'));
}

TEST(Profile, WritesInPlaceAtSectionEndAndAtFileEnd) {
    Sandbox box;
    const std::string file = box.file("d.ini");
    write_whole_file(file,
                     "; note\r\n"
                     "[one]\r\n"
                     "a = 1\r\n"
                     "b=2\r\n"
                     "\r\n"
                     "[two]\r\n"
                     "c=3");                                          // no line break at the end
    ASSERT_TRUE(write_profile_string(file, "ONE", "A", "10").ok());   // replaced in place
    ASSERT_TRUE(write_profile_string(file, "one", "new", "x").ok());  // end of its section
    ASSERT_TRUE(write_profile_string(file, "two", "d", "4").ok());
    ASSERT_TRUE(write_profile_string(file, "three", "e", "5").ok());  // end of the file
    EXPECT_EQ(read_whole_file(file),
              "; note\r\n"
              "[one]\r\n"
              "a=10\r\n"
              "b=2\r\n"
              "new=x\r\n"
              "\r\n"
              "[two]\r\n"
              "c=3\r\n"
              "d=4\r\n"
              "[three]\r\n"
              "e=5\r\n");
    EXPECT_EQ(read_profile_string(file, "one", "a"), "10");
}

TEST(Profile, CreatesTheFileAndRoundTripsGbk) {
    Sandbox box;
    const std::string file = box.file("up.dat");
    const std::string section = "版本"_gbk;
    ASSERT_TRUE(write_profile_string(file, section, "版本号"_gbk, "未知"_gbk).ok());
    ASSERT_TRUE(write_profile_string(file, "x.jpg", "文件名"_gbk, "x.jpg").ok());
    EXPECT_EQ(read_whole_file(file), "[" + section + "]\r\n" + "版本号"_gbk + "=" + "未知"_gbk +
                                         "\r\n[x.jpg]\r\n" + "文件名"_gbk + "=x.jpg\r\n");
    EXPECT_EQ(read_profile_string(file, section, "版本号"_gbk), "未知"_gbk);
    // Names given with leading blanks land where they can be read back.
    ASSERT_TRUE(write_profile_string(file, "  x.jpg", " k ", "v").ok());
    EXPECT_EQ(read_profile_string(file, "x.jpg", "k"), "v");
}

TEST(Profile, RefusesWhatCannotBeReadBackAndLeavesTheFileAlone) {
    Sandbox box;
    const std::string file = box.file("e.ini");
    write_whole_file(file, "[s]\r\nk=v\r\n");
    const std::string nul("a\0b", 3);
    struct Case {
        std::string section, key, value;
    };
    const Case cases[] = {
        {"s", "k", "v\r\n[evil]"},
        {"s", "k", "v\n"},
        {"s", "k", nul},
        {"s\r", "k", "v"},
        {"s", "k\n", "v"},
        {nul, "k", "v"},
        // Names whose own line would read back as something else.
        {"ab\x81", "k", "v"},  // the lead byte takes the "]" as its trail byte
        {"s", "a=b", "v"},     // reads as key "a"
        {"s", "[k", "v]"},     // reads as section "k=v"
    };
    for (const Case& c : cases) {
        const Status status = write_profile_string(file, c.section, c.key, c.value);
        EXPECT_EQ(status.code(), Errc::refused) << c.section << "|" << c.key << "|" << c.value;
    }
    EXPECT_EQ(write_profile_string(file, "", "k", "v").code(), Errc::invalid_argument);
    EXPECT_EQ(read_whole_file(file), "[s]\r\nk=v\r\n");
}

TEST(Profile, Utf8FileWithByteOrderMark) {
    Sandbox box;
    const std::string file = box.file("f.ini");
    write_whole_file(file, "\xEF\xBB\xBF[设置]\r\n名字=中文\r\n");
    EXPECT_EQ(read_profile_string(file, "设置"_gbk, "名字"_gbk), "中文"_gbk);
    ASSERT_TRUE(write_profile_string(file, "设置"_gbk, "名字"_gbk, "汉字"_gbk).ok());
    EXPECT_EQ(read_whole_file(file), "\xEF\xBB\xBF[设置]\r\n名字=汉字\r\n");
}

TEST(Profile, ConcurrentWritersLoseNothing) {
    Sandbox box;
    const std::string file = box.file("g.ini");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(write_profile_string(file, "s", key, std::to_string(i)).ok()) << key;
            }
        });
    }
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 20; ++i) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(read_profile_string(file, "s", key), std::to_string(i)) << key;
        }
    }
}

// A file is parsed once while it stays unchanged, whatever is read from it;
// a change shows at the next read, also one in place of the same size with
// its modification time put back, and a new file in its place.
TEST(Profile, AnUnchangedFileIsParsedOnce) {
    Sandbox box;
    const std::string file = box.file("h.ini");
    write_whole_file(file, "[s]\r\nk=a\r\n");
    const std::size_t parsed = profile_files_parsed();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(read_profile_string(file, "S", "K"), "a");
    EXPECT_EQ(load_profile(file), load_profile(file));
    EXPECT_EQ(profile_files_parsed(), parsed + 1);

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    write_whole_file(file, "[s]\r\nk=b\r\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(read_profile_string(file, "s", "k"), "b");
    ASSERT_TRUE(write_profile_string(file, "s", "k", "c").ok());
    EXPECT_EQ(read_profile_string(file, "s", "k"), "c");

    // More files than the copies kept, read in turn: each value stays right.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            const std::string other = box.file("o" + std::to_string(i) + ".ini");
            if (round == 0)
                write_whole_file(other, "[s]\r\nk=" + std::to_string(i) + "\r\n");
            EXPECT_EQ(read_profile_string(other, "s", "k"), std::to_string(i));
        }
    }
    std::remove(file.c_str());
    EXPECT_EQ(read_profile_string(file, "s", "k"), "");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The builder gives byte for byte what the same writes, one by one, leave in
// a missing file; what one refuses the other refuses.
TEST(ProfileBuilder, GivesWhatTheWritesOneByOneWouldLeave) {
    Sandbox box;
    const std::string file = box.file("list.ini");
    struct Write {
        std::string section, key, value;
    };
    const std::vector<Write> writes = {
        {"a.txt", "name", "a.txt"},
        {"A.TXT", "Name", "A.TXT"},  // the same section and key: replaced in place
        {"a.txt", "path", "\\a.txt"},
        {"  lead", "name", "  lead"},  // names lose leading blanks
        {"trail  ", "name", "trail  "},
        {"中文"_gbk, "名"_gbk, "值"_gbk},
        {"b", "name", ""},
        {"b", "name", "again"},
        {"", "name", "x"},      // refused: empty section
        {"c", "k", "a\r\nb"},   // refused: line break
        {"c", "k=v", "x"},      // refused: the key would not read back
        {"\xB1", "name", "x"},  // refused: the name ends in a lead byte
        {"[x", "name", "[x"},
        {"a.txt", "date", "2013年10月21日"_gbk},
        {"版本"_gbk, "版本号"_gbk, "未知"_gbk},
    };
    ProfileBuilder builder;
    for (const Write& w : writes) {
        const Status built = builder.set(w.section, w.key, w.value);
        const Status written = write_profile_string(file, w.section, w.key, w.value);
        EXPECT_EQ(built.code(), written.code()) << w.section << "/" << w.key;
    }
    EXPECT_EQ(builder.text(), read_whole_file(file));
}

}  // namespace
}  // namespace platform

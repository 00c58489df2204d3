/*
 * Tests the installed list up.dat that ensure_installed_list writes by scanning the program
 * folder, and the helpers that find files by pattern, read names out of list text and name the
 * updater's paths. The sandbox serves as the program folder, as the expected "\\..." paths show.
 * Results are read back through installed(), which reads one key of the list, and
 * recorded_paths(), which maps each section's name to its recorded path. Texts are compared after
 * GBK-to-UTF-8 conversion or against _gbk literals.
 */
#include "updater/update_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using test_support::read_whole_file;
using test_support::Sandbox;
using test_support::write_whole_file;

// Sets a file's last-write time to a local date and time of this machine.
void set_local_time(const std::string& path, int year, int month, int day, int hour, int minute,
                    int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // tm_isdst = -1 lets mktime work out daylight saving itself, so the stored time reads back as
    // the given wall-clock time in any season.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // Access and modification time get the same value; AT_SYMLINK_NOFOLLOW sets the times of a
    // link itself rather than of its target.
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string installed(std::string_view section, std::string_view key) {
    return platform::read_profile_string(installed_list_path(), section, key);
}

// The recorded sections: file name -> its "文件路径" (UTF-8).
std::map<std::string, std::string> recorded_paths() {
    std::map<std::string, std::string> out;
    // Names and paths are converted to UTF-8 so tests can compare them with plain literals.
    for (const std::string& name : list_file_names(installed_list_path()))
        out[platform::gbk_to_utf8(name)] = platform::gbk_to_utf8(installed(name, "文件路径"_gbk));
    return out;
}

TEST(InstalledList, ScanOfAProgramFolder) {
    Sandbox box;
    write_whole_file(box.file("Pictrawl"), "program");
    write_whole_file(box.file("sub/deeper/中文.dll"), "x");
    write_whole_file(box.file("sub/.hidden"), "x");
    write_whole_file(box.file("UP.DAT"), "other letter case");
    write_whole_file(box.file("update/readme"), "a folder named like the program");
    write_whole_file(box.file("Update.work/kept"), "other letter case");
    write_whole_file(box.file("update.work/up.dat"), "[版本]");
    write_whole_file(box.file("update.work/temp/a.zip"), "zip");
    write_whole_file(box.file("sub/update.work/skipped"), "at any depth");
    // If the link to sub were followed, its files would be found again under \\linked; the
    // expected paths show it is not.
    fs::create_directory_symlink(box.file("sub"), box.file("linked"));

    ensure_installed_list();
    // Everything under an update.work folder in exactly that letter case is skipped at any depth;
    // UP.DAT, the update folder and Update.work are kept like any other entry.
    EXPECT_EQ(recorded_paths(), (std::map<std::string, std::string>{
                                    {"Pictrawl", "\\Pictrawl"},
                                    {"中文.dll", "\\sub\\deeper\\中文.dll"},
                                    {".hidden", "\\sub\\.hidden"},
                                    {"UP.DAT", "\\UP.DAT"},
                                    {"readme", "\\update\\readme"},
                                    {"kept", "\\Update.work\\kept"},
                                }));
    EXPECT_EQ(installed("Pictrawl", "文件名"_gbk), "Pictrawl");
    // The size key of a section is written but left empty.
    EXPECT_EQ(installed("Pictrawl", "文件尺寸"_gbk), "");
    EXPECT_EQ(installed("版本"_gbk, "版本号"_gbk), "未知"_gbk);
    // The version section follows the file sections.
    const std::string text = read_whole_file(box.file("up.dat"));
    EXPECT_TRUE(text.ends_with("[" + "版本"_gbk + "]\r\n" + "版本号=未知"_gbk + "\r\n")) << text;

    // A list that exists is left alone.
    write_whole_file(box.file("new-file"), "x");
    ensure_installed_list();
    EXPECT_EQ(read_whole_file(box.file("up.dat")), text);
}

TEST(InstalledList, DatesAreLocalDateTexts) {
    Sandbox box;
    struct Case {
        const char* name;
        int hour, minute, second;
        std::string expected;
    };
    // Trailing zero parts are left off: 4:21:00 drops the seconds, 4:00:00 drops minutes and
    // seconds, and midnight leaves the date alone.
    const Case cases[] = {
        {"a", 4, 21, 39, "2013年10月21日4时21分39秒"_gbk},
        {"b", 4, 21, 0, "2013年10月21日4时21分"_gbk},
        {"c", 4, 0, 0, "2013年10月21日4时"_gbk},
        {"d", 0, 0, 0, "2013年10月21日"_gbk},
    };
    for (const Case& c : cases) {
        write_whole_file(box.file(c.name), "x");
        set_local_time(box.file(c.name), 2013, 10, 21, c.hour, c.minute, c.second);
    }
    ensure_installed_list();
    for (const Case& c : cases)
        EXPECT_EQ(installed(c.name, "文件日期"_gbk), c.expected) << c.name;
}

TEST(InstalledList, OneSectionPerNameTheLaterCopyWins) {
    Sandbox box;
    write_whole_file(box.file("same.txt"), "x");
    write_whole_file(box.file("sub/same.txt"), "x");
    set_local_time(box.file("sub/same.txt"), 2013, 10, 21, 4, 0, 0);
    ensure_installed_list();
    // Files of a folder come before its sub-folders: the copy below wins.
    EXPECT_EQ(recorded_paths(),
              (std::map<std::string, std::string>{{"same.txt", "\\sub\\same.txt"}}));
    // The date comes from the copy that won, set to 4:00:00, so it ends at 4时.
    EXPECT_EQ(installed("same.txt", "文件日期"_gbk), "2013年10月21日4时"_gbk);
    // list_file_names counts 文件名= lines, so this shows one section for the name, not two.
    EXPECT_EQ(list_file_names(installed_list_path()).size(), 1u);
}

TEST(InstalledList, NamesThatCannotStandInTheListAreSkippedAndSaidSo) {
    Sandbox box;
    write_whole_file(box.file("good.txt"), "x");
    // Each name holds a CR, LF, bracket, equals sign, backslash or a byte sequence the list cannot
    // hold; two of them sit in folders whose names carry the same trouble.
    for (const char* name :
         {"cr\r.txt", "lf\n.txt", "[s].txt", "a=b.txt", "back\\slash.txt", "\xF0\x9F\x98\x80.txt",
          "\xFF.txt", "lf\nfolder/inner.txt", "\xFF-folder/inner.txt"}) {
        write_whole_file(box.file(name), "x");
    }
    ::testing::internal::CaptureStderr();
    ensure_installed_list();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorded_paths(), (std::map<std::string, std::string>{{"good.txt", "\\good.txt"}}));
    std::size_t lines = 0;
    // Counts the lines written to stderr, one per skipped entry.
    for (char c : said)
        lines += c == '\n' ? 1 : 0;
    // One line each: the seven files, the file below the folder with a line
    // feed and the folder that cannot be entered.
    EXPECT_EQ(lines, 9u) << said;
}

TEST(InstalledList, ProgramFolderInsideAFolderNamedLikeTheWorkingFolder) {
    Sandbox box;
    // The program folder itself lies below an update.work folder, so the skip rule must look only
    // at paths inside the program folder, or nothing would be listed.
    fs::create_directories(box.file("update.work/prog/update.work"));
    platform::set_program_folder_for_testing(box.path() + "/update.work/prog");
    write_whole_file(box.file("update.work/prog/a.txt"), "x");
    write_whole_file(box.file("update.work/prog/update.work/up.dat"), "x");
    ensure_installed_list();
    EXPECT_EQ(recorded_paths(), (std::map<std::string, std::string>{{"a.txt", "\\a.txt"}}));
}

TEST(InstalledList, ScanInterruptedOrUnwritableLeavesNoList) {
    Sandbox box;
    write_whole_file(box.file("a.txt"), "x");
    fs::create_directory(box.file("up.dat"));  // a folder: not the list, and no list can be written
    ::testing::internal::CaptureStderr();
    ensure_installed_list();
    // The failure is reported on stderr, and the folder standing in the list's place is not
    // replaced.
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::is_directory(box.file("up.dat")));
}

TEST(FindFilesRecursively, PatternsOrderAndFolderText) {
    Sandbox box;
    for (const char* name : {"a.txt", "b.dat", "c.bin", "sub/d.txt"})
        write_whole_file(box.file(name), "x");
    struct Case {
        const char* patterns;
        bool recurse;
        std::vector<std::string> expected;  // folder below the sandbox + name
    };
    // Patterns split at '|' and each runs in turn over a folder, so results follow pattern order
    // and overlapping patterns list a file twice; with recursion, sub-folders come after every
    // pattern of their parent.
    const Case cases[] = {
        {"*.txt|*.dat", true, {"\\a.txt", "\\b.dat", "\\sub\\d.txt"}},
        {"*.dat|*.txt", false, {"\\b.dat", "\\a.txt"}},
        {"", false, {"\\a.txt", "\\b.dat", "\\c.bin"}},  // "*.*", order of the listing
        {"*.txt|*.t?t", false, {"\\a.txt", "\\a.txt"}},  // each pattern lists its own
    };
    for (const Case& c : cases) {
        std::string folder = platform::program_folder();
        std::vector<std::string> found;
        find_files_recursively(
            folder, c.patterns,
            [&](const std::string& in, const platform::FileEntry& entry) {
                // in is the folder text with a trailing backslash, so cutting the program folder's
                // length leaves "\\" or "\\sub\\".
                found.push_back(in.substr(platform::program_folder().size()) + entry.name);
            },
            c.recurse);
        // The folder argument is changed in place: a trailing backslash is added.
        EXPECT_EQ(folder, platform::program_folder() + "\\");
        if (std::string_view(c.patterns).empty()) {
            // With the default pattern the order is the listing's, so it is sorted before
            // comparing.
            std::sort(found.begin(), found.end());
        }
        EXPECT_EQ(found, c.expected) << c.patterns;
    }
}

TEST(ListFileNames, LinesOfTheServerList) {
    const std::string marker = "文件名="_gbk;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // Lines end at LF and only one CR right before it is dropped, so "a\\rb\\r\\r\\n" keeps
    // "a\\rb\\r". A NUL or 0x1A byte ends the whole text. A marker after other bytes on its line
    // gives "=y", repeats and empty values are kept, and spaced text is no marker.
    const Case cases[] = {
        {"CRLF",
         "[a]\r\n" + marker + "a.exe\r\n[b]\r\n" + marker + "b.dll\r\n",
         {"a.exe", "b.dll"}},
        {"LF, last line without end", marker + "a\n" + marker + "b", {"a", "b"}},
        {"CR only before LF", marker + "a\rb\r\r\n", {"a\rb\r"}},
        {"NUL ends the file", marker + "a" + std::string(1, '\0') + "x\n" + marker + "b\n", {"a"}},
        {"0x1A ends the file", marker + "a\n\x1A" + marker + "b\n", {"a"}},
        {"marker mid-line", "x" + marker + "y\n", {"=y"}},
        {"marker after a blank", " " + marker + "y\n", {"=y"}},
        {"section twice", marker + "a\n" + marker + "a\n", {"a", "a"}},
        {"empty value", marker + "\n", {""}},
        {"no marker", "文件名 = a\n名=b\n"_gbk, {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = list_file_names_in_text(c.text);
        EXPECT_EQ(names, c.expected) << c.name;
    }

    Sandbox box;
    write_whole_file(box.file("list"), cases[0].text);
    EXPECT_EQ(list_file_names(box.file("list")), cases[0].expected);
    // A missing file reads as no names rather than an error.
    EXPECT_TRUE(list_file_names(box.file("missing")).empty());
}

TEST(UpdateList, PlacesInTheProgramFolder) {
    Sandbox box;
    const std::string& program = platform::program_folder();
    // All four paths hang off the program folder with backslash separators; the server's up.dat
    // sits in the working folder, apart from the installed one.
    EXPECT_EQ(installed_list_path(), program + "\\up.dat");
    EXPECT_EQ(working_folder_path(), program + "\\update.work");
    EXPECT_EQ(temp_folder_path(), program + "\\update.work\\temp");
    EXPECT_EQ(server_list_path(), program + "\\update.work\\up.dat");
}

}  // namespace
}  // namespace updater

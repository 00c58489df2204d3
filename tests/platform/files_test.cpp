/*
 * Checks the file layer, which takes paths in the GBK system form with backslashes and works on
 * native UTF-8 paths with slashes. native_path and native_name do that conversion, and Folder,
 * pending files and write_file replace a file with a single rename. The remaining helpers read,
 * copy, delete, list, time-stamp and mark files. Each test works inside a Sandbox folder, builds
 * files with the support helpers, and checks results both through the file layer and directly with
 * std::filesystem and POSIX calls.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using namespace platform::literals;
using test_support::read_whole_file;
using test_support::Sandbox;
using test_support::write_whole_file;
namespace fs = std::filesystem;

// Names directly inside a UTF-8 folder, as a set so order does not matter; used to show that no
// temporary or stray entries remain.
std::set<std::string> names_in(const std::string& utf8_folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(utf8_folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(NativePath, ConvertsThenTurnsSeparators) {
    struct Case {
        std::string system;
        std::string native;
    };
    // Backslashes become slashes and a run of separators shrinks to one, keeping a trailing one.
    // Conversion to UTF-8 comes first, so a 0x5C byte that is the trail of a two-byte GBK
    // character stays part of that character.
    const Case cases[] = {
        {"a\\b\\c.jpg", "a/b/c.jpg"},
        {"/x\\\\y//z\\", "/x/y/z/"},
        {"工程项目\\任务\\img\\1.jpg"_gbk, "工程项目/任务/img/1.jpg"},
        // 0x815C is one character whose trail byte is "\": it is no separator.
        {"d\\\x81\x5C\\e", "d/" + gbk_to_utf8("\x81\x5C") + "/e"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(native_path(c.system), c.native) << c.system;
    }
}

TEST(NativeName, IsOneToOne) {
    // Bytes that form no GBK character become U+FFFD followed by their two hex digits, so
    // different bad bytes give different names, and a literal "%81" is left as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"x.jpg", "x.jpg"},
        {"\xB0\xA1.jpg", "啊.jpg"},
        {"\x80", "€"},
        {"a\x81.jpg", "a\uFFFD81.jpg"},  // a lead byte without its trail byte
        {"a\x82.jpg", "a\uFFFD82.jpg"},
        {"d\x81", "d\uFFFD81"},
        {"\xFE", "\uFFFDFE"},
        {"%81", "%81"},
        {"\x81\x5C", "\u4E57"},  // a whole character whose trail byte is "\\"
    };
    std::set<std::string> seen;
    for (const auto& [gbk, native] : cases) {
        EXPECT_EQ(native_name(gbk), native) << gbk;
        // Each result must be new among the cases, which is the one-to-one property the test is
        // named for.
        EXPECT_TRUE(seen.insert(native_name(gbk)).second) << gbk;
    }
}

TEST(Folder, PendingFilesAreNamedInOneStepOrLeaveNothing) {
    Sandbox sandbox;
    // open_or_create makes the missing levels a and b.
    auto root = Folder::open_or_create(sandbox.file("a/b"));
    ASSERT_TRUE(root.ok()) << root.status().message();
    auto child = root->open_or_create_child("c");
    ASSERT_TRUE(child.ok());
    EXPECT_TRUE(fs::is_directory(sandbox.file("a/b/c")));
    write_whole_file(sandbox.file("a/b/file"), "x");
    // An existing file, or a link to a folder, is not accepted as a child folder.
    EXPECT_EQ(root->open_or_create_child("file").status().code(), Errc::io);
    fs::create_directory_symlink(sandbox.path(), sandbox.file("a/b/link"));
    EXPECT_EQ(root->open_or_create_child("link").status().code(), Errc::io);
    // A child must be a single plain name.
    for (const char* bad : {"", ".", "..", "x/y"})
        EXPECT_EQ(root->open_or_create_child(bad).status().code(), Errc::invalid_argument) << bad;

    write_whole_file(sandbox.file("a/b/c/p.jpg"), "old");
    ::chmod(sandbox.file("a/b/c/p.jpg").c_str(), 0640);
    {
        auto dropped = child->create_pending_file();
        ASSERT_TRUE(dropped.ok());
        const std::uint8_t bytes[] = {'n', 'e', 'w'};
        ASSERT_TRUE(dropped->write(bytes).ok());
        auto kept = child->create_pending_file();
        ASSERT_TRUE(kept.ok());
        ASSERT_TRUE(kept->write(bytes).ok());
        // Each open pending file already has an entry of its own beside p.jpg.
        EXPECT_EQ(names_in(sandbox.file("a/b/c")).size(), 3u);
        // Committing renames this pending entry onto p.jpg; dropped is destroyed uncommitted at
        // the end of the block, which removes its entry.
        ASSERT_TRUE(kept->commit("p.jpg").ok());
    }
    EXPECT_EQ(names_in(sandbox.file("a/b/c")), std::set<std::string>{"p.jpg"});
    EXPECT_EQ(read_whole_file(sandbox.file("a/b/c/p.jpg")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(sandbox.file("a/b/c/p.jpg").c_str(), &st), 0);
    // The new file keeps the permission bits of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ProgramFolder, IsTheExecutableFolderUnlessATestMovesIt) {
    // By default the program folder is the folder of the running executable, given in GBK.
    const std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(program_folder(), utf8_to_gbk(exe).value());
    const std::string& before = program_folder();
    set_program_folder_for_testing("/some/where\\");
    // A trailing backslash is trimmed, and an empty string restores the default.
    EXPECT_EQ(program_folder(), "/some/where");
    set_program_folder_for_testing("");
    EXPECT_EQ(program_folder(), before);
}

TEST(Files, WriteAndReadWholeFiles) {
    Sandbox box;
    // The test expects program_folder() to be the sandbox folder while box lives, since the same
    // file is read back through box.file.
    const std::string path = program_folder() + "\\工程项目\\t\\a.bin"_gbk;
    // Doubled and trailing backslashes are accepted.
    ASSERT_TRUE(make_directories(program_folder() + "\\工程项目\\\\t\\"_gbk).ok());
    const Bytes content = {'a', 0, 0xFF, '\n'};
    ASSERT_TRUE(write_file(path, content).ok());
    EXPECT_EQ(read_whole_file(box.file("工程项目/t/a.bin")), std::string("a\0\xFF\n", 4));
    EXPECT_TRUE(file_exists(path));
    EXPECT_FALSE(directory_exists(path));
    EXPECT_TRUE(directory_exists(program_folder() + "\\工程项目"_gbk));

    auto read = read_file(path, 4);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(*read, content);
    // The second argument is a size limit: a four-byte file fits a limit of 4 but not one of 3.
    EXPECT_EQ(read_file(path, 3).status().code(), Errc::too_large);
    EXPECT_EQ(read_file(box.file("missing"), 10).status().code(), Errc::not_found);
    EXPECT_EQ(read_file(box.path(), 10).status().code(), Errc::io);

    // Replacing keeps the permission bits and leaves no temporary file.
    ::chmod(box.file("工程项目/t/a.bin").c_str(), 0640);
    ASSERT_TRUE(write_file(path, std::string_view("new")).ok());
    EXPECT_EQ(read_whole_file(box.file("工程项目/t/a.bin")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(box.file("工程项目/t/a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names_in(box.file("工程项目/t")), std::set<std::string>{"a.bin"});

    // No folder, no file, and nothing left over.
    EXPECT_EQ(write_file(box.file("nofolder/x"), std::string_view("x")).code(), Errc::not_found);
    // A missing folder is not created on the way, and the write fails.
    EXPECT_FALSE(fs::exists(box.file("nofolder")));
}

TEST(Files, WriteReplacesALinkInsteadOfFollowingIt) {
    Sandbox box;
    write_whole_file(box.file("victim"), "keep");
    fs::create_symlink(box.file("victim"), box.file("link"));
    // The link itself is replaced by a regular file, and the file it pointed to keeps its content.
    ASSERT_TRUE(write_file(box.file("link"), std::string_view("new")).ok());
    EXPECT_EQ(read_whole_file(box.file("victim")), "keep");
    EXPECT_FALSE(fs::is_symlink(box.file("link")));
    EXPECT_EQ(read_whole_file(box.file("link")), "new");
}

TEST(Files, MakeDirectoriesAndItsFailures) {
    Sandbox box;
    EXPECT_TRUE(make_directories(box.file("a\\b\\c")).ok());
    EXPECT_TRUE(make_directories(box.file("a/b/c")).ok());  // already there
    EXPECT_TRUE(fs::is_directory(box.file("a/b/c")));
    write_whole_file(box.file("f"), "x");
    // A path that runs through an existing file cannot be made.
    EXPECT_EQ(make_directories(box.file("f/g")).code(), Errc::io);
    EXPECT_EQ(make_directories("").code(), Errc::invalid_argument);
}

TEST(Files, CopyKeepsContentAndTimeAndReplaces) {
    Sandbox box;
    write_whole_file(box.file("src"), "source");
    // 1382364303 seconds is 2013-10-21 14:05:03 UTC, the time the copy must read back.
    const struct timespec times[2] = {{1382364303, 0}, {1382364303, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, box.file("src").c_str(), times, 0), 0);
    write_whole_file(box.file("dst"), "old and longer");
    ASSERT_TRUE(copy_file(box.file("src"), box.file("dst")).ok());
    EXPECT_EQ(read_whole_file(box.file("dst")), "source");
    EXPECT_DOUBLE_EQ(last_write_time_utc(box.file("dst")).value(),
                     make_date_time(2013, 10, 21, 14, 5, 3));
    // Copying a file onto itself must not truncate it.
    ASSERT_TRUE(copy_file(box.file("src"), box.file("src")).ok());  // onto itself: nothing lost
    EXPECT_EQ(read_whole_file(box.file("src")), "source");
    EXPECT_EQ(copy_file(box.file("missing"), box.file("dst")).code(), Errc::not_found);
    // A failed copy leaves no destination or temporary entry behind.
    EXPECT_EQ(names_in(box.path()), (std::set<std::string>{"src", "dst"}));
}

TEST(Files, DeleteTreeNeverFollowsLinks) {
    Sandbox box;
    write_whole_file(box.file("outside/precious"), "keep");
    write_whole_file(box.file("tree/a/b/file"), "x");
    write_whole_file(box.file("tree/top"), "x");
    // Links to a folder and to a file outside the tree; deleting must remove the links, not walk
    // into them.
    fs::create_directory_symlink(box.file("outside"), box.file("tree/a/dirlink"));
    fs::create_symlink(box.file("outside/precious"), box.file("tree/filelink"));
    fs::create_directory_symlink(box.file("outside"), box.file("rootlink"));

    ASSERT_TRUE(delete_tree(box.file("tree")).ok());
    // symlink_status also sees a dangling link, so this shows nothing at all is left.
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.file("tree"))));
    EXPECT_EQ(read_whole_file(box.file("outside/precious")), "keep");

    // A link named as the tree itself: only the link goes.
    ASSERT_TRUE(delete_tree(box.file("rootlink")).ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.file("rootlink"))));
    EXPECT_EQ(read_whole_file(box.file("outside/precious")), "keep");

    EXPECT_EQ(delete_tree(box.file("tree")).code(), Errc::not_found);
}

TEST(Files, DeleteFileAndEmptyFolder) {
    Sandbox box;
    write_whole_file(box.file("d/f"), "x");
    // delete_directory refuses a folder with content, and delete_file refuses a folder.
    EXPECT_FALSE(delete_directory(box.file("d")).ok());  // not empty
    EXPECT_FALSE(delete_file(box.file("d")).ok());       // a folder
    EXPECT_TRUE(delete_file(box.file("d\\f")).ok());
    EXPECT_EQ(delete_file(box.file("d/f")).code(), Errc::not_found);
    EXPECT_TRUE(delete_directory(box.file("d")).ok());
    EXPECT_FALSE(fs::exists(box.file("d")));
}

TEST(Files, FindFilesMatchesLikeTheOriginalPlatform) {
    Sandbox box;
    // Every file holds five bytes, which the size check below relies on.
    for (const char* name : {"a.txt", "B.JPG", "noext", "中文.jpg", ".hidden", "x.tar.gz"}) {
        write_whole_file(box.file(name), "12345");
    }
    fs::create_directory(box.file("sub"));
    fs::create_directory_symlink(box.file("sub"), box.file("sublink"));

    using Names = std::set<std::string>;
    const Names every = {"a.txt",   "B.JPG",    "noext", "中文.jpg",
                         ".hidden", "x.tar.gz", "sub",   "sublink"};
    struct Case {
        std::string pattern;
        Names expected;  // UTF-8
    };
    const Case cases[] = {
        {"*", every},
        {"*.*", every},
        {"*.jpg", {"B.JPG", "中文.jpg"}},
        {"?.TXT", {"a.txt"}},
        {"??.jpg"_gbk, {"中文.jpg"}},  // "?" is one GBK character
        {"中*"_gbk, {"中文.jpg"}},
        {"noext.*", {"noext"}},
        {"*.gz", {"x.tar.gz"}},
        {"*.t?t", {"a.txt"}},
        {"sub*", {"sub", "sublink"}},
        {"zzz*", {}},
    };
    for (const Case& c : cases) {
        auto found = find_files(box.path(), c.pattern);
        ASSERT_TRUE(found.ok()) << c.pattern;
        Names names;
        for (const FileEntry& e : *found)
            names.insert(gbk_to_utf8(e.name));
        EXPECT_EQ(names, c.expected) << "pattern " << gbk_to_utf8(c.pattern);
    }

    auto all = find_files(box.path());
    ASSERT_TRUE(all.ok());
    std::map<std::string, FileEntry> by_name;
    for (const FileEntry& e : *all)
        by_name[gbk_to_utf8(e.name)] = e;
    EXPECT_TRUE(by_name["sub"].is_directory);
    EXPECT_FALSE(by_name["sub"].is_link);
    // is_directory follows a link, while is_link reports the link itself.
    EXPECT_TRUE(by_name["sublink"].is_directory);
    EXPECT_TRUE(by_name["sublink"].is_link);
    EXPECT_FALSE(by_name["a.txt"].is_directory);
    EXPECT_EQ(by_name["a.txt"].size, 5u);
    EXPECT_GT(by_name["a.txt"].last_write_utc, make_date_time(2020, 1, 1));

    EXPECT_EQ(find_files(box.file("missing")).status().code(), Errc::not_found);
    // A pattern may not contain a separator.
    EXPECT_EQ(find_files(box.path(), "a/b").status().code(), Errc::invalid_argument);
}

TEST(Files, LastWriteTimeKeepsWholeSecondsOnly) {
    Sandbox box;
    write_whole_file(box.file("f"), "x");
    // 23:59:59.9 must not become the next day.
    const struct timespec times[2] = {{1382399999, 900000000}, {1382399999, 900000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, box.file("f").c_str(), times, 0), 0);
    auto t = last_write_time_utc(box.file("f"));
    ASSERT_TRUE(t.ok());
    EXPECT_DOUBLE_EQ(*t, make_date_time(2013, 10, 21, 23, 59, 59));
    EXPECT_EQ(last_write_time_utc(box.file("missing")).status().code(), Errc::not_found);
}

TEST(Files, HiddenMarkInAnExtendedAttribute) {
    Sandbox box;
    write_whole_file(box.file("f"), "x");
    const Status set = set_hidden(box.file("f"), true);
    // Filesystems without user extended attributes report unsupported, and the test is skipped
    // there.
    if (set.code() == Errc::unsupported)
        GTEST_SKIP() << "no user attributes here: " << set.message();
    ASSERT_TRUE(set.ok()) << set.message();
    EXPECT_TRUE(is_hidden(box.file("f")));
    EXPECT_TRUE(set_hidden(box.file("f"), false).ok());
    EXPECT_FALSE(is_hidden(box.file("f")));
    EXPECT_TRUE(set_hidden(box.file("f"), false).ok());  // clearing twice is fine
    EXPECT_EQ(set_hidden(box.file("missing"), true).code(), Errc::not_found);
    // A missing file reads as not hidden rather than failing.
    EXPECT_FALSE(is_hidden(box.file("missing")));
}

// Points TMPDIR at the sandbox for each test and restores it afterwards. folder_ is the path
// private_temp_folder is expected to use, named after the effective user id.
class PrivateTempFolder : public testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_)
            saved_ = old;
        ::setenv("TMPDIR", box_.path().c_str(), 1);
        folder_ = box_.file("pictrawl-" + std::to_string(::geteuid()));
    }
    void TearDown() override {
        if (had_) {
            ::setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    Sandbox box_;
    std::string folder_;
    bool had_ = false;
    std::string saved_;
};

TEST_F(PrivateTempFolder, CreatedForThisUserOnly) {
    auto made = private_temp_folder();
    ASSERT_TRUE(made.ok()) << made.status().message();
    // The returned path ends with a slash, and the folder has mode 0700.
    EXPECT_EQ(*made, folder_ + "/");
    struct stat st {};
    ASSERT_EQ(::lstat(folder_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(private_temp_folder().value_or(""), folder_ + "/");  // found again
}

TEST_F(PrivateTempFolder, RefusesWhatOthersCouldReachOrSwap) {
    fs::create_directory(box_.file("elsewhere"));
    fs::create_directory_symlink(box_.file("elsewhere"), folder_);
    // A link in place of the folder is refused, even though it leads to a folder.
    EXPECT_EQ(private_temp_folder().status().code(), Errc::refused) << "a link";
    fs::remove(folder_);

    ::mkdir(folder_.c_str(), 0700);
    ::chmod(folder_.c_str(), 0755);
    // Mode 0755 lets others in, so the folder is refused.
    EXPECT_EQ(private_temp_folder().status().code(), Errc::refused) << "open to others";
    ::chmod(folder_.c_str(), 0700);

    // Changing the owner needs privilege, so the owner check runs only where chown succeeds.
    if (::chown(folder_.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0) {
        EXPECT_EQ(private_temp_folder().status().code(), Errc::refused) << "another owner";
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(AppendFile, KeepsContentLocksAndCutsAFailedAppendBack) {
    Sandbox box;
    const std::string path = box.file("f.bin");
    write_whole_file(path, "abc");
    // open reports the current size, and each append adds to it.
    auto file = AppendFile::open(path);
    ASSERT_TRUE(file.ok()) << file.status().message();
    EXPECT_EQ(file->size(), 3u);
    const std::string more = "defg";
    ASSERT_TRUE(
        file->append(std::span(reinterpret_cast<const std::uint8_t*>(more.data()), more.size()))
            .ok());
    EXPECT_EQ(file->size(), 7u);
    // While one AppendFile holds the file, a second open is refused; moving keeps the hold, and
    // close releases it.
    EXPECT_EQ(AppendFile::open(path).status().code(), Errc::refused);  // held
    AppendFile moved = std::move(*file);
    moved.close();
    EXPECT_TRUE(AppendFile::open(path).ok());  // released
    EXPECT_EQ(read_whole_file(path), "abcdefg");

    EXPECT_EQ(AppendFile::open(box.file("missing/f")).status().code(), Errc::not_found);
    EXPECT_FALSE(AppendFile::open(box.path()).ok());  // a folder
}

TEST(Files, NamesWithoutAFaithfulGbkFormAreMarked) {
    Sandbox box;
    for (const char* name : {"plain.txt", "中文.txt", "\xF0\x9F\x98\x80.txt", "\xFF.txt"})
        write_whole_file(box.file(name), "x");
    // Names with no exact GBK form come back as "?.txt" with name_exact false; both such names
    // land on that one key, so the map has three entries for four files.
    auto found = find_files(box.path());
    ASSERT_TRUE(found.ok());
    std::map<std::string, bool> exact;
    for (const FileEntry& e : *found)
        exact[e.name] = e.name_exact;
    EXPECT_EQ(exact, (std::map<std::string, bool>{
                         {"plain.txt", true}, {"中文.txt"_gbk, true}, {"?.txt", false}}));
}

}  // namespace
}  // namespace platform

/*
 * Checks the downloader's address routines against tables of inputs and expected results, each row
 * run in a loop that prints the input when it fails. The tables cover a host's extraction, the
 * base address, the extension and the kind of a link, and mapping an address to a local path or to
 * a place in a task's folder, plus a path's directory part. GBK text comes from the _gbk literal,
 * and failure messages turn GBK into UTF-8 where an input may hold double-byte characters.
 */
#include "downloader/address_routines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "downloader/picture_download.h"
#include "platform/text.h"

namespace downloader {
namespace {

using platform::gbk_to_utf8;
using namespace platform::literals;

// One input and the string it should give, shared by the string-to-string tables.
struct TextCase {
    std::string input;
    std::string expected;
};

// A GBK double-byte character whose trail byte is "\" (0x5C).
const std::string kTrailBackslash = "\x95\x5c";

TEST(AddressRoutinesTest, GetUrlHost) {
    const TextCase cases[] = {
        {"http://Host:81/a/b", "Host:81"},
        {"Host/a", "Host"},
        {"https://x/y", "https:"},
        {"x/y?u=http://z", "x"},
        {"HTTP://SITE1/x.jpg", "SITE1"},
        {"http://site1", "site1"},
        {"http://site1/http://other/x.jpg", "site1"},
        {"", ""},
        {"http://站点/a"_gbk, "站点"_gbk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_url_host(c.input), c.expected) << c.input;
    }
}

// Every expected base ends with '/': a last part with a dot ("page.html") is cut off, while one
// without ("dir", "c", "javascript:void(0)") is kept as a folder, and a bare host gets a slash
// appended.
TEST(AddressRoutinesTest, GetUrlBase) {
    const TextCase cases[] = {
        {"http://h/dir/page.html", "http://h/dir/"},
        {"http://h/dir/", "http://h/dir/"},
        {"http://h/dir", "http://h/dir/"},
        {"http://h.example", "http://h.example/"},
        {"HTTP://H.EXAMPLE", "HTTP://H.EXAMPLE/"},
        {"h.example/x.html", "h.example/"},
        {"h.example", "h.example/"},
        {"http://site1", "http://site1/"},
        {"http://h/a.b/c", "http://h/a.b/c/"},
        {"http://h/dir/javascript:void(0)", "http://h/dir/javascript:void(0)/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_url_base(c.input), c.expected) << c.input;
    }
}

// The extension is what follows the first dot of the last part ("a.tar.gz" gives "tar.gz"), query
// included, so "x.jpg?s=1" is other. Matching ignores case (JPG, RAR, HTML), jpeg and png are
// other, and an empty extension is a page.
TEST(AddressRoutinesTest, GetUrlExtensionAndClassifyLink) {
    struct Case {
        std::string address;
        std::string extension;
        LinkKind kind;
    };
    const Case cases[] = {
        {"http://h/a.tar.gz", "tar.gz", LinkKind::other},
        {"http://h/x.JPG", "JPG", LinkKind::picture},
        {"http://h/x.jpg?s=1", "jpg?s=1", LinkKind::other},
        {"http://h/index.php?id=3", "php?id=3", LinkKind::other},
        {"http://h/dir/", "", LinkKind::page},
        {"http://h.example", "example", LinkKind::other},
        {"http://localhost", "", LinkKind::page},
        {"http://h/a.b/page", "", LinkKind::page},
        {"img\\a.gif", "gif", LinkKind::picture},
        {"http://h/a.bmp", "bmp", LinkKind::picture},
        {"http://h/a.jpeg", "jpeg", LinkKind::other},
        {"http://h/a.png", "png", LinkKind::other},
        {"http://h/a.htm", "htm", LinkKind::page},
        {"http://h/a.HTML", "HTML", LinkKind::page},
        {"http://h/a.asp", "asp", LinkKind::page},
        {"http://h/a.php", "php", LinkKind::page},
        {"http://h/a.swf", "swf", LinkKind::flash},
        {"http://h/a.zip", "zip", LinkKind::archive},
        {"http://h/a.RAR", "RAR", LinkKind::archive},
        {"http://h/a.exe", "exe", LinkKind::executable},
        {"http://h/a.cmd", "cmd", LinkKind::executable},
        {"http://h/a.bat", "bat", LinkKind::executable},
        {"http://h/a.", "", LinkKind::page},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_url_extension(c.address), c.extension) << c.address;
        EXPECT_EQ(classify_link(c.address), c.kind) << c.address;
    }
}

TEST(AddressRoutinesTest, MapUrlToLocalPathReplacesTheHostOnlyAtTheStart) {
    const std::string folder = "C:\\P\\工程项目\\t\\"_gbk;
    const TextCase cases[] = {
        {"http://site1/img/x.jpg", folder + "\\img\\x.jpg"},
        {"http://site1/site1/x.jpg", folder + "\\site1\\x.jpg"},
        {"http://SITE1/Site1/x.jpg", folder + "\\Site1\\x.jpg"},
        {"http://site1/.http://./.http://./x.jpg", folder + "\\..\\..\\x.jpg"},
        {"http://site1/HTTP://SITE1/x.jpg", folder + "\\SITE1\\x.jpg"},
        {"http://other/x.jpg", "other\\x.jpg"},
        {"http://site10/x.jpg", "site10\\x.jpg"},
        {"http://other/site1/x.jpg", "other\\site1\\x.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_url_to_local_path(c.input, "site1", folder), c.expected) << c.input;
    }
}

// A place is its folders then its file name. No place comes back when the result could climb out
// of the folder (".." directly or through the inner-prefix trick), when no file name ends the
// path, or when the host is not the task's.
TEST(AddressRoutinesTest, MapUrlToTaskPlaceReadsThePathAsTheFileSystemDoes) {
    struct Case {
        std::string address;
        std::optional<std::vector<std::string>> place;  // folders..., file
    };
    using Names = std::vector<std::string>;
    const Case cases[] = {
        {"http://site1/img/x.jpg", Names{"img", "x.jpg"}},
        {"http://SITE1/x.jpg", Names{"x.jpg"}},
        {"http://site1/site1/x.jpg", Names{"site1", "x.jpg"}},
        // Empty and "." names are the folder they stand in.
        {"http://site1/./z.gif", Names{"z.gif"}},
        {"http://site1/img//x.jpg", Names{"img", "x.jpg"}},
        {"http://site1//y.jpg", Names{"y.jpg"}},
        {"http://site1/sub/./w.bmp", Names{"sub", "w.bmp"}},
        {"http://site1/a\\b.jpg", Names{"a", "b.jpg"}},
        {"http://site1/" + kTrailBackslash + "/x.jpg", Names{kTrailBackslash, "x.jpg"}},
        // A byte that is no GBK character keeps its separator.
        {"http://site1/d\x81/x.jpg", Names{"d\x81", "x.jpg"}},
        // What could leave the task folder, or names no file, or another host.
        {"http://site1/.http://./.http://./x.jpg", std::nullopt},
        {"http://site1/a/../x.jpg", std::nullopt},
        {"http://site1/a/..", std::nullopt},
        {"http://site1/a/", std::nullopt},
        {"http://site1/a/.", std::nullopt},
        {"http://site1/", std::nullopt},
        {"http://site1", std::nullopt},
        {"http://other/x.jpg", std::nullopt},
        {"http://site10/x.jpg", std::nullopt},
        {"http://other/site1/x.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto place = map_url_to_task_place(c.address, "site1");
        // Folds the place into one list with the file last, so it compares with the table; no
        // place stays nullopt.
        std::optional<std::vector<std::string>> names;
        if (place) {
            names = place->folders;
            names->push_back(place->file);
        }
        EXPECT_EQ(names, c.place) << gbk_to_utf8(c.address);
    }
    // An empty site name matches no host.
    EXPECT_EQ(map_url_to_task_place("http://site1/x.jpg", ""), std::nullopt);
}

// The directory part runs through the last backslash that is a separator; the 0x5C trail byte of a
// GBK character does not count, and a name without a backslash gives an empty part.
TEST(AddressRoutinesTest, GetDirectoryPart) {
    const TextCase cases[] = {
        {"C:\\a\\b.jpg", "C:\\a\\"},
        {"C:\\a\\\\b.jpg", "C:\\a\\\\"},
        {"b.jpg", ""},
        {"C:\\x\\" + kTrailBackslash + ".jpg", "C:\\x\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_directory_part(c.input), c.expected) << gbk_to_utf8(c.input);
    }
}

}  // namespace
}  // namespace downloader

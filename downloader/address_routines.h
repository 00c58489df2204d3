#pragma once
// Text routines on web addresses for the crawl and the download. They work on
// plain GBK text: no address is decoded or normalised, only the scheme
// "http://" is known, and searches step over double-byte characters.
// Every routine here is pure and thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace downloader {

enum class LinkKind : int {
    other = 0,       // every other extension, "jpeg" and "png" included
    page = 1,        // "", "htm", "html", "asp", "php"
    picture = 2,     // "bmp", "jpg", "gif"
    flash = 3,       // "swf"
    archive = 4,     // "zip", "rar"
    executable = 5,  // "exe", "cmd", "bat"
};

// The host of an address, letter case and port as written: the first
// "http://" (any case, wherever it stands) is removed, and the host is what
// stands before the first "/" of the rest.
std::string get_url_host(std::string_view address);

// The base against which relative links of a page resolve; ends with "/".
std::string get_url_base(std::string_view address);

// The local file path of a picture address below the task folder: every
// "http://" is removed, the start host is replaced by the task folder where
// it stands as the whole host at the start of the address, and "/" becomes
// "\". An address of another host keeps its host and so maps outside the
// task folder; map_url_to_task_place refuses such addresses.
std::string map_url_to_local_path(std::string_view address, std::string_view start_host,
                                  std::string_view task_folder);

// Where a picture is stored below the task folder: the folders along its
// address path and its file name, as GBK names. This is the path that
// map_url_to_local_path gives, read as the file system reads a path: "/" and
// "\" (a single-byte one, not the trail byte of a character) separate names,
// a run of separators counts as one, and a "." name stands for the folder it
// is in. The names are split on the address itself, so a byte that is not
// part of a GBK character never swallows the separator after it.
struct TaskPlace {
    std::vector<std::string> folders;
    std::string file;
};

// nullopt when the address does not lie on the start host (it would map
// outside the task folder), when its path could leave the task folder (a
// ".." name), or when it names no file (nothing, or a folder: the path ends
// with a separator or ".").
std::optional<TaskPlace> map_url_to_task_place(std::string_view address,
                                               std::string_view start_host);

// The text after the first "." that follows the last "/" ("\" counts as "/"),
// query and fragment included; empty when there is none. Case unchanged.
std::string get_url_extension(std::string_view address);

LinkKind classify_link(std::string_view address);

}  // namespace downloader

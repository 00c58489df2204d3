#pragma once
// The checks of one update pass, between the downloads and the install:
// the list archive is unpacked and its signature checked before the list is
// read at all, and each file archive is unpacked and its file checked
// (exact size, SHA-256) before anything is installed. Free of windows; the
// update flow calls these on the window thread and hands in `between`,
// which lets the window's events run while large files are unpacked.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "updater/zip_extraction.h"

namespace updater {

// The signature beside up.dat inside up.dat.zip.
inline constexpr std::string_view kSignatureName = "up.dat.sig";

enum class PassProblem {
    none,
    unpack,  // the archive is missing, damaged, hostile or lacks an entry
    check,   // the signature, size or digest does not match
};

// Unpacks up.dat and up.dat.sig from `archive` into `work_folder` (system
// paths) and checks the signature of up.dat under `public_key_hex`; up.dat
// larger than `list_cap` is refused. On any problem neither file is left in
// the working folder, so nothing later can read an unchecked list. When the
// signature holds, `verified_list` receives the very bytes it holds for:
// what the pass reads and installs is these, never the file read again.
PassProblem unpack_server_list(std::string_view archive, std::string_view work_folder,
                               std::string_view public_key_hex, std::size_t list_cap,
                               std::string& verified_list,
                               const std::function<void()>& between = {});

// One file section of the server list, read value by value from its parsed
// copy.
struct ListedFile {
    std::string name;         // GBK
    std::string listed_path;  // "文件路径"
    std::string date;         // "文件日期"
    std::string size_text;    // "文件尺寸", unchanged
    std::int64_t size = 0;    // its number (no number: 0)
    std::string digest;       // "文件校验"
};
ListedFile read_listed_file(const platform::ProfileSnapshot& server_list, std::string_view name);

// "文件尺寸" as a number the way the usual decimal conversion reads it:
// blanks, then an optional sign and the digits that follow; no digits give
// 0. Clamped to the 64-bit range.
std::int64_t listed_size_number(std::string_view text);

// Unpacks the file `listed.name` from `archive` into `work_folder` and checks
// its size against "文件尺寸" and its SHA-256, taken while it is unpacked,
// against "文件校验" (a section without a well-formed digest fails the check). The unpacked file is
// described in `unpacked`; on a problem it is removed again.
PassProblem unpack_and_check_file(std::string_view archive, std::string_view work_folder,
                                  const ListedFile& listed, UnpackedFile& unpacked,
                                  const std::function<void()>& between = {});

}  // namespace updater

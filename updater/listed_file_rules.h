#pragma once
// What the updater accepts of a file listed by the service: its name, the
// place it is installed at, and the address of its archive. The list is
// signed, but the rules hold all the same: a listed file can never reach
// outside the program folder or into the updater's working folder.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace updater {

// A bare file name (GBK): not empty, no "\", "/", ":" or control byte, not
// "." or "..", not "up.dat" or "temp" (the server list and the archive
// folder share the working folder with the unpacked files), and with a
// UTF-8 form.
bool is_valid_listed_name(std::string_view name);

// Where a listed file goes: the real folder (native UTF-8, links resolved)
// and the file name in it (native UTF-8).
struct InstallPlace {
    std::string folder;
    std::string name;
    std::string path() const { return folder + "/" + name; }
};

// The program folder as a native path with every link resolved; empty when
// it cannot be resolved. The one root of every place the updater changes.
std::string resolved_program_folder();

// Whether `path` is `folder` itself or lies below it (both native paths
// with every link resolved).
bool is_inside_folder(const std::string& path, const std::string& folder);

// A text that two places share exactly when they name one file: the file's
// device and inode when it exists (links followed; so also a name that a
// case-blind file system takes for another), else its path.
std::string install_place_key(const InstallPlace& place);

// Checks a "文件路径" (GBK) and resolves it below the program folder. It must
// begin with one "\", hold no empty, "." or ".." part (nor "/", ":" or a
// control byte), end in a valid listed name, and its folder must lie inside
// the program folder (links resolved) and outside the working folder.
// Errc::refused for a path that breaks a rule; Errc::not_found when its
// folder does not exist (nothing is ever created for it).
platform::Result<InstallPlace> resolve_install_place(std::string_view listed_path);

// The address of a listed file's archive: `base` (ending in "/") followed by
// the name's UTF-8 bytes, percent-encoded except the unreserved characters,
// and ".zip".
std::string archive_address(std::string_view base, std::string_view name);

}  // namespace updater

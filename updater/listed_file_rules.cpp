/*
 * Checks the file paths the update service lists and turns them into install places below the
 * program folder. resolve_install_place splits a backslash path and checks each folder part, and
 * checks the final name with is_valid_listed_name. It then joins the parts onto the resolved
 * program folder and resolves links. Through is_inside_folder it requires the result to lie inside
 * the program folder but outside the working folder. install_place_key lets callers spot two
 * places that name one file, and archive_address builds the download address for a listed name.
 */
#include "updater/listed_file_rules.h"

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/hex_text.h"
#include "platform/text.h"
#include "updater/update_list.h"

namespace updater {
namespace {

using platform::Errc;
using platform::Status;

}  // namespace

std::string resolved_program_folder() {
    return platform::resolved_native_path(platform::native_path(platform::program_folder()));
}

// Prefix match with a '/' boundary: for folder "/opt/app", "/opt/app/bin" is inside but
// "/opt/apps" is not. Root is special-cased because folder+"/" would be "//".
bool is_inside_folder(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return true;
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool is_valid_listed_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name == "up.dat" || name == "temp")
        return false;
    for (unsigned char c : name) {
        if (c == '\\' || c == '/' || c == ':' || platform::is_control_byte(c))
            return false;
    }
    // A name whose bytes are no GBK text (a lone lead byte) has no file name.
    return platform::gbk_to_utf8_exact(name).has_value();
}

platform::Result<InstallPlace> resolve_install_place(std::string_view listed_path) {
    const auto refuse = [&](std::string_view why) {
        return Status(Errc::refused, "listed path \"" + platform::gbk_to_utf8(listed_path) +
                                         "\": " + std::string(why));
    };
    // Example: "\a\b.dll" passes here; "a.dll", "\" and "\\srv\x" are refused.
    if (listed_path.size() < 2 || listed_path[0] != '\\' || listed_path[1] == '\\')
        return refuse("it must begin with one \\");
    const auto parts = platform::split_text(listed_path.substr(1), "\\");
    // Only the folder parts are checked here. The last part goes through is_valid_listed_name,
    // which also refuses "\", up.dat, temp and bytes that are not GBK text.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == "..")
            return refuse("an empty, . or .. part");
        for (unsigned char c : part) {
            if (c == '/' || c == ':' || platform::is_control_byte(c))
                return refuse("a part holds /, : or a control byte");
        }
    }
    if (!is_valid_listed_name(parts.back()))
        return refuse("it does not end in a valid file name");

    const std::string program = resolved_program_folder();
    if (program.empty())
        return Status(Errc::not_found, "the program folder cannot be resolved");
    std::string folder_native = program;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        folder_native += "/" + platform::gbk_to_utf8(parts[i]);
    // Links are resolved only after joining, so a part that is a link is judged by the real folder
    // it leads to.
    const std::string folder = platform::resolved_native_path(folder_native);
    const auto facts = platform::file_facts(folder, platform::Links::followed);
    if (folder.empty() || !facts || !facts->directory)
        return Status(Errc::not_found, "no folder " + folder_native);
    if (!is_inside_folder(folder, program))
        return refuse("its folder lies outside the program folder");
    const std::string work =
        platform::resolved_native_path(platform::native_path(working_folder_path()));
    // If the working folder cannot be resolved, this check is skipped rather than the path
    // refused.
    if (!work.empty() && is_inside_folder(folder, work))
        return refuse("its folder lies inside the working folder");
    return InstallPlace{folder, platform::gbk_to_utf8(parts.back())};
}

std::string install_place_key(const InstallPlace& place) {
    const std::string path = place.path();
    // Device and inode make different spellings of one existing file, or a path through a link,
    // collide. A file that does not exist yet falls back to its path text.
    if (const auto facts = platform::file_facts(path, platform::Links::followed))
        return "file " + std::to_string(facts->device) + ":" + std::to_string(facts->inode);
    return "path " + path;
}

std::string archive_address(std::string_view base, std::string_view name) {
    std::string address(base);
    // Each UTF-8 byte outside the unreserved set becomes '%' plus two hex digits: a space gives
    // "%20", so "my file" yields base + "my%20file.zip".
    for (unsigned char c : platform::gbk_to_utf8(name)) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            address.push_back(static_cast<char>(c));
        } else {
            address.push_back('%');
            platform::append_hex_pair(address, c);
        }
    }
    return address + ".zip";
}

}  // namespace updater

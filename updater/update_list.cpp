/*
 * Builds and reads the update list up.dat. The paths below the program folder are derived here.
 * The installed list comes from a depth-first walk that hands each file to a routine, which writes
 * that file's section into a ProfileBuilder under the rules of record_installed_file. The server
 * list's file names are pulled from its raw bytes and checked against the profile layer's folding
 * of section names. Skipped entries and list faults go to stderr through shown_text, which makes
 * GBK names readable there.
 */
#include "updater/update_list.h"

#include <cstdio>
#include <unordered_map>

#include "platform/date_time.h"
#include "platform/event_pump.h"
#include "platform/log.h"
#include "platform/text.h"

namespace updater {
namespace {

using namespace platform::literals;

std::string in_program_folder(std::string_view relative) {
    return platform::program_folder() + "\\" + std::string(relative);
}

// True at the first piece found anywhere in the text; used to refuse names and folders that hold
// characters the list cannot carry.
bool holds_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) {
        if (platform::find_text(text, piece) != platform::npos)
            return true;
    }
    return false;
}

// One line on stderr.
void report_skipped(std::string_view folder, std::string_view name, const char* why) {
    platform::log_line("%s not listed: %s",
                       shown_text(std::string(folder) + std::string(name)).c_str(), why);
}

}  // namespace

std::string shown_text(std::string_view gbk) {
    std::string shown;
    const auto escape = [&shown](unsigned char c) {
        // Room for the backslash, the x, two hex digits and the terminating NUL.
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
    };
    // Steps one GBK character at a time. A two-byte character becomes UTF-8 when it converts
    // exactly; otherwise both of its bytes are escaped. A single byte stays only when it is
    // printable ASCII, so an LF byte, for example, yields \x0A.
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t length = platform::gbk_char_length(gbk, i);
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (length == 2) {
            if (const auto utf8 = platform::gbk_to_utf8_exact(gbk.substr(i, 2))) {
                shown += *utf8;
            } else {
                escape(c);
                escape(static_cast<unsigned char>(gbk[i + 1]));
            }
        } else if (c < 0x80 && !platform::is_control_byte(c)) {
            shown += static_cast<char>(c);
        } else {
            escape(c);
        }
        i += length;
    }
    return shown;
}

std::string installed_list_path() {
    return in_program_folder(kUpdateListName);
}

std::string working_folder_path() {
    return in_program_folder(kWorkingFolderName);
}

std::string temp_folder_path() {
    return working_folder_path() + "\\" + std::string(kTempFolderName);
}

std::string server_list_path() {
    return working_folder_path() + "\\" + std::string(kUpdateListName);
}

void ensure_installed_list() {
    const std::string path = installed_list_path();
    // An existing list is left as it is, whatever it holds; only a missing one is rebuilt.
    if (platform::file_exists(path))
        return;
    platform::ProfileBuilder list;
    // The walk takes its folder by reference and may rewrite it, so a local copy ending in a
    // backslash is passed.
    std::string folder = platform::program_folder() + "\\";
    find_files_recursively(folder, "*.*", forward_found_file(list), true);
    (void)list.set("版本"_gbk, "版本号"_gbk, "未知"_gbk);
    if (platform::Status written = platform::write_file(path, list.text()); !written.ok())
        platform::log_line("the installed list was not written: %s", written.message().c_str());
}

void find_files_recursively(std::string& folder, std::string_view patterns,
                            const FoundFileRoutine& routine, bool recurse) {
    if (!folder.ends_with('\\'))
        folder += '\\';
    // One listing serves every pattern and the sub-folders.
    auto entries = platform::find_files(folder, "*");
    // A folder that cannot be listed is passed over without a report.
    if (!entries)
        return;
    // Each pattern runs over the same listing in turn, so a file matching two patterns reaches the
    // routine twice; with "*.exe|*.*", for example, a.exe is reported twice.
    const std::vector<std::string> pattern_list =
        patterns.empty() ? std::vector<std::string>{"*.*"} : platform::split_text(patterns, "|");
    for (const std::string& pattern : pattern_list) {
        for (const platform::FileEntry& entry : *entries) {
            if (!entry.is_directory && platform::matches_name_pattern(pattern, entry.name))
                routine(folder, entry);
        }
    }
    if (!recurse)
        return;
    for (const platform::FileEntry& entry : *entries) {
        // Links are not followed, so a link back to an ancestor cannot make the walk repeat.
        if (!entry.is_directory || entry.is_link)
            continue;
        // A name with no exact GBK form, or one holding a backslash, could not be joined back into
        // a system path that names the same folder.
        if (!entry.name_exact || platform::find_text(entry.name, "\\") != platform::npos) {
            report_skipped(folder, entry.name, "the folder name cannot stand in a system path");
            continue;
        }
        // Pending window events run before each sub-folder, so the window thread keeps handling
        // them during a long scan.
        platform::let_pending_events_run();
        std::string sub = folder + entry.name;
        // Depth first: a sub-folder and everything below it are finished before its next sibling.
        find_files_recursively(sub, patterns, routine, recurse);
    }
}

// The routine holds the list by reference, so the builder must outlive the walk; the result of
// record_installed_file is dropped.
FoundFileRoutine forward_found_file(platform::ProfileBuilder& list) {
    return [&list](const std::string& folder, const platform::FileEntry& entry) {
        (void)record_installed_file(list, folder, entry);
    };
}

bool record_installed_file(platform::ProfileBuilder& list, std::string_view folder,
                           const platform::FileEntry& entry) {
    const std::string& name = entry.name;
    const std::string& program = platform::program_folder();
    // Only the part below the program folder counts: a program folder that
    // itself lies inside a folder named update.work is scanned as usual.
    const std::string_view relative =
        folder.starts_with(program) ? folder.substr(program.size()) : folder;
    // Built once, with a backslash on both sides, so a folder named update.work2 does not match.
    static const std::string working_folder_part = "\\" + std::string(kWorkingFolderName) + "\\";
    if (platform::find_text(relative, working_folder_part) != platform::npos ||
        name == kUpdateListName) {
        return false;
    }
    if (!entry.name_exact) {
        report_skipped(folder, name, "the name has no faithful GBK form");
        return false;
    }
    // A "[", "]" or "=" would change the profile syntax of the section or value, and a backslash
    // would make the bare name read as a path; the folder part only has to stay on one line.
    if (holds_any(name, {"\r", "\n", "[", "]", "=", "\\"}) || holds_any(relative, {"\r", "\n"})) {
        report_skipped(folder, name, "the name cannot stand in the list");
        return false;
    }
    (void)list.set(name, "文件名"_gbk, name);
    (void)list.set(name, "文件路径"_gbk, std::string(relative) + name);
    (void)list.set(name, "文件日期"_gbk,
                   platform::date_text(platform::local_from_utc(entry.last_write_utc)));
    return true;
}

namespace {
// The folded version name is computed once, and callers pass names they have already folded, so
// each name is folded only once.
bool is_version_section_folded(const std::string& folded) {
    static const std::string version = platform::folded_profile_name("版本"_gbk);
    return folded == version;
}
}  // namespace

bool is_version_section_name(std::string_view name) {
    return is_version_section_folded(platform::folded_profile_name(name));
}

bool check_listed_names(const std::vector<std::string>& names) {
    // Maps each folded name to its first original spelling, so a clash can report both; the
    // pointers point into names, which outlives the map.
    std::unordered_map<std::string, const std::string*> sections;
    for (const std::string& name : names) {
        if (!platform::gbk_to_utf8_exact(name)) {
            platform::log_line("the update list holds an entry whose name is no GBK text: %s",
                               shown_text(name).c_str());
            return false;
        }
        std::string folded = platform::folded_profile_name(name);
        if (is_version_section_folded(folded)) {
            platform::log_line("the update list holds a file named like its version section: %s",
                               shown_text(name).c_str());
            return false;
        }
        // "A.EXE" and " a.exe" fold alike, so the second one is not added and the check fails
        // there.
        const auto [first, added] = sections.emplace(std::move(folded), &name);
        if (!added) {
            platform::log_line(
                "the update list names %s and %s, which read as one section (letter case and "
                "blanks around a name do not count)",
                shown_text(*first->second).c_str(), shown_text(name).c_str());
            return false;
        }
    }
    return true;
}

std::vector<std::string> list_file_names(std::string_view server_list) {
    // Reading stops at the profile size cap; a failed read gives an empty vector, which looks the
    // same as a list with no files.
    auto bytes = platform::read_file(server_list, platform::kProfileFileCap);
    if (!bytes)
        return {};
    return list_file_names_in_text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::vector<std::string> list_file_names_in_text(std::string_view bytes) {
    const std::string& marker = "文件名="_gbk;
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A line ends at the next LF, NUL or 0x1A byte; the three-byte view keeps the NUL among
        // the stop bytes.
        const std::size_t stop = bytes.find_first_of(std::string_view("\n\0\x1A", 3), pos);
        std::string_view line =
            bytes.substr(pos, stop == std::string_view::npos ? stop : stop - pos);
        // Only an LF lets the scan go on, and only then is a trailing CR dropped; a NUL, a 0x1A or
        // the end of the bytes ends the scan with any CR kept. For "a\r\nb" the lines are "a" and
        // "b".
        const bool file_ends = stop == std::string_view::npos || bytes[stop] != '\n';
        if (!file_ends && line.ends_with('\r'))
            line.remove_suffix(1);
        if (platform::find_text(line, marker) != platform::npos)
            names.emplace_back(line.substr(marker.size()));
        if (file_ends)
            break;
        pos = stop + 1;
    }
    return names;
}

}  // namespace updater

#pragma once
// The update list up.dat: a profile (INI) file in GBK with the section
// "版本" (key "版本号") and one section per file, named by the bare file name,
// with "文件名", "文件路径" (relative to the program folder, starting with
// "\"), "文件日期" (date_text of the last-write time, local time) and, in the
// server's list, "文件尺寸". Values are read and written one by one with the
// profile layer's rules (platform/profile.h).
//
// Two lists take part in a check: the installed list, up.dat in the program
// folder, and the server list, up.dat in the working folder update.work
// below the program folder. (A file and a folder cannot share one name here,
// and the updater program itself is the file "update" in the program folder:
// so its working folder is "update.work", with "temp" inside for the
// downloaded archives.)
//
// Everything here runs on the calling thread, which for the updater is the
// window thread: the scan lets pending window events run before each
// sub-folder. The wait cursor over the scan is the caller's to show.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"

namespace updater {

inline constexpr std::string_view kUpdateListName = "up.dat";
inline constexpr std::string_view kWorkingFolderName = "update.work";
inline constexpr std::string_view kTempFolderName = "temp";

// A GBK text as a line on stderr shows it: its characters in UTF-8, and each
// control byte and each byte that is no GBK character as \xNN.
std::string shown_text(std::string_view gbk);

// System paths (GBK, "\" separators) in the current program folder.
std::string installed_list_path();  // <program folder>\up.dat
std::string working_folder_path();  // <program folder>\update.work
std::string temp_folder_path();     // <program folder>\update.work\temp
std::string server_list_path();     // <program folder>\update.work\up.dat

// Called by the walk for every file found: the folder (ending with "\") and
// the directory entry (name, last-write time; see platform::find_files).
using FoundFileRoutine =
    std::function<void(const std::string& folder, const platform::FileEntry& entry)>;

// Builds the installed list when the program folder holds no file up.dat:
// every file below the program folder, in scan order, then "版本号" = "未知".
// The list is built in memory and written once, as a whole, so a scan that
// is interrupted (the program ends meanwhile) leaves no list behind.
void ensure_installed_list();

// Walks `folder` (a "\" is appended when missing; the caller's text takes
// the new form): for each pattern of `patterns` (split at "|"; an empty text
// is "*.*") the files of the folder whose names match, hidden ones included,
// in the file system's order; then, with `recurse`, each sub-folder in turn,
// depth first. Links to folders are not entered; a folder whose name has no
// faithful GBK form, or holds "\", cannot be entered and is passed over with
// a line on stderr.
void find_files_recursively(std::string& folder, std::string_view patterns,
                            const FoundFileRoutine& routine, bool recurse);

// The routine the scan hands to the walk: records each file in `list`.
FoundFileRoutine forward_found_file(platform::ProfileBuilder& list);

// Writes the section of one file into `list`: "文件名", "文件路径" and
// "文件日期". Skipped (false): files below a folder named update.work (below
// the program folder, at any depth), a file named exactly "up.dat", and,
// with a line on stderr, a file whose name holds CR, LF, "[", "]", "=" or
// "\" or has no faithful GBK form, or whose folder holds CR or LF.
bool record_installed_file(platform::ProfileBuilder& list, std::string_view folder,
                           const platform::FileEntry& entry);

// True when `name` would reach the list's version section "版本" (names are
// looked up as the profile layer folds them, platform::folded_profile_name).
bool is_version_section_name(std::string_view name);

// The list check of the server list's file names (list_file_names): each is
// a GBK text, none reaches the version section, and no two reach one
// section, which would give both the first one's values. Each fault is
// named in a line on stderr; false when there is one.
bool check_listed_names(const std::vector<std::string>& names);

// The file names of the server list, in file order, one per line holding
// "文件名=" (the line without its first 7 bytes, the length of "文件名="), so
// a section that occurs twice yields its name twice. A missing or unreadable
// file, or one past the profile size cap, yields no names.
std::vector<std::string> list_file_names(std::string_view server_list);

// The same over the file's bytes. Lines end at LF (a CR before it is
// dropped); a NUL or 0x1A byte ends the line it is on and the file.
std::vector<std::string> list_file_names_in_text(std::string_view bytes);

}  // namespace updater

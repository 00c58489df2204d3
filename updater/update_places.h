#pragma once
// Where the updater keeps its files, as system paths (GBK, "\" separators)
// below the program folder. The working folder of a check is "update.work":
// the updater program itself is the file "update" in the same folder, and on
// Linux a file and a folder cannot share one name.

#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view kWorkFolderName = "update.work";

std::string work_folder();          // <program folder>\update.work
std::string archive_folder();       // <program folder>\update.work\temp
std::string installed_list_path();  // <program folder>\up.dat
std::string server_list_path();     // <program folder>\update.work\up.dat

}  // namespace updater

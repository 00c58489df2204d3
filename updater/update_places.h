#pragma once
// The updater's working folder below the program folder: "update.work" (the
// updater program itself is the file "update" in the same folder, and on
// Linux a file and a folder cannot share one name).

#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view kWorkFolderName = "update.work";

std::string work_folder();  // <program folder>\update.work (system path)

}  // namespace updater

#include "updater/update_places.h"

#include "platform/files.h"

namespace updater {

std::string work_folder() {
    return platform::program_folder() + "\\" + std::string(kWorkFolderName);
}

std::string archive_folder() {
    return work_folder() + "\\temp";
}

std::string installed_list_path() {
    return platform::program_folder() + "\\up.dat";
}

std::string server_list_path() {
    return work_folder() + "\\up.dat";
}

}  // namespace updater

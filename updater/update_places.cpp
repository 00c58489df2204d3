/*
 * Builds the working folder's path from the program folder and kWorkFolderName.
 */
#include "updater/update_places.h"

#include "platform/files.h"

namespace updater {

std::string work_folder() {
    return platform::program_folder() + "\\" + std::string(kWorkFolderName);
}

}  // namespace updater

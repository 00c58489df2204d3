#pragma once
// Opening folders, files and web addresses with the desktop's default
// handler (the setting shell_opener, "xdg-open"), always as one argv entry,
// never through a shell. Only existing local paths and http(s) addresses
// are opened; anything else is refused.

#include <string_view>

#include "platform/result.h"

namespace platform {

Status open_path_in_shell(std::string_view system_path);  // a folder or a file
Status open_address_in_browser(std::string_view address);  // http:// or https:// only

}  // namespace platform

#pragma once
// Screenshots of the window tests: PNG files in the build folder's
// screenshots/ folder (PICTRAWL_SCREENSHOT_DIR), for a person to look at.
// Window thread.

#include <string_view>

#include "platform/ui/picture.h"

namespace test_support {

// Writes `picture` as <screenshots>/<name>.png (name may hold "/" for a
// sub-folder); returns false (and adds a test failure) when it cannot.
bool save_screenshot(const platform::ui::Picture& picture, std::string_view name);

}  // namespace test_support

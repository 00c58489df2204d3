#pragma once
// The programs' icon: a picture with a download arrow on it, drawn by the
// layer at the sizes that docks, task switchers and window lists ask for.
// Every top-level window the layer opens (windows, dialogs, message boxes)
// carries it, in both programs.

#include <vector>

#include "platform/ui/picture.h"

namespace platform::ui {

// Side lengths of the drawn icons, smallest first.
inline constexpr int program_icon_sizes[] = {16, 24, 32, 48, 64};

// The icon at each of those sizes, with its alpha. Window thread (drawing
// needs the toolkit).
std::vector<Picture> program_icon_pictures();

}  // namespace platform::ui

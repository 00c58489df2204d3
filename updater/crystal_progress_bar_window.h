#pragma once
// The progress bar on the toolkit's canvas control: the window side of
// CrystalBarCanvas. Window thread only.

#include <memory>
#include <string_view>

#include "platform/ui/window.h"
#include "updater/crystal_progress_bar.h"

namespace platform::ui {
class CanvasControl;
}

namespace updater {

// A handle on `canvas` for the bar; nullptr for no canvas. The handle does
// not own the control: once its window has destroyed it, the handle does
// nothing and reads every size as 0.
std::shared_ptr<CrystalBarCanvas> crystal_bar_canvas(platform::ui::CanvasControl* canvas);

// Attaches `bar` to the canvas named `canvas_name` (GBK) of `window` and
// returns true; false, with the bar left as it was, when the window has no
// canvas of that name.
bool crystal_bar_attach_to_canvas(CrystalProgressBar& bar, const platform::ui::Window& window,
                                  std::string_view canvas_name);

}  // namespace updater

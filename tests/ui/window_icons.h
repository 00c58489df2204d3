#pragma once
// The icons (_NET_WM_ICON) of the top-level windows a program shows, read
// back from the X server through a connection of the test's own, as a dock
// or a window list reads them.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/ui/picture.h"

namespace test_support {

struct WindowIcons {
    std::string title;                         // _NET_WM_NAME, UTF-8
    std::vector<platform::ui::Picture> icons;  // as the window lists them, with alpha
};

// Every viewable top-level window of the process `pid` on the display named
// `display` (empty: the test's own). For this process call it on the window
// thread: the toolkit's requests reach the server first.
std::vector<WindowIcons> read_window_icons(pid_t pid, const std::string& display = {});

// Whether `shown` is `drawn` as far as the toolkit's conversions keep it
// (premultiplied alpha rounds the colours of faint pixels).
bool same_icon(const platform::ui::Picture& shown, const platform::ui::Picture& drawn);

}  // namespace test_support

#pragma once
// The modal window that takes the input now (a dialog or a message box, as
// the toolkit's grab shows it), and keys as the keyboard gives them to it:
// put into this program's queue of display events, so that the toolkit takes
// them as it takes keys from the X server (the accessibility bridge's key
// listeners see them first, then the window). Nothing goes through the X
// server: windows of other tests on the same display never get them.
// Window thread.

#include <string>

namespace test_support {

// Its title (UTF-8); empty when no modal window is open.
std::string modal_window_title();

enum class Key { tab, escape };

// The key pressed and released in it; false when no modal window is open.
bool press_key(Key key);

}  // namespace test_support

#pragma once
// Input as a user gives it, sent through the toolkit's own events, so that a
// test (or a demonstration) drives controls along the same paths as a mouse
// and keyboard would. Window thread (marshalled from elsewhere). Each call
// returns false when the control cannot take the input (disabled, hidden,
// gone, or of a kind that has no such input).
//
// What the input starts (a click's handler, the message that refuses a typed
// character) runs after the input's event, as for a user's input (layout.h);
// these calls return once it has run, dispatching events until then.

#include <string_view>

#include "platform/ui/control.h"
#include "platform/ui/edit_box.h"
#include "platform/ui/picture_button.h"
#include "platform/ui/tool_bar.h"

namespace platform::ui {

class Window;

// A mouse click: push buttons, picture buttons (enter, press, release),
// check boxes (toggles), hyperlinks.
bool simulate_click(const Control& control);
// Pointer moved onto (true) or off (false) a picture button.
bool simulate_hover(const PictureButton& button, bool inside);
// Mouse button pressed (true) or released (false) on a picture button.
bool simulate_press(const PictureButton& button, bool down);
// Text typed at the caret of an edit box, given in UTF-8 because a user can
// type characters that GBK cannot hold.
bool simulate_typing(const EditBox& box, std::string_view utf8_text);
// A click on a toolbar button.
bool simulate_tool_click(const ToolBar& bar, std::string_view caption);
// The pointer moved onto (true) or off (false) an enabled toolbar button:
// the button shows (or drops) its hover frame.
bool simulate_tool_hover(const ToolBar& bar, std::string_view caption, bool inside);

}  // namespace platform::ui

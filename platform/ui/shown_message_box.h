#pragma once
// The message box that is open now, as a person sees it: for tests and
// screenshots. Window thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/picture.h"
#include "platform/ui/types.h"

namespace platform::ui {

struct ShownMessageBox {
    MessageRecord record;                    // text and title in GBK, icon, buttons
    std::vector<std::string> button_labels;  // GBK, left to right
    Picture picture;                         // what the box shows inside its frame
    Rect icon_area;                          // the icon's place in `picture`; empty without one
};

// The innermost open box (shown by show_message_box without a responder);
// nullopt when none is open.
std::optional<ShownMessageBox> shown_message_box();

// Presses the button of the innermost open box that gives `answer`; false
// when no box is open or it has no such button.
bool press_message_box_button(MessageAnswer answer);

// An icon as the boxes draw it, laid over `ground`; empty for none.
Picture message_icon_picture(MessageIcon icon, Colour ground);

}  // namespace platform::ui

#pragma once
// Message boxes with the layer's own UTF-8 texts (private): a message that
// names a character GBK cannot hold. Window thread.

#include <string>

#include "platform/ui/message_box.h"

namespace platform::ui::detail {

// An empty title shows the program's caption.
MessageAnswer show_message_box_utf8(const std::string& text, const std::string& title,
                                    MessageIcon icon, MessageButtons buttons);

}  // namespace platform::ui::detail

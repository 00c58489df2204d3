#pragma once
// An edit box. Its text is GBK; a multi-line box reads its lines with
// "\r\n". A character a user types or pastes that GBK cannot hold is
// refused: the box gets back its previous text and a message box names the
// character.

#include "platform/ui/control.h"

namespace platform::ui {

class EditBox : public Control {
  public:
    EditBox() = default;

    // Puts the keyboard focus into the box, the caret after the text.
    void set_focus() const;
    // True when the box is its window's focus.
    bool has_focus() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

#pragma once
// A button drawn from pictures: normal, hot (pointer over it), pressed (held
// down with the pointer on it) and disabled. The pictures may be swapped at
// any time; the button shows the one of its current state.

#include "platform/ui/control.h"

namespace platform::ui {

class PictureButton : public Control {
  public:
    PictureButton() = default;

    void set_pictures(const ButtonPictures& pictures) const;
    // Replaces the picture of one state and keeps the others.
    void set_picture(ButtonState state, const Picture& picture) const;
    Picture picture(ButtonState state) const;
    // The state the button shows now.
    ButtonState shown_state() const;
    // What it shows now: the picture of its state, or the normal one.
    Picture render() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

#pragma once
// A toolbar of buttons with a caption and a picture beside it, without tool
// tips. Buttons are named by their captions (GBK); a click runs the window's
// toolbar handler with the caption.

#include "platform/ui/control.h"

namespace platform::ui {

class ToolBar : public Control {
  public:
    ToolBar() = default;

    // Buttons only, separators not counted.
    int button_count() const;
    std::string button_caption(int index) const;
    // An unknown caption is ignored (and reads as disabled).
    void set_button_enabled(std::string_view caption, bool enabled) const;
    bool button_enabled(std::string_view caption) const;
    // The picture a button shows (cut from the strip); empty without one.
    Picture button_picture(std::string_view caption) const;
    // Where a button lies in the bar (its frame when it shows one; the
    // frame's shadow may reach a few pixels past it). Empty for an unknown
    // caption or a bar not shown.
    Rect button_bounds(std::string_view caption) const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

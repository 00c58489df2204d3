#pragma once
// A status bar along the bottom edge of its window, in parts of given
// widths counted from 0.

#include "platform/ui/control.h"

namespace platform::ui {

class StatusBar : public Control {
  public:
    StatusBar() = default;

    int part_count() const;
    int part_width(int part) const;
    // A part outside the bar is ignored.
    void set_part_text(int part, std::string_view text) const;
    std::string part_text(int part) const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

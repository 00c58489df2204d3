#pragma once
// A group box: an etched frame with an optional caption, holding child
// controls placed relative to it. When 2 pixels thin or less in either
// direction it draws a rule: an etched line along its length.

#include "platform/ui/control.h"

namespace platform::ui {

class GroupBox : public Control {
  public:
    GroupBox() = default;

    // True when it draws as a rule.
    bool is_rule() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

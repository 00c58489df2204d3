#pragma once
// A check box with a caption; clicks run the window's handler for it.

#include "platform/ui/control.h"

namespace platform::ui {

class CheckBox : public Control {
  public:
    CheckBox() = default;

    void set_checked(bool checked) const;
    bool checked() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

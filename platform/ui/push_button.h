#pragma once
// A push button with a caption; clicks run the window's handler for it.

#include "platform/ui/control.h"

namespace platform::ui {

class PushButton : public Control {
  public:
    PushButton() = default;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

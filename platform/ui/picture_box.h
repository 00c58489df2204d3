#pragma once
// A picture box: shows its picture at its top-left corner, unscaled, on the
// ground colour. It may hold child controls, which it clips to its area.

#include "platform/ui/control.h"

namespace platform::ui {

class PictureBox : public Control {
  public:
    PictureBox() = default;

    void set_picture(const Picture& picture) const;
    Picture picture() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

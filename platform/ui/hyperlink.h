#pragma once
// A hyperlink label: an underlined text with an address. A click runs the
// window's handler for it; the layer itself opens nothing.

#include "platform/ui/control.h"

namespace platform::ui {

class Hyperlink : public Control {
  public:
    Hyperlink() = default;

    void set_url(std::string_view url) const;
    std::string url() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

#pragma once
// A label: text on the ground of its parent, or on a back colour of its own;
// one line (cut at the right edge) or wrapped over several; left-aligned or
// centred. "\r\n" starts a new line.

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

class Label : public Control {
  public:
    Label() = default;

    void set_text_colour(Colour colour) const;
    void set_back_colour(Colour colour) const;
    void set_centred(bool centred) const;
    bool centred() const;
    void set_wrap(bool wrap) const;
    bool wraps() const;
    // The lines the label shows now (GBK), after wrapping.
    std::vector<std::string> shown_lines() const;
    // What the label shows, drawn into a picture of its size.
    Picture render() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui

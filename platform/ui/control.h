#pragma once
// Handles of controls. A handle names one control of an open window; it is
// cheap to copy and may be held by any thread: every operation runs on the
// window thread (marshalled when called elsewhere). Once the window has
// closed, operations do nothing and reads give empty values.
//
// Positions are relative to the parent's client area; texts are GBK.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/layout.h"
#include "platform/ui/types.h"

class wxWindow;

namespace platform::ui {

namespace detail {
struct ControlRef;
}

class Control {
  public:
    Control() = default;  // names no control

    // True while the control exists.
    bool valid() const;
    std::string name() const;
    ControlKind kind() const;

    void set_visible(bool visible) const;
    void show() const { set_visible(true); }
    void hide() const { set_visible(false); }
    // The control's own visibility flag, whether or not its window is shown.
    bool visible() const;

    void set_enabled(bool enabled) const;
    bool enabled() const;

    void move(int x, int y) const;
    void set_top(int y) const;
    void set_left(int x) const;
    void resize(int width, int height) const;
    void set_bounds(const Rect& bounds) const;
    Rect bounds() const;

    // The text or caption: labels, buttons, check boxes, hyperlinks, group
    // boxes, edit boxes. A picture button's caption is the name it goes by
    // (its pictures show it; a screen reader reads it). Other kinds ignore
    // it and read as empty.
    void set_text(std::string_view text) const;
    std::string text() const;

    // The toolkit's window of the control, for window files that work with
    // the toolkit directly (canvases, skins). Window thread only.
    wxWindow* wx_window() const;

  protected:
    explicit Control(std::shared_ptr<detail::ControlRef> ref) : ref_(std::move(ref)) {}
    std::shared_ptr<detail::ControlRef> ref_;

    friend class Window;
};

}  // namespace platform::ui

#pragma once
// What a control handle refers to (private). Touched on the window thread
// only; destroying it touches nothing of the toolkit, so the last handle may
// go away on any thread.

#include <memory>
#include <string>

#include <wx/window.h>

#include "platform/ui/layout.h"

namespace platform::ui::detail {

struct WindowCore;

struct ControlRef {
    ControlKind kind = ControlKind::label;
    std::string name;
    wxWindow* widget = nullptr;  // valid while `alive`
    bool alive = false;
    std::string text;  // the text last set, for kinds that show it unchanged
    std::weak_ptr<WindowCore> window;

    template <class W>
    W* as() const {
        return alive ? dynamic_cast<W*>(widget) : nullptr;
    }
};

}  // namespace platform::ui::detail

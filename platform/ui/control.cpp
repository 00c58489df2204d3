/*
 * Implements the control handle. Each operation runs inside call_on_window_thread and first looks
 * up the widget through live_widget, which gives null once the reference's alive flag is cleared.
 * After that, setters do nothing and reads give false, zero or empty. Text operations dispatch on
 * the control's kind: labels and edit boxes keep their text in the widget, while the other
 * text-bearing kinds also keep the GBK text in the reference. name(), kind() and wx_window() read
 * the reference without marshalling.
 */
#include "platform/ui/control.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>

#include "platform/ui/accessible.h"
#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

using detail::ControlRef;

namespace {
wxWindow* live_widget(const std::shared_ptr<ControlRef>& ref) {
    return ref && ref->alive ? ref->widget : nullptr;
}

void place(wxWindow* widget, int x, int y, int width, int height) {
    // Negative sizes become 0. wxSIZE_ALLOW_MINUS_ONE makes a position of −1 a real coordinate
    // instead of meaning "keep the current value".
    widget->SetSize(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height, wxSIZE_ALLOW_MINUS_ONE);
}
}  // namespace

bool Control::valid() const {
    return call_on_window_thread([this] { return live_widget(ref_) != nullptr; });
}

std::string Control::name() const {
    // Read without going to the window thread, so it still answers after the window has closed; an
    // empty handle gives an empty name.
    return ref_ ? ref_->name : std::string();
}

ControlKind Control::kind() const {
    // An empty handle reports label.
    return ref_ ? ref_->kind : ControlKind::label;
}

void Control::set_visible(bool visible) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            w->Show(visible);
        }
    });
}

bool Control::visible() const {
    return call_on_window_thread([&] {
        wxWindow* w = live_widget(ref_);
        return w != nullptr && w->IsShown();
    });
}

void Control::set_enabled(bool enabled) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            w->Enable(enabled);
        }
    });
}

bool Control::enabled() const {
    return call_on_window_thread([&] {
        wxWindow* w = live_widget(ref_);
        // IsThisEnabled reads the control's own flag, so a control inside a disabled parent can
        // still report true.
        return w != nullptr && w->IsThisEnabled();
    });
}

void Control::move(int x, int y) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            // Keeps the current size. set_top, set_left and resize likewise keep whichever
            // position and size values they are not given.
            const wxSize size = w->GetSize();
            place(w, x, y, size.GetWidth(), size.GetHeight());
        }
    });
}

void Control::set_top(int y) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            const wxRect r = w->GetRect();
            place(w, r.x, y, r.width, r.height);
        }
    });
}

void Control::set_left(int x) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            const wxRect r = w->GetRect();
            place(w, x, r.y, r.width, r.height);
        }
    });
}

void Control::resize(int width, int height) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            const wxRect r = w->GetRect();
            place(w, r.x, r.y, width, height);
        }
    });
}

void Control::set_bounds(const Rect& bounds) const {
    call_on_window_thread([&] {
        if (wxWindow* w = live_widget(ref_)) {
            place(w, bounds.x, bounds.y, bounds.width, bounds.height);
        }
    });
}

Rect Control::bounds() const {
    return call_on_window_thread([&] {
        wxWindow* w = live_widget(ref_);
        if (!w) {
            return Rect{};
        }
        const wxRect r = w->GetRect();
        return Rect{r.x, r.y, r.width, r.height};
    });
}

void Control::set_text(std::string_view text) const {
    call_on_window_thread([&] {
        wxWindow* w = live_widget(ref_);
        if (!w) {
            return;
        }
        // The static_casts rely on ref_->kind matching the widget's actual class.
        switch (ref_->kind) {
            case ControlKind::label:
                static_cast<detail::LabelWidget*>(w)->set_text(std::string(text));
                break;
            case ControlKind::edit_box:
                static_cast<detail::EditWidget*>(w)->set_text_gbk(text);
                break;
            case ControlKind::push_button:
            case ControlKind::check_box:
            case ControlKind::hyperlink:
                // The GBK text is kept in the reference, and text() returns this copy rather than
                // converting the label back.
                ref_->text = std::string(text);
                w->SetLabel(detail::to_wx(text));
                w->Refresh();
                break;
            case ControlKind::group_box:
                ref_->text = std::string(text);
                static_cast<detail::GroupBoxWidget*>(w)->set_caption(detail::to_wx(text));
                break;
            case ControlKind::picture_button:
                // The pictures show the caption; this is the name it goes by.
                ref_->text = std::string(text);
                // Only the stored text and the accessible name change; the pictures are not
                // redrawn.
                detail::set_accessible_name(w, detail::to_wx(text));
                break;
            default:
                break;
        }
    });
}

std::string Control::text() const {
    return call_on_window_thread([&] {
        wxWindow* w = live_widget(ref_);
        if (!w) {
            return std::string();
        }
        switch (ref_->kind) {
            case ControlKind::label:
                return static_cast<detail::LabelWidget*>(w)->text();
            case ControlKind::edit_box: {
                auto* edit = static_cast<detail::EditWidget*>(w);
                return edit->multiline() ? detail::from_wx_crlf(edit->GetValue())
                                         : detail::from_wx(edit->GetValue());
            }
            case ControlKind::push_button:
            case ControlKind::check_box:
            case ControlKind::hyperlink:
            case ControlKind::group_box:
            case ControlKind::picture_button:
                return ref_->text;
            default:
                return std::string();
        }
    });
}

wxWindow* Control::wx_window() const {
    // Unlike the other operations this is not marshalled; a closed or empty handle gives null.
    return live_widget(ref_);
}

}  // namespace platform::ui

#include "platform/ui/user_input.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gdicmn.h>
#include <wx/hyperlink.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace {

// The widget when it can take input now: alive, enabled, shown with its
// window.
wxWindow* input_widget(const Control& control) {
    wxWindow* w = control.wx_window();
    if (!w || !w->IsEnabled() || !w->IsShownOnScreen()) {
        return nullptr;
    }
    return w;
}

void send_mouse(wxWindow* w, wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(w);
    const wxSize size = w->GetClientSize();
    event.SetPosition(wxPoint(size.GetWidth() / 2, size.GetHeight() / 2));
    event.m_leftDown = type == wxEVT_LEFT_DOWN;
    w->ProcessWindowEvent(event);
}

}  // namespace

bool simulate_click(const Control& control) {
    return call_on_window_thread([&] {
        wxWindow* w = input_widget(control);
        if (!w) {
            return false;
        }
        switch (control.kind()) {
            case ControlKind::push_button: {
                wxCommandEvent click(wxEVT_BUTTON, w->GetId());
                click.SetEventObject(w);
                w->ProcessWindowEvent(click);
                return true;
            }
            case ControlKind::picture_button:
                send_mouse(w, wxEVT_ENTER_WINDOW);
                send_mouse(w, wxEVT_LEFT_DOWN);
                send_mouse(w, wxEVT_LEFT_UP);
                return true;
            case ControlKind::check_box: {
                auto* box = static_cast<wxCheckBox*>(w);
                box->SetValue(!box->GetValue());
                wxCommandEvent click(wxEVT_CHECKBOX, w->GetId());
                click.SetEventObject(w);
                click.SetInt(box->GetValue() ? 1 : 0);
                w->ProcessWindowEvent(click);
                return true;
            }
            case ControlKind::hyperlink: {
                auto* link = static_cast<wxGenericHyperlinkCtrl*>(w);
                wxHyperlinkEvent click(w, w->GetId(), link->GetURL());
                w->ProcessWindowEvent(click);
                return true;
            }
            default:
                return false;
        }
    });
}

bool simulate_hover(const PictureButton& button, bool inside) {
    return call_on_window_thread([&] {
        wxWindow* w = input_widget(button);
        if (!w || button.kind() != ControlKind::picture_button) {
            return false;
        }
        send_mouse(w, inside ? wxEVT_ENTER_WINDOW : wxEVT_LEAVE_WINDOW);
        return true;
    });
}

bool simulate_press(const PictureButton& button, bool down) {
    return call_on_window_thread([&] {
        wxWindow* w = input_widget(button);
        if (!w || button.kind() != ControlKind::picture_button) {
            return false;
        }
        send_mouse(w, down ? wxEVT_LEFT_DOWN : wxEVT_LEFT_UP);
        return true;
    });
}

bool simulate_typing(const EditBox& box, std::string_view utf8_text) {
    return call_on_window_thread([&] {
        auto* w = dynamic_cast<wxTextCtrl*>(input_widget(box));
        if (!w || !w->IsEditable()) {
            return false;
        }
        // Inserted at the caret through the toolkit's own editing, which
        // reports the change as typing does.
        w->WriteText(wxString::FromUTF8(utf8_text.data(), utf8_text.size()));
        return true;
    });
}

bool simulate_tool_click(const ToolBar& bar, std::string_view caption) {
    return call_on_window_thread([&] {
        auto* w = dynamic_cast<detail::ToolBarWidget*>(input_widget(bar));
        const int id = w ? w->tool_id(caption) : -1;
        if (id < 0 || !w->GetToolEnabled(id)) {
            return false;
        }
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(w);
        w->ProcessWindowEvent(click);
        return true;
    });
}

bool simulate_tool_hover(const ToolBar& bar, std::string_view caption, bool inside) {
    return call_on_window_thread([&] {
        auto* w = dynamic_cast<detail::ToolBarWidget*>(input_widget(bar));
        const int id = w ? w->tool_id(caption) : -1;
        GtkWidget* button = id >= 0 && w->GetToolEnabled(id) ? w->button_widget(id) : nullptr;
        if (button == nullptr || gtk_widget_get_window(button) == nullptr) {
            return false;
        }
        // The real pointer moves (GTK draws a button's hover frame from its
        // own pointer tracking alone): onto the middle of the button, or
        // off the window to a corner of the screen.
        int x = 0;
        int y = 0;
        if (inside) {
            GtkAllocation area;
            gtk_widget_get_allocation(button, &area);
            gdk_window_get_root_coords(gtk_widget_get_window(button), area.x + area.width / 2,
                                       area.y + area.height / 2, &x, &y);
        } else {
            const wxRect screen = wxGetClientDisplayRect();
            x = screen.GetRight();
            y = screen.GetBottom();
        }
        wxUIActionSimulator pointer;
        if (!pointer.MouseMove(x, y)) {
            return false;
        }
        return run_events_until([button, inside] {
            const bool hovered =
                (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0;
            return hovered == inside;
        });
    });
}

}  // namespace platform::ui

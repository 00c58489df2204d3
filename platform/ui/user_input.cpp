/*
 * Drives controls by building toolkit events and handing them to the widget as a user's input
 * would, with each call marshalled to the window thread by call_on_window_thread. Every entry
 * point first gets the widget through input_widget, so a disabled, hidden or destroyed control
 * yields false before any event is sent. Calls that can start a handler then run
 * detail::run_queued_activations, so the handler has run by the time they return. Toolbar hover
 * goes below the toolkit to GTK: it sends a synthetic crossing event to the button and pins the
 * button's prelight state with hold_hover.
 */
#include "platform/ui/user_input.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>

#include <gtk/gtk.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/event_dispatch.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace {

// The widget when it can take input now: alive, enabled, shown with its
// window.
wxWindow* input_widget(const Control& control) {
    wxWindow* w = control.wx_window();
    // IsShownOnScreen is false when the control or any ancestor, including its top-level window,
    // is hidden, so a control in a hidden window takes no input.
    if (!w || !w->IsEnabled() || !w->IsShownOnScreen()) {
        return nullptr;
    }
    return w;
}

void send_mouse(wxWindow* w, wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(w);
    const wxSize size = w->GetClientSize();
    // Events land at the centre of the client area: a 40x20 client gets (20, 10).
    event.SetPosition(wxPoint(size.GetWidth() / 2, size.GetHeight() / 2));
    // m_leftDown carries the button state during the event, so it is set only for the press, not
    // for enter, leave or release.
    event.m_leftDown = type == wxEVT_LEFT_DOWN;
    w->ProcessWindowEvent(event);
}

// GTK takes a button's hover state from where the real pointer is: when
// windows move it may find the pointer elsewhere and drop a simulated hover.
// A held button gets it back at once, until the simulated pointer leaves.
void hold_hover(GtkWidget* button, bool held) {
    static constexpr const char* held_key = "pictrawl-hover-held";
    static constexpr const char* watched_key = "pictrawl-hover-watched";
    // The signal handler is connected once per button, and watched_key marks that it is, so
    // repeated hovers do not stack handlers.
    if (g_object_get_data(G_OBJECT(button), watched_key) == nullptr) {
        g_signal_connect(
            button, "state-flags-changed",
            G_CALLBACK(+[](GtkWidget* widget, GtkStateFlags, gpointer) {
                // While the held mark is set, any state change that clears PRELIGHT sets it again.
                // FALSE adds the flag without clearing the others.
                if (g_object_get_data(G_OBJECT(widget), held_key) != nullptr &&
                    (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) == 0) {
                    gtk_widget_set_state_flags(widget, GTK_STATE_FLAG_PRELIGHT, FALSE);
                }
            }),
            nullptr);
        g_object_set_data(G_OBJECT(button), watched_key, button);
    }
    // The held mark is the button pointer itself or null; the handler only tests it against null.
    g_object_set_data(G_OBJECT(button), held_key, held ? button : nullptr);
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
                break;
            }
            case ControlKind::picture_button:
                // This is the whole sequence a real click brings: the widget enters first, so the
                // press and release arrive with the pointer inside.
                send_mouse(w, wxEVT_ENTER_WINDOW);
                send_mouse(w, wxEVT_LEFT_DOWN);
                send_mouse(w, wxEVT_LEFT_UP);
                break;
            case ControlKind::check_box: {
                auto* box = static_cast<wxCheckBox*>(w);
                // The value is toggled before the event, so the handler reads the new value, which
                // the event also carries as its int.
                box->SetValue(!box->GetValue());
                wxCommandEvent click(wxEVT_CHECKBOX, w->GetId());
                click.SetEventObject(w);
                click.SetInt(box->GetValue() ? 1 : 0);
                w->ProcessWindowEvent(click);
                break;
            }
            case ControlKind::hyperlink: {
                auto* link = static_cast<wxGenericHyperlinkCtrl*>(w);
                wxHyperlinkEvent click(w, w->GetId(), link->GetURL());
                w->ProcessWindowEvent(click);
                break;
            }
            default:
                // Labels, edit boxes, list boxes and the remaining kinds have no click here.
                return false;
        }
        // Handlers that the event queued run now, so their effects are visible when the call
        // returns.
        detail::run_queued_activations();
        return true;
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
        detail::run_queued_activations();
        return true;
    });
}

bool simulate_typing(const EditBox& box, std::string_view utf8_text) {
    return call_on_window_thread([&] {
        // dynamic_cast gives null both for a null widget and for a control that is not a
        // wxTextCtrl, so both end in the false return.
        auto* w = dynamic_cast<wxTextCtrl*>(input_widget(box));
        if (!w || !w->IsEditable()) {
            return false;
        }
        // Inserted at the caret through the toolkit's own editing, which
        // reports the change as typing does.
        w->WriteText(wxString::FromUTF8(utf8_text.data(), utf8_text.size()));
        detail::run_queued_activations();
        return true;
    });
}

bool simulate_tool_click(const ToolBar& bar, std::string_view caption) {
    return call_on_window_thread([&] {
        auto* w = dynamic_cast<detail::ToolBarWidget*>(input_widget(bar));
        // An unknown caption, or a widget that is not a ToolBarWidget, gives -1. The short-circuit
        // keeps a null w from being used.
        const int id = w ? w->tool_id(caption) : -1;
        if (id < 0 || !w->GetToolEnabled(id)) {
            return false;
        }
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(w);
        w->ProcessWindowEvent(click);
        detail::run_queued_activations();
        return true;
    });
}

bool simulate_tool_hover(const ToolBar& bar, std::string_view caption, bool inside) {
    return call_on_window_thread([&] {
        auto* w = dynamic_cast<detail::ToolBarWidget*>(input_widget(bar));
        const int id = w ? w->tool_id(caption) : -1;
        // Only enabled tools get a hover. The event goes to the button's own event GdkWindow,
        // which gtk_button_get_event_window returns.
        GtkWidget* button = id >= 0 && w->GetToolEnabled(id) ? w->button_widget(id) : nullptr;
        GdkWindow* target = button != nullptr && GTK_IS_BUTTON(button)
                                ? gtk_button_get_event_window(GTK_BUTTON(button))
                                : nullptr;
        if (target == nullptr) {
            return false;
        }
        hold_hover(button, inside);
        // The crossing the pointer would bring, without moving the pointer.
        GdkEvent* crossing = gdk_event_new(inside ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
        // The event holds its own reference on the window, which gdk_event_free releases together
        // with the event.
        crossing->crossing.window = GDK_WINDOW(g_object_ref(target));
        // send_event marks the crossing as synthetic, and x and y put it at the centre of the
        // button's allocation.
        crossing->crossing.send_event = TRUE;
        crossing->crossing.time = GDK_CURRENT_TIME;
        crossing->crossing.x = gtk_widget_get_allocated_width(button) / 2.0;
        crossing->crossing.y = gtk_widget_get_allocated_height(button) / 2.0;
        crossing->crossing.mode = GDK_CROSSING_NORMAL;
        crossing->crossing.detail = GDK_NOTIFY_NONLINEAR;
        if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(button))) {
            // The pointer of the display's default seat becomes the event's device, as a real
            // crossing carries one.
            gdk_event_set_device(crossing, gdk_seat_get_pointer(seat));
        }
        gtk_widget_event(button, crossing);
        gdk_event_free(crossing);
        // Success means the button's hover state now matches the request. With inside false, it is
        // true only once PRELIGHT is gone, which needs hold_hover to have cleared the held mark
        // first.
        const bool hovered = (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0;
        return hovered == inside;
    });
}

}  // namespace platform::ui

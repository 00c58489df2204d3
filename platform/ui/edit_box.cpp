#include "platform/ui/edit_box.h"

#include <gtk/gtk.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/event_dispatch.h"
#include "platform/ui/message_box_internal.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {
long edit_style(const ControlLayout& layout) {
    return layout.state.multiline ? wxTE_MULTILINE | wxTE_WORDWRAP : 0L;
}

wxString refusal_message(wxUniChar c) {
    return wxString::Format(
        wxString::FromUTF8("不能输入字符“%s”（U+%04X）：本程序的文字使用 GBK 编码，"
                           "无法保存这个字符。这次输入已撤销。"),
        wxString(c), static_cast<unsigned>(c.GetValue()));
}
}  // namespace

EditWidget::EditWidget(wxWindow* parent, const ControlLayout& layout)
    : wxTextCtrl(parent, wxID_ANY, to_wx(layout.text), wxPoint(0, 0),
                 wxSize(layout.width, layout.height), edit_style(layout)),
      accepted_(to_wx(layout.text)),
      multiline_(layout.state.multiline) {
    Bind(wxEVT_TEXT, &EditWidget::on_text, this);
}

void EditWidget::set_text_gbk(std::string_view gbk) {
    accepted_ = to_wx(gbk);
    ChangeValue(accepted_);
}

// Every change of the text, typed or pasted, passes here. A text that GBK
// cannot hold is put back to the last accepted one, the caret where the
// change began, and the user is told which character was refused.
void EditWidget::on_text(wxCommandEvent& event) {
    const wxString now = GetValue();
    const std::optional<wxUniChar> refused = first_char_outside_gbk(now);
    if (!refused) {
        accepted_ = now;
        event.Skip();
        return;
    }
    long caret = GetInsertionPoint();
    // The change began where the new text first differs from the old.
    std::size_t common = 0;
    while (common < accepted_.length() && common < now.length() &&
           accepted_[common] == now[common]) {
        ++common;
    }
    caret = static_cast<long>(common);
    ChangeValue(accepted_);
    SetInsertionPoint(caret);
    const wxString message = refusal_message(*refused);
    // The change came by a keystroke, a paste or a request of the
    // accessibility bus: the box opens once that has returned.
    run_after_event([message] {
        show_message_box_utf8(message.utf8_string(), std::string(), MessageIcon::exclamation,
                              MessageButtons::ok);
    });
}

}  // namespace detail

namespace {
detail::EditWidget* edit_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<detail::EditWidget>() : nullptr;
}
}  // namespace

void EditBox::set_focus() const {
    call_on_window_thread([&] {
        if (auto* w = edit_widget(ref_)) {
            w->SetFocus();
            // The toolkit selects the whole text on focus; the caret goes to
            // the end instead, nothing selected, so typing adds to the text.
            w->SetInsertionPointEnd();
        }
    });
}

bool EditBox::has_focus() const {
    return call_on_window_thread([&] {
        auto* w = edit_widget(ref_);
        if (w == nullptr) {
            return false;
        }
        // The window's own focus, kept while another window is the active
        // one (the toolkit's HasFocus follows the active window).
        GtkWidget* text = w->GetConnectWidget();
        GtkWidget* top = gtk_widget_get_toplevel(text);
        return GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == text;
    });
}

}  // namespace platform::ui

/*
 * Builds the status bar widget so each part's text is mirrored into its accessible object, and
 * gives StatusBar accessors that run on the window thread. The widget hooks the field-count change
 * and each text update. Every accessor treats a missing widget or an out-of-range part as empty.
 */
#include "platform/ui/status_bar.h"

#include <wx/statusbr.h>

#include <vector>

#include "platform/ui/accessible.h"
#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

StatusBarWidget::StatusBarWidget(wxWindow* parent, const ControlLayout& layout)
    : wxStatusBar(parent, wxID_ANY, 0) {
    expose_control(this, AccessibleRole::status_bar, wxString());
    // Copied into an int vector because SetFieldsCount takes a count and a raw int array.
    const std::vector<int> widths(layout.part_widths.begin(), layout.part_widths.end());
    // Called from the constructor body, so it reaches the override below and the accessible parts
    // exist from the start.
    SetFieldsCount(static_cast<int>(widths.size()), widths.data());
    // Each part in a sunken frame of its own, so the parts show their
    // borders.
    const std::vector<int> styles(widths.size(), wxSB_SUNKEN);
    SetStatusStyles(static_cast<int>(styles.size()), styles.data());
}

// After the fields change, every part's current text is sent again, so the accessible list matches
// GetFieldsCount.
void StatusBarWidget::SetFieldsCount(int number, const int* widths) {
    wxStatusBar::SetFieldsCount(number, widths);
    std::vector<wxString> texts;
    for (int i = 0; i < GetFieldsCount(); ++i) {
        texts.push_back(GetStatusText(i));
    }
    set_accessible_parts(this, texts);
}

void StatusBarWidget::DoUpdateStatusText(int number) {
    wxStatusBar::DoUpdateStatusText(number);
    set_accessible_part_text(this, number, GetStatusText(number));
}

}  // namespace detail

namespace {
wxStatusBar* bar_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<wxStatusBar>() : nullptr;
}
}  // namespace

int StatusBar::part_count() const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        return w ? w->GetFieldsCount() : 0;
    });
}

int StatusBar::part_width(int part) const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        // A missing widget or a part outside 0..count-1 gives 0 and never reaches the toolkit.
        if (!w || part < 0 || part >= w->GetFieldsCount()) {
            return 0;
        }
        return w->GetStatusWidth(part);
    });
}

void StatusBar::set_part_text(int part, std::string_view text) const {
    call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        // Writes to a missing bar or part are dropped without notice.
        if (w && part >= 0 && part < w->GetFieldsCount()) {
            w->SetStatusText(detail::to_wx(text), part);
        }
    });
}

std::string StatusBar::part_text(int part) const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        if (!w || part < 0 || part >= w->GetFieldsCount()) {
            return std::string();
        }
        return detail::from_wx(w->GetStatusText(part));
    });
}

}  // namespace platform::ui

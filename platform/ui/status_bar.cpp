#include "platform/ui/status_bar.h"

#include <wx/statusbr.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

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
        if (!w || part < 0 || part >= w->GetFieldsCount()) {
            return 0;
        }
        return w->GetStatusWidth(part);
    });
}

void StatusBar::set_part_text(int part, std::string_view text) const {
    call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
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

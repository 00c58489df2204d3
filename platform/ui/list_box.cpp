/*
 * Wraps a wxListBox: each call runs on the window thread and, when no list box is found behind the
 * reference, does nothing or returns -1, 0 or an empty string. Indexes outside the rows are
 * ignored, clamped or clear the selection, as each method describes.
 */
#include "platform/ui/list_box.h"

#include <wx/listbox.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

// The toolkit's list box takes programmatic selection and scrolling in
// either enabled state; only the user's input is shut out while disabled.

namespace {
wxListBox* list_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<wxListBox>() : nullptr;
}
}  // namespace

void ListBox::clear() const {
    call_on_window_thread([&] {
        if (auto* w = list_widget(ref_)) {
            w->Clear();
        }
    });
}

int ListBox::append(std::string_view text) const {
    return call_on_window_thread([&] {
        auto* w = list_widget(ref_);
        return w ? w->Append(detail::to_wx(text)) : -1;
    });
}

void ListBox::insert(int row, std::string_view text) const {
    call_on_window_thread([&] {
        if (auto* w = list_widget(ref_)) {
            const int count = static_cast<int>(w->GetCount());
            // For example, with 3 rows, -2 inserts at 0 and 9 appends at 3.
            const int at = row < 0 ? 0 : (row > count ? count : row);
            w->Insert(detail::to_wx(text), static_cast<unsigned>(at));
        }
    });
}

int ListBox::count() const {
    return call_on_window_thread([&] {
        auto* w = list_widget(ref_);
        return w ? static_cast<int>(w->GetCount()) : 0;
    });
}

std::string ListBox::row(int index) const {
    return call_on_window_thread([&] {
        auto* w = list_widget(ref_);
        // Out-of-range indexes are rejected here, before GetString could see them.
        if (!w || index < 0 || index >= static_cast<int>(w->GetCount())) {
            return std::string();
        }
        return detail::from_wx(w->GetString(static_cast<unsigned>(index)));
    });
}

void ListBox::select(int index) const {
    call_on_window_thread([&] {
        auto* w = list_widget(ref_);
        if (!w) {
            return;
        }
        if (index < 0 || index >= static_cast<int>(w->GetCount())) {
            // wxNOT_FOUND removes the selection rather than choosing a row.
            w->SetSelection(wxNOT_FOUND);
        } else {
            w->SetSelection(index);
        }
    });
}

int ListBox::selection() const {
    return call_on_window_thread([&] {
        auto* w = list_widget(ref_);
        // GetSelection gives wxNOT_FOUND, which is -1, when nothing is selected.
        return w ? w->GetSelection() : -1;
    });
}

void ListBox::ensure_visible(int index) const {
    call_on_window_thread([&] {
        auto* w = list_widget(ref_);
        // Rows outside the list are ignored rather than scrolled to.
        if (w && index >= 0 && index < static_cast<int>(w->GetCount())) {
            w->EnsureVisible(index);
        }
    });
}

}  // namespace platform::ui

/*
 * Reads and sets a hyperlink control's address on the window thread, working on the generic
 * hyperlink widget.
 */
#include "platform/ui/hyperlink.h"

#include <wx/hyperlink.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

void Hyperlink::set_url(std::string_view url) const {
    call_on_window_thread([&] {
        if (auto* w = ref_ ? ref_->as<wxGenericHyperlinkCtrl>() : nullptr) {
            w->SetURL(detail::to_wx(url));
        }
    });
}

std::string Hyperlink::url() const {
    return call_on_window_thread([&] {
        auto* w = ref_ ? ref_->as<wxGenericHyperlinkCtrl>() : nullptr;
        // Gives an empty string when the handle is empty or the control is no longer alive.
        return w ? detail::from_wx(w->GetURL()) : std::string();
    });
}

}  // namespace platform::ui

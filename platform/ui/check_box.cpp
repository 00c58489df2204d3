/*
 * Sets and reads a check box's state on the window thread. With no reference, or when
 * as<wxCheckBox>() gives null, setting does nothing and reading gives false.
 */
#include "platform/ui/check_box.h"

#include <wx/checkbox.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

void CheckBox::set_checked(bool checked) const {
    call_on_window_thread([&] {
        if (auto* w = ref_ ? ref_->as<wxCheckBox>() : nullptr) {
            w->SetValue(checked);
        }
    });
}

bool CheckBox::checked() const {
    return call_on_window_thread([&] {
        auto* w = ref_ ? ref_->as<wxCheckBox>() : nullptr;
        return w != nullptr && w->GetValue();
    });
}

}  // namespace platform::ui

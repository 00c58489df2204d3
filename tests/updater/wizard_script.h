#pragma once
// Runs an update wizard for a window test: `script` runs inside the
// wizard's modal loop once its network test has ended, then the wizard is
// closed. Window thread.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/event_wait.h"
#include "platform/ui/window_thread.h"
#include "updater/update_wizard_window.h"

namespace updater_test {

inline void run_wizard_script(updater::UpdateWizardWindow& wizard, const std::string& folder_url,
                              const std::function<void(platform::ui::Window&)>& script) {
    bool ran = false;
    platform::ui::post_to_window_thread([&] {
        platform::ui::Window* w = wizard.window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(
            platform::ui::run_events_until([&] { return wizard.network_tests_done() > 0; }));
        script(*w);
        ran = true;
        w->close();
    });
    wizard.run(folder_url);
    EXPECT_TRUE(ran);
}

}  // namespace updater_test

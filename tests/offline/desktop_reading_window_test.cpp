// The offline-download window as a desktop reads it, opened by the real main
// window's "离线下载": its labels, its address box and its "提交下载" button
// over the accessibility bus, and the programs' icon on it from the X
// server. The service answers nothing here; the window opens all the same.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "offline/gateway_globals.h"
#include "offline/offline_download_window.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/thread_timer.h"
#include "tests/downloader/window_test_fixture.h"
#include "tests/ui/accessibility_probe.h"
#include "tests/ui/window_icons.h"

namespace {

using downloader::ToolbarButton;
using offline::OfflineDownloadWindow;
using test_support::AccessibilityBus;
using test_support::AccessibilityProbe;
using test_support::AccessibleNode;
using test_support::run_until;

class OfflineWindowOnTheDesktop : public test_support::MainWindowTest {
  protected:
    OfflineWindowOnTheDesktop() { offline::create_gateway_globals(); }
    ~OfflineWindowOnTheDesktop() override {
        EXPECT_TRUE(run_until([] { return platform::running_worker_count() == 0; }));
        offline::destroy_gateway_globals();
    }

    // Clicks "离线下载"; once the window shows, `shown` runs in it (window
    // thread), and the window closes when `done` holds.
    void with_offline_window(const std::function<void()>& shown,
                             const std::function<bool()>& done) {
        bool ran = false;
        const platform::ui::TimerId timer =
            platform::ui::start_thread_timer(std::chrono::milliseconds(5), [&] {
                platform::ui::Window* dialog = OfflineDownloadWindow::open_dialog();
                if (dialog == nullptr || !dialog->visible()) {
                    return;
                }
                if (!ran) {
                    ran = true;
                    shown();
                }
                if (done()) {
                    dialog->close();
                }
            });
        EXPECT_TRUE(click(ToolbarButton::offline_download));
        platform::ui::stop_thread_timer(timer);
        EXPECT_TRUE(ran) << "the offline-download window did not show";
    }
};

TEST_F(OfflineWindowOnTheDesktop, ItsLabelsAddressBoxAndSubmitButtonAreOnTheBus) {
    if (!test_support::in_desktop_session()) {
        GTEST_SKIP() << "not run by tools/desktop_session.sh";
    }
    ASSERT_TRUE(open_main_window());
    std::optional<AccessibleNode> seen;
    std::atomic<bool> read{false};
    AccessibilityProbe probe([&](AccessibilityBus& bus) {
        seen = bus.wait_for_window([](const AccessibleNode& w) {
            return w.name == "离线下载" && w.find("push button", "提交下载") != nullptr;
        });
        read = true;
    });
    with_offline_window([] {}, [&] { return read.load(); });
    ASSERT_TRUE(probe.finish());

    ASSERT_TRUE(seen.has_value()) << "the offline-download window is not on the bus";
    const std::vector<std::string> labels = seen->names_of("label");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], "提交地址：");
    // The description's paragraphs as lines ("\r\n" is a line break).
    EXPECT_EQ(labels[1],
              "离线下载申请说明：\n\n"
              "    我们通过服务器下载完整打包后返回地址，节约了大型文件用户下载三分之二的时间。\n\n"
              "审核：由于防止侵权等情况发生，我们对离线下载申请需要审核，禁止下载政府，色情，反动的"
              "图片");
    // The address box goes by its label.
    EXPECT_EQ(seen->names_of("text"), std::vector<std::string>{"提交地址："});
    const AccessibleNode* submit = seen->find("push button", "提交下载");
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(submit->actions, std::vector<std::string>{"click"});
    EXPECT_TRUE(submit->has_state("enabled"));
}

TEST_F(OfflineWindowOnTheDesktop, CarriesTheProgramIcon) {
    ASSERT_TRUE(open_main_window());
    std::vector<test_support::WindowIcons> shown;
    with_offline_window([&] { shown = test_support::read_window_icons(::getpid()); },
                        [] { return true; });
    std::vector<std::string> titles;
    const std::vector<platform::ui::Picture> drawn = platform::ui::program_icon_pictures();
    for (const auto& window : shown) {
        titles.push_back(window.title);
        ASSERT_EQ(window.icons.size(), drawn.size()) << window.title;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_TRUE(test_support::same_icon(window.icons[i], drawn[i])) << window.title;
        }
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pictrawl", "离线下载"}));
}

}  // namespace

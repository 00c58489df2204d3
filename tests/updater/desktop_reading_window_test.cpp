// The update wizard as a desktop reads it: over the accessibility bus as a
// screen reader does ("下一步" and "取消" as push buttons whose click action
// works, the texts of the labels that show, the error panel's reason box
// named by its label and taking the focus when the panel shows), and on the
// X server as a window list does (the programs' icon on the wizard and the
// host window). The update service answers nothing here: "下一步" ends on
// the error panel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/window_thread.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/ui/accessibility_probe.h"
#include "tests/ui/window_icons.h"
#include "tests/updater/wizard_script.h"
#include "updater/update_wizard_window.h"

namespace updater {
namespace {

namespace names = wizard_names;
using namespace platform::literals;
using platform::ui::Window;
using test_support::AccessibilityBus;
using test_support::AccessibilityProbe;
using test_support::AccessibleNode;

constexpr std::chrono::seconds kWait{30};

// The texts of the labels that show, depth first.
std::vector<std::string> shown_labels(const AccessibleNode& node) {
    std::vector<std::string> texts;
    if (node.role == "label" && node.has_state("showing")) {
        texts.push_back(node.name);
    }
    for (const AccessibleNode& child : node.children) {
        for (std::string& text : shown_labels(child)) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

// The wizard as the bus shows it once `matches` holds for it.
std::optional<AccessibleNode> wait_for_wizard(
    AccessibilityBus& bus, const std::function<bool(const AccessibleNode&)>& matches) {
    return bus.wait_for_window(
        [&](const AccessibleNode& w) { return w.name == "Pictrawl 在线更新" && matches(w); });
}

class WizardOnTheDesktop : public ::testing::Test {
  protected:
    WizardOnTheDesktop() {
        sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                                "network_test_host=localhost", "network_test_timeout_ms=30000"});
    }

    // Runs the wizard; `script` runs inside its modal loop once the network
    // test has ended, then the wizard is closed.
    void run_wizard(const std::function<void(Window&)>& script) {
        UpdaterObjects objects;
        WizardOptions options;
        options.end_program = [this](int code) { end_codes.push_back(code); };
        UpdateWizardWindow wizard(objects, options);
        wizard_ = &wizard;
        updater_test::run_wizard_script(wizard, server.url("/svc/gengxin/"), script);
        wizard_ = nullptr;
    }

    test_support::Sandbox sandbox;
    test_support::FixtureServer server;
    std::vector<int> end_codes;
    UpdateWizardWindow* wizard_ = nullptr;
};

TEST_F(WizardOnTheDesktop, ButtonsClickAndLabelsReadThroughTheBus) {
    if (!test_support::in_desktop_session()) {
        GTEST_SKIP() << "not run by tools/desktop_session.sh";
    }
    std::optional<AccessibleNode> tested;
    std::optional<AccessibleNode> failed;
    bool next_asked = false;
    bool cancel_asked = false;
    run_wizard([&](Window& w) {
        AccessibilityProbe first([&](AccessibilityBus& bus) {
            tested = wait_for_wizard(bus, [](const AccessibleNode& wizard) {
                const AccessibleNode* next = wizard.find("push button", "下一步");
                return next != nullptr && next->has_state("enabled");
            });
            if (tested) {
                next_asked = bus.do_action(*tested->find("push button", "下一步"), "click");
            }
        });
        ASSERT_TRUE(first.finish());
        // The click runs the first step: the service has no list. The focus
        // goes into the reason box: the wizard's focus, since on a display
        // other tests share the wizard need not be the active window.
        EXPECT_TRUE(platform::ui::run_events_until(
            [&] { return w.picture_box(names::error_panel()).visible(); }, kWait));
        EXPECT_TRUE(w.edit_box(names::error_edit()).has_focus());

        AccessibilityProbe second([&](AccessibilityBus& bus) {
            failed = wait_for_wizard(bus, [](const AccessibleNode& wizard) {
                const AccessibleNode* reason = wizard.find("text", "出错原因：");
                return wizard.find("label", "出错提示") != nullptr &&
                       wizard.find("label", "出错提示")->has_state("showing") &&
                       reason != nullptr && reason->has_state("focusable");
            });
            if (failed) {
                cancel_asked = bus.do_action(*failed->find("push button", "取消"), "click");
            }
        });
        ASSERT_TRUE(second.finish());
        EXPECT_TRUE(platform::ui::run_events_until([&] { return !end_codes.empty(); }, kWait));
    });

    ASSERT_TRUE(tested.has_value()) << "the wizard is not on the bus";
    const AccessibleNode* next = tested->find("push button", "下一步");
    const AccessibleNode* cancel = tested->find("push button", "取消");
    ASSERT_NE(next, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(next->actions, std::vector<std::string>{"click"});
    EXPECT_EQ(cancel->actions, std::vector<std::string>{"click"});
    EXPECT_NE(tested->find("push button", "重新测试网络"), nullptr);
    EXPECT_EQ(
        shown_labels(*tested),
        (std::vector<std::string>{
            "线路：北京BGP多线服务器", "欢迎使用在线升级", "本程序可以帮助您升级软件到最新版本。",
            "连接Internet正常，可以进行在线升级操作。", "点击下一步将开始查询可用的更新。"}));
    EXPECT_TRUE(next_asked);

    ASSERT_TRUE(failed.has_value())
        << "the error panel and its reason box did not reach the bus";
    EXPECT_EQ(shown_labels(*failed),
              (std::vector<std::string>{"线路：北京BGP多线服务器", "欢迎使用在线升级", "出错原因：",
                                        "    您正在安装的更新由于如下原因安装失败，请点击\n"
                                        "“取消”终止本次安装过程。",
                                        "出错提示"}));
    EXPECT_FALSE(failed->find("push button", "下一步")->has_state("enabled"));
    EXPECT_TRUE(cancel_asked);
    // "取消" through the bus ends the updater as the pointer's click does.
    EXPECT_EQ(end_codes, std::vector<int>{0});
}

std::vector<std::string> titles_with_the_icon(const std::vector<test_support::WindowIcons>& shown) {
    const std::vector<platform::ui::Picture> drawn = platform::ui::program_icon_pictures();
    std::vector<std::string> titles;
    for (const auto& window : shown) {
        bool same = window.icons.size() == drawn.size();
        for (std::size_t i = 0; same && i < drawn.size(); ++i) {
            same = test_support::same_icon(window.icons[i], drawn[i]);
        }
        EXPECT_TRUE(same) << window.title << " does not carry the programs' icon";
        titles.push_back(window.title);
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

TEST_F(WizardOnTheDesktop, TheWizardAndTheHostWindowCarryTheProgramIcon) {
    UpdaterObjects objects;
    WizardOptions options;
    options.end_program = [this](int code) { end_codes.push_back(code); };
    UpdateWizardWindow wizard(objects, options);
    std::vector<test_support::WindowIcons> with_wizard;
    const auto host = Window::open(updater_host_layout([&] {
        platform::ui::post_to_window_thread([&] {
            ASSERT_TRUE(
                platform::ui::run_events_until([&] { return wizard.network_tests_done() > 0; }));
            with_wizard = test_support::read_window_icons(::getpid());
            wizard.window()->close();
        });
        wizard.run(server.url("/svc/gengxin/"));
    }));
    ASSERT_TRUE(host);
    // The host window shows once the wizard has closed.
    const std::vector<test_support::WindowIcons> with_host =
        test_support::read_window_icons(::getpid());
    EXPECT_EQ(titles_with_the_icon(with_wizard), std::vector<std::string>{"Pictrawl 在线更新"});
    EXPECT_EQ(titles_with_the_icon(with_host), std::vector<std::string>{"在线更新"});
    host->close();
}

}  // namespace
}  // namespace updater

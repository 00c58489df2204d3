// What a screen reader finds of the layer's windows over the desktop's
// accessibility bus: labels by their texts, edit boxes by their labels'
// texts, picture buttons by their captions with a click action that clicks,
// the parts of a status bar by their texts, every message box as an alert
// with its text and buttons; and a window that answers the bus while a
// click pressed through the bus has a message box open.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shown_message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"
#include "tests/ui/accessibility_probe.h"

namespace platform::ui {
namespace {

using namespace platform::literals;
using test_support::AccessibilityBus;
using test_support::AccessibilityProbe;
using test_support::AccessibleNode;

constexpr std::chrono::seconds kWait{30};

ControlLayout control(ControlKind kind, const std::string& name, int x, int y, int width,
                      int height, const std::string& text = {}) {
    return make_control(kind, name, x, y, width, height, text);
}

// A window of the layer's own drawn controls, and the clicks they got.
struct DrawnControls {
    std::map<std::string, int> clicks;  // by control name (GBK)

    WindowLayout layout() {
        WindowLayout layout;
        layout.caption = "无障碍演示"_gbk;
        layout.position = Point{30, 30};
        layout.width = 424;
        layout.height = 313;
        auto count = [this](const std::string& name) {
            return [this, name](Window&) { ++clicks[name]; };
        };
        auto& c = layout.controls;
        c.push_back(control(ControlKind::label, "标签1"_gbk, 8, 8, 64, 24, "提交地址："_gbk));
        ControlLayout address = control(ControlKind::edit_box, "编辑框1"_gbk, 72, 8, 200, 24);
        address.labelled_by = "标签1"_gbk;
        c.push_back(address);
        ControlLayout wrapped = control(ControlKind::label, "标签_网络状态"_gbk, 8, 36, 200, 32,
                                        "连接Internet正常，可以进行在线升级操作。"_gbk);
        wrapped.state.wrap = true;
        c.push_back(wrapped);
        ControlLayout next = control(ControlKind::picture_button, "图形按钮_下一步"_gbk, 249, 250,
                                     72, 22, "下一步"_gbk);
        next.pictures.normal = Picture::filled(72, 22, Colour{200, 200, 200});
        next.on_click = count(next.name);
        c.push_back(next);
        ControlLayout off =
            control(ControlKind::picture_button, "图形按钮_取消"_gbk, 333, 250, 72, 22, "取消"_gbk);
        off.pictures.normal = Picture::filled(72, 22, Colour{200, 200, 200});
        off.state.disabled = true;
        off.on_click = count(off.name);
        c.push_back(off);
        c.push_back(control(ControlKind::group_box, "分组框_输入"_gbk, 8, 80, 240, 60, "输入"_gbk));
        ControlLayout bar = control(ControlKind::status_bar, "状态条1"_gbk, 0, 0, 0, 0);
        bar.part_widths = {150, 100, 150};
        c.push_back(bar);
        return layout;
    }
};

// The top-level object of this program whose name is `caption` (UTF-8).
std::optional<AccessibleNode> window_named(
    AccessibilityBus& bus, const std::string& caption,
    const std::function<bool(const AccessibleNode&)>& also = [](const AccessibleNode&) {
        return true;
    }) {
    return bus.wait_for_window(
        [&](const AccessibleNode& window) { return window.name == caption && also(window); });
}

std::vector<std::string> part_texts(const AccessibleNode& window) {
    const AccessibleNode* bar = window.find("statusbar");
    return bar != nullptr ? bar->names_of("label") : std::vector<std::string>{};
}

TEST(AccessibleControls, DrawnControlsGoByTheirTextsAndPictureButtonsClick) {
    if (!test_support::in_desktop_session()) {
        GTEST_SKIP() << "not run by tools/desktop_session.sh";
    }
    DrawnControls drawn;
    const auto window = Window::open(drawn.layout());
    ASSERT_TRUE(window);
    window->status_bar("状态条1"_gbk).set_part_text(1, "  图片数量：3"_gbk);

    std::optional<AccessibleNode> seen;
    std::string on_bus;
    bool next_clicked = false;
    bool off_asked = false;
    AccessibilityProbe probe([&](AccessibilityBus& bus) {
        seen = window_named(bus, "无障碍演示",
                            [](const AccessibleNode& w) { return w.find("statusbar") != nullptr; });
        if (!seen) {
            on_bus = bus.last_seen();
            return;
        }
        // The disabled one first: its click, were it taken, would come
        // before the other's.
        if (const AccessibleNode* off = seen->find("push button", "取消")) {
            off_asked = bus.do_action(*off, "click");
        }
        if (const AccessibleNode* next = seen->find("push button", "下一步")) {
            next_clicked = bus.do_action(*next, "click");
        }
    });
    ASSERT_TRUE(probe.finish());
    ASSERT_TRUE(seen.has_value()) << "the window is not on the accessibility bus:\n" << on_bus;

    EXPECT_EQ(seen->names_of("label"),
              (std::vector<std::string>{"提交地址：", "连接Internet正常，可以进行在线升级操作。",
                                        "", "  图片数量：3", ""}));
    EXPECT_EQ(part_texts(*seen), (std::vector<std::string>{"", "  图片数量：3", ""}));
    EXPECT_EQ(seen->names_of("text"), std::vector<std::string>{"提交地址："});
    EXPECT_EQ(seen->names_of("push button"), (std::vector<std::string>{"下一步", "取消"}));
    const AccessibleNode* next = seen->find("push button", "下一步");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->actions, std::vector<std::string>{"click"});
    EXPECT_TRUE(next->has_state("enabled"));
    EXPECT_FALSE(seen->find("push button", "取消")->has_state("enabled"));
    EXPECT_NE(seen->find("panel", "输入"), nullptr);

    // The click arrives as the user's would; the disabled button's does not.
    EXPECT_TRUE(next_clicked);
    EXPECT_TRUE(off_asked);
    EXPECT_TRUE(run_events_until([&] { return drawn.clicks["图形按钮_下一步"_gbk] == 1; }, kWait));
    EXPECT_EQ(drawn.clicks["图形按钮_取消"_gbk], 0);

    // New texts reach the bus: a label's (also as the name of the box it
    // names), a caption's, a part's.
    window->label("标签_网络状态"_gbk).set_text("连接Internet失败，请检查网络连接后重新测试。"_gbk);
    window->label("标签1"_gbk).set_text("下载地址："_gbk);
    window->picture_button("图形按钮_取消"_gbk).set_text("确定"_gbk);
    window->status_bar("状态条1"_gbk).set_part_text(2, "  现行时间"_gbk);
    std::optional<AccessibleNode> changed;
    AccessibilityProbe again(
        [&](AccessibilityBus& bus) { changed = window_named(bus, "无障碍演示"); });
    ASSERT_TRUE(again.finish());
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->find("label", "连接Internet失败，请检查网络连接后重新测试。"), nullptr);
    EXPECT_EQ(changed->names_of("push button"), (std::vector<std::string>{"下一步", "确定"}));
    EXPECT_EQ(part_texts(*changed), (std::vector<std::string>{"", "  图片数量：3", "  现行时间"}));
    EXPECT_EQ(changed->names_of("text"), std::vector<std::string>{"下载地址："});
    EXPECT_EQ(window->picture_button("图形按钮_取消"_gbk).text(), "确定"_gbk);
}

// Every kind of control that clicks, pressed through the bus, with a handler
// that opens a message box: the box opens after the request, so the window
// goes on answering the bus (the box is read and closed through it).
TEST(AccessibleControls, ClicksThroughTheBusOpenTheirBoxesAfterTheRequest) {
    if (!test_support::in_desktop_session()) {
        GTEST_SKIP() << "not run by tools/desktop_session.sh";
    }
    set_program_caption("Pictrawl");
    WindowLayout layout;
    layout.caption = "点击演示"_gbk;
    layout.position = Point{30, 30};
    layout.width = 424;
    layout.height = 200;
    auto box = [](const std::string& caption) { show_message(caption); };
    ControlLayout bar = control(ControlKind::tool_bar, "工具条1"_gbk, 0, 0, 424, 27);
    bar.tools = {{"工具按钮"_gbk, -1, true, false}};
    layout.controls.push_back(bar);
    layout.on_tool_click = [box](Window&, const std::string& caption) { box(caption); };
    const struct {
        ControlKind kind;
        const char* name;
        int y;
    } clickable[] = {{ControlKind::push_button, "按钮", 40},
                     {ControlKind::check_box, "选择框", 70},
                     {ControlKind::picture_button, "图形按钮", 100}};
    for (const auto& k : clickable) {
        ControlLayout c =
            control(k.kind, utf8_to_gbk_lossy(k.name), 8, k.y, 100, 24, utf8_to_gbk_lossy(k.name));
        if (k.kind == ControlKind::picture_button) {
            c.pictures.normal = Picture::filled(100, 24, Colour{200, 200, 200});
        }
        c.on_click = [box, caption = c.text](Window&) { box(caption); };
        layout.controls.push_back(c);
    }
    const auto window = Window::open(layout);
    ASSERT_TRUE(window);

    struct Pressed {
        bool clicked = false;
        bool box_read = false;
        bool box_closed = false;
    };
    std::map<std::string, Pressed> pressed;  // by caption (UTF-8)
    AccessibilityProbe probe([&](AccessibilityBus& bus) {
        for (const char* caption : {"工具按钮", "按钮", "选择框", "图形按钮"}) {
            Pressed& p = pressed[caption];
            const std::optional<AccessibleNode> seen = window_named(bus, "点击演示");
            const AccessibleNode* control = seen ? seen->find("push button", caption) : nullptr;
            if (control == nullptr && seen) {
                control = seen->find("check box", caption);
            }
            p.clicked = control != nullptr && bus.do_action(*control, "click");
            const std::optional<AccessibleNode> alert =
                p.clicked ? bus.wait_for_window([&](const AccessibleNode& w) {
                    return w.role == "alert" && w.find("label", caption) != nullptr;
                })
                          : std::nullopt;
            p.box_read = alert.has_value();
            const AccessibleNode* ok = alert ? alert->find("push button", "确定") : nullptr;
            p.box_closed = ok != nullptr && bus.do_action(*ok, "click");
            if (!p.box_closed) {
                // The box must go for the next press.
                post_to_window_thread([] { (void)press_message_box_button(MessageAnswer::ok); });
            }
        }
    });
    ASSERT_TRUE(probe.finish());
    for (const auto& [caption, p] : pressed) {
        EXPECT_TRUE(p.clicked) << caption;
        EXPECT_TRUE(p.box_read) << caption << ": no answer while its box was open";
        EXPECT_TRUE(p.box_closed) << caption;
    }
    EXPECT_EQ(pressed.size(), 4u);
}

// Each kind of box: the alert, its text, its buttons; the button pressed
// through the bus answers the box.
TEST(AccessibleControls, MessageBoxesAreAlertsWithTheirTextAndButtons) {
    if (!test_support::in_desktop_session()) {
        GTEST_SKIP() << "not run by tools/desktop_session.sh";
    }
    set_program_caption("Pictrawl");
    struct Case {
        std::string text;  // GBK
        std::string title;
        MessageIcon icon;
        MessageButtons buttons;
        std::string press;  // UTF-8 caption
        MessageAnswer answer;
        std::string shown_title;  // UTF-8
        std::vector<std::string> buttons_shown;
    };
    const Case cases[] = {
        {"请确认已经结束了下载任务，需要关闭软件？"_gbk,
         "询问"_gbk,
         MessageIcon::question,
         MessageButtons::yes_no,
         "否",
         MessageAnswer::no,
         "询问",
         {"是", "否"}},
        {"发现最新版本，当前版本需要升级！是否现在升级？"_gbk,
         "询问"_gbk,
         MessageIcon::question,
         MessageButtons::yes_no,
         "是",
         MessageAnswer::yes,
         "询问",
         {"是", "否"}},
        {"请点击 [新建任务] 创建新下载！"_gbk,
         "",
         MessageIcon::none,
         MessageButtons::ok,
         "确定",
         MessageAnswer::ok,
         "Pictrawl",
         {"确定"}},
        {"提交错误！"_gbk,
         "",
         MessageIcon::error,
         MessageButtons::ok,
         "确定",
         MessageAnswer::ok,
         "Pictrawl",
         {"确定"}},
    };
    for (const Case& c : cases) {
        const std::string text = gbk_to_utf8(c.text);
        std::optional<AccessibleNode> alert;
        bool pressed = false;
        AccessibilityProbe probe([&](AccessibilityBus& bus) {
            alert = bus.wait_for_window([&](const AccessibleNode& w) {
                return w.role == "alert" && w.find("label", text) != nullptr;
            });
            if (alert) {
                if (const AccessibleNode* button = alert->find("push button", c.press)) {
                    pressed = bus.do_action(*button, "click");
                }
            }
            if (!pressed) {
                // Not found: the box still has to close for the test to go on.
                post_to_window_thread(
                    [answer = c.answer] { (void)press_message_box_button(answer); });
            }
        });
        const MessageAnswer answer = show_message_box(c.text, c.title, c.icon, c.buttons);
        ASSERT_TRUE(probe.finish());
        ASSERT_TRUE(alert.has_value()) << "no alert on the bus: " << text;
        EXPECT_TRUE(pressed) << text << "\n" << alert->describe();
        EXPECT_EQ(answer, c.answer) << text;
        EXPECT_EQ(alert->name, c.shown_title) << text;
        EXPECT_EQ(alert->description, text);
        EXPECT_EQ(alert->names_of("push button"), c.buttons_shown) << text;
    }
}

}  // namespace
}  // namespace platform::ui

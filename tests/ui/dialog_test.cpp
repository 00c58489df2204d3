// Modal dialogs: the owner takes no input meanwhile, handlers end them, the
// close box ends them, and a created handler may open one before its own
// window is shown.

#include <gtest/gtest.h>

#include "platform/ui/event_wait.h"
#include "platform/ui/message_recorder.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"
#include "tests/ui/demo_layout.h"

namespace platform::ui {
namespace {

using namespace platform::literals;
using demo::control;

// Filled by the dialog's handlers: the created handler stores the dialog so that tasks posted to
// the window thread can reach it, and the create button copies both texts.
struct TaskEntry {
    std::string address;
    std::string name;
    Window* dialog = nullptr;
};

// A dialog laid out like the program's task dialog: controls in a group box,
// refusing an empty address with a message and the focus on the box.
WindowLayout task_dialog(TaskEntry& entry) {
    WindowLayout layout;
    layout.caption = "创建图片下载任务"_gbk;
    layout.width = 414;
    layout.height = 253;
    auto& c = layout.controls;
    c.push_back(control(ControlKind::picture_box, "图片框1"_gbk, 0, 0, 408, 80));
    c.push_back(control(ControlKind::group_box, "分组框1"_gbk, 8, 80, 392, 104));
    ControlLayout address = control(ControlKind::edit_box, "编辑框_地址"_gbk, 80, 16, 216, 20);
    address.parent = "分组框1"_gbk;
    c.push_back(address);
    ControlLayout name = control(ControlKind::edit_box, "编辑框_名称"_gbk, 80, 48, 216, 20);
    name.parent = "分组框1"_gbk;
    c.push_back(name);
    ControlLayout create =
        control(ControlKind::push_button, "按钮_创建"_gbk, 232, 192, 80, 24, "创建"_gbk);
    // Only emptiness is checked: on an empty address it shows a message, moves the focus back to
    // the address box and returns, so the dialog stays open; otherwise both texts are copied
    // unchanged, spaces included, and the dialog ends with code 1.
    create.on_click = [&entry](Window& w) {
        const EditBox box = w.edit_box("编辑框_地址"_gbk);
        if (box.text().empty()) {
            show_message("请输入需要下载图片的地址！"_gbk);
            box.set_focus();
            return;
        }
        entry.address = box.text();
        entry.name = w.edit_box("编辑框_名称"_gbk).text();
        w.end_modal(1);
    };
    c.push_back(create);
    ControlLayout cancel =
        control(ControlKind::push_button, "按钮_取消"_gbk, 320, 192, 80, 24, "取消"_gbk);
    // Closing through the cancel button makes run_modal return 0, the same code the close box
    // gives.
    cancel.on_click = [](Window& w) { w.close(); };
    c.push_back(cancel);
    layout.on_created = [&entry](Window& w) { entry.dialog = &w; };
    return layout;
}

TEST(ModalDialog, OwnerTakesNoInputWhileHandlersRunTheDialog) {
    demo::Events events;
    auto owner = Window::open(demo::demo_window(events));
    ASSERT_TRUE(owner);
    MessageRecorder boxes;
    TaskEntry entry;
    bool owner_took_click = true;
    bool focus_on_address = false;
    // Runs inside the dialog's modal loop.
    post_to_window_thread([&] {
        ASSERT_NE(entry.dialog, nullptr);
        Window& d = *entry.dialog;
        EXPECT_TRUE(d.is_modal());
        // simulate_click reports whether the control took the click; the owner is blocked while
        // the dialog runs.
        owner_took_click = simulate_click(owner->push_button("按钮1"_gbk));
        simulate_click(d.push_button("按钮_创建"_gbk));
        focus_on_address = d.edit_box("编辑框_地址"_gbk).has_focus();
        simulate_typing(d.edit_box("编辑框_地址"_gbk), "127.0.0.1");
        simulate_typing(d.edit_box("编辑框_名称"_gbk), "  ");
        simulate_click(d.push_button("按钮_创建"_gbk));
    });
    // The owner is passed so that it is the window blocked for the dialog's lifetime.
    EXPECT_EQ(Window::run_modal(task_dialog(entry), owner.get()), 1);
    EXPECT_FALSE(owner_took_click);
    EXPECT_EQ(events.clicks["按钮1"_gbk], 0);
    EXPECT_TRUE(focus_on_address);
    // The recorder sees the single refusal message; the second create shows none.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "请输入需要下载图片的地址！"_gbk);
    EXPECT_EQ(entry.address, "127.0.0.1");
    EXPECT_EQ(entry.name, "  ") << "kept exactly as typed";
    // The owner takes input again.
    EXPECT_TRUE(simulate_click(owner->push_button("按钮1"_gbk)));
    EXPECT_EQ(events.clicks["按钮1"_gbk], 1);
}

TEST(ModalDialog, EndsByItsCloseBoxOrCancelWithCodeZero) {
    struct Case {
        const char* how;
        std::function<void(Window&)> end;
    };
    const Case cases[] = {
        {"close box", [](Window& d) { EXPECT_TRUE(d.request_close()); }},
        {"cancel button", [](Window& d) { simulate_click(d.push_button("按钮_取消"_gbk)); }},
    };
    for (const Case& c : cases) {
        TaskEntry entry;
        // The task runs inside run_modal after the created handler has set entry.dialog; c and
        // entry are captured by reference and stay alive until run_modal returns.
        post_to_window_thread([&] { c.end(*entry.dialog); });
        EXPECT_EQ(Window::run_modal(task_dialog(entry)), 0) << c.how;
        EXPECT_EQ(entry.address, "") << c.how;
    }
}

TEST(ModalDialog, RefusedCloseKeepsItOpen) {
    TaskEntry entry;
    WindowLayout layout = task_dialog(entry);
    int asked = 0;
    // The first request is refused (asked becomes 1) and the second accepted (asked becomes 2), so
    // the dialog survives the first request_close and ends at the second.
    layout.on_close_request = [&](Window&) { return ++asked > 1; };
    post_to_window_thread([&] {
        EXPECT_FALSE(entry.dialog->request_close());
        EXPECT_TRUE(entry.dialog->is_open());
        EXPECT_TRUE(entry.dialog->request_close());
    });
    EXPECT_EQ(Window::run_modal(layout), 0);
    EXPECT_EQ(asked, 2);
}

TEST(ModalDialog, EndedInItsCreatedHandlerIsNeverShown) {
    WindowLayout layout;
    layout.caption = "x";
    layout.width = 100;
    layout.height = 80;
    bool shown = true;
    // end_modal inside the created handler ends the dialog before it is ever shown; run_modal
    // returns that code, 5.
    layout.on_created = [&](Window& w) {
        shown = w.visible();
        w.end_modal(5);
    };
    EXPECT_EQ(Window::run_modal(layout), 5);
    EXPECT_FALSE(shown);
}

// A host window whose created event opens a modal dialog: the dialog runs
// before the host is shown; the host shows when the dialog has ended.
TEST(ModalDialog, OpenedFromACreatedHandler) {
    std::vector<std::string> steps;
    WindowLayout wizard;
    wizard.caption = "Pictrawl 在线更新"_gbk;
    wizard.position = Point{50, 50};
    wizard.width = 424;
    wizard.height = 313;
    // The wizard's created handler only posts a task; the task runs inside the wizard's own modal
    // loop and ends it with 3.
    wizard.on_created = [&](Window& w) {
        steps.push_back("wizard created");
        post_to_window_thread([&w, &steps] {
            steps.push_back("wizard running");
            w.end_modal(3);
        });
    };
    WindowLayout host;
    host.caption = "在线更新"_gbk;
    host.position = Point{50, 50};
    host.width = 380;
    host.height = 250;
    host.controls.push_back(control(ControlKind::push_button, "按钮1"_gbk, 136, 112, 80, 32));
    // The host's created handler blocks in run_modal while the wizard runs, so Window::open
    // returns only after the wizard has ended, and the host is not yet visible when its handler
    // starts.
    host.on_created = [&](Window& w) {
        steps.push_back(w.visible() ? "host shown early" : "host created");
        steps.push_back("wizard ended " + std::to_string(Window::run_modal(wizard)));
    };
    auto window = Window::open(host);
    ASSERT_TRUE(window);
    // The host is created first, then the wizard is created, runs and ends with 3, all before open
    // returns; only then is the host shown.
    EXPECT_EQ(steps, (std::vector<std::string>{"host created", "wizard created", "wizard running",
                                               "wizard ended 3"}));
    EXPECT_TRUE(window->visible());
}

}  // namespace
}  // namespace platform::ui

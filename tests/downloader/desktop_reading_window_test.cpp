// The main program's windows as a desktop reads them: over the accessibility
// bus as a screen reader does (the status bar's texts, the close question
// and the update offer as alerts with their texts and buttons, answered
// through the bus; buttons that open a window pressed through the bus, the
// program answering on), and on the X server as a window list does (the
// programs' icon on the main window and the create-task dialog).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/program_icon.h"
#include "platform/ui/shown_message_box.h"
#include "platform/ui/thread_timer.h"
#include "tests/downloader/window_test_fixture.h"
#include "tests/support/wait_for.h"
#include "tests/ui/accessibility_probe.h"
#include "tests/ui/modal_window.h"
#include "tests/ui/window_icons.h"

namespace {

using namespace platform::literals;
using downloader::ToolbarButton;
using test_support::AccessibilityBus;
using test_support::AccessibilityProbe;
using test_support::AccessibleNode;
using test_support::Reply;
using test_support::run_until;

// An alert of the program whose text is `text` (UTF-8).
std::optional<AccessibleNode> wait_for_alert(AccessibilityBus& bus, const std::string& text) {
    return bus.wait_for_window([&](const AccessibleNode& window) {
        return window.role == "alert" && window.find("label", text) != nullptr;
    });
}

// The box's button `caption` pressed through the bus; when the box never
// came, it is answered `fallback` so that the test goes on.
bool press(AccessibilityBus& bus, const std::optional<AccessibleNode>& alert,
           const std::string& caption, platform::ui::MessageAnswer fallback) {
    const AccessibleNode* button = alert ? alert->find("push button", caption) : nullptr;
    if (button != nullptr && bus.do_action(*button, "click")) {
        return true;
    }
    platform::ui::post_to_window_thread(
        [fallback] { (void)platform::ui::press_message_box_button(fallback); });
    return false;
}

class MainWindowOnTheBus : public test_support::MainWindowTest {
  protected:
    void SetUp() override {
        if (!test_support::in_desktop_session()) {
            GTEST_SKIP() << "not run by tools/desktop_session.sh";
        }
    }
    // The boxes show themselves, as to a user.
    void show_real_boxes() { platform::ui::set_message_responder({}); }
};

TEST_F(MainWindowOnTheBus, StatusBarTextsAndTheCloseQuestion) {
    downloader::MainWindowOptions options;
    options.clock_period = std::chrono::hours(1);  // "  现行时间" stays
    ASSERT_TRUE(open_main_window(options));
    main_window->set_status_text(1, "  图片数量：12"_gbk);
    ASSERT_TRUE(run_until([&] { return status_bar().part_text(1) == "  图片数量：12"_gbk; }));
    show_real_boxes();

    std::optional<AccessibleNode> frame;
    std::optional<AccessibleNode> question;
    bool pressed = false;
    AccessibilityProbe probe([&](AccessibilityBus& bus) {
        frame = bus.wait_for_window([](const AccessibleNode& w) {
            return w.role == "frame" && w.name == "Pictrawl" && w.find("statusbar") != nullptr;
        });
        question = wait_for_alert(bus, "请确认已经结束了下载任务，需要关闭软件？");
        pressed = press(bus, question, "否", platform::ui::MessageAnswer::no);
    });
    EXPECT_FALSE(window().request_close());
    ASSERT_TRUE(probe.finish());

    ASSERT_TRUE(frame.has_value()) << "the main window is not on the bus";
    const AccessibleNode* bar = frame->find("statusbar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->names_of("label"),
              (std::vector<std::string>{"", "  图片数量：12", "  现行时间"}));
    // The toolbar's buttons, as before.
    EXPECT_EQ(frame->names_of("push button"),
              (std::vector<std::string>{"新建任务", "开始分析", "开始下载", "停止任务", "离线下载",
                                        "打开目录", "使用帮助"}));

    ASSERT_TRUE(question.has_value()) << "the close question is not on the bus";
    EXPECT_EQ(question->name, "询问");
    EXPECT_EQ(question->names_of("push button"), (std::vector<std::string>{"是", "否"}));
    EXPECT_TRUE(pressed);
    // "否": the window stays, nothing ends.
    EXPECT_TRUE(window().is_open());
    EXPECT_TRUE(end_codes.empty());
}

TEST_F(MainWindowOnTheBus, TheUpdateOfferIsAnAlert) {
    server.route("/gengxin/version.txt", Reply::ok("1.0.1023", "text/plain"));
    show_real_boxes();
    std::optional<AccessibleNode> offer;
    std::optional<AccessibleNode> notice;
    bool declined = false;
    bool closed = false;
    AccessibilityProbe probe([&](AccessibilityBus& bus) {
        offer = wait_for_alert(bus, "发现最新版本，当前版本需要升级！是否现在升级？");
        declined = press(bus, offer, "否", platform::ui::MessageAnswer::no);
        notice = wait_for_alert(bus, "请升级至最新版本使用！");
        closed = press(bus, notice, "确定", platform::ui::MessageAnswer::ok);
    });
    // The check runs while the window is built; the program then ends.
    EXPECT_TRUE(open_main_window());
    ASSERT_TRUE(probe.finish());

    ASSERT_TRUE(offer.has_value()) << "the update offer is not on the bus";
    EXPECT_EQ(offer->name, "询问");
    EXPECT_EQ(offer->names_of("push button"), (std::vector<std::string>{"是", "否"}));
    EXPECT_TRUE(declined);
    ASSERT_TRUE(notice.has_value()) << "the notice after 否 is not on the bus";
    EXPECT_EQ(notice->names_of("push button"), std::vector<std::string>{"确定"});
    EXPECT_TRUE(closed);
    EXPECT_EQ(end_codes, std::vector<int>{0});
    EXPECT_FALSE(window().visible());
}

// What a screen reader's user does to a button that opens a window, and what
// the program did meanwhile.
struct PressedThroughTheBus {
    bool clicked = false;                // the click was asked for and acknowledged
    bool answered = false;               // the question after it was answered
    bool opened = false;                 // the window it opens showed
    std::optional<AccessibleNode> read;  // that window read over the bus after a key
    bool closed = false;                 // that window closed again
};

// Probe thread. The button `caption` of the window `holder` finds is clicked
// through a connection of its own, which asks one more question and goes, as
// such clients do. Once the window the click opens shows (`open`, kept by
// the window thread), the user presses Tab; a screen reader then reads that
// window (`opened`) and closes it with its button `close_button`, or with
// Escape when none is given.
PressedThroughTheBus press_through_the_bus(const std::function<bool(const AccessibleNode&)>& holder,
                                           const std::string& caption,
                                           const std::atomic<bool>& open,
                                           const std::function<bool(const AccessibleNode&)>& opened,
                                           const std::optional<std::string>& close_button) {
    PressedThroughTheBus run;
    {
        AccessibilityBus voice_control;
        const std::optional<AccessibleNode> window = voice_control.wait_for_window(holder);
        const AccessibleNode* button = window ? window->find("push button", caption) : nullptr;
        if (button == nullptr) {
            return run;
        }
        run.clicked = voice_control.do_action(*button, "click");
        run.answered = voice_control.answers(*button);
    }
    run.opened = test_support::wait_for([&] { return open.load(); });
    if (!run.opened) {
        return run;
    }
    platform::ui::post_to_window_thread(
        [] { (void)test_support::press_key(test_support::Key::tab); });
    AccessibilityBus screen_reader;
    run.read = screen_reader.wait_for_window(opened);
    if (!run.read) {
        return run;  // the program no longer answers
    }
    if (close_button) {
        const AccessibleNode* button = run.read->find("push button", *close_button);
        if (button == nullptr || !screen_reader.do_action(*button, "click")) {
            return run;
        }
    } else {
        platform::ui::post_to_window_thread(
            [] { (void)test_support::press_key(test_support::Key::escape); });
    }
    run.closed = test_support::wait_for([&] { return !open.load(); });
    return run;
}

bool is_main_window(const AccessibleNode& w) {
    return w.role == "frame" && w.name == "Pictrawl" &&
           w.find("push button", "新建任务") != nullptr;
}

bool is_create_task_dialog(const AccessibleNode& w) {
    return w.name == "创建图片下载任务" && w.find("push button", "创建") != nullptr;
}

// Keeps `open` telling whether the modal window titled `title` takes the
// input (window thread). Once `done` holds, what is still open goes (a
// message box, then the create-task dialog), so that a test whose probe
// stopped short ends all the same.
class ModalWindowWatch {
  public:
    ModalWindowWatch(std::string title, const std::atomic<bool>& done)
        : timer_(platform::ui::start_thread_timer(
              std::chrono::milliseconds(5), [this, title = std::move(title), &done] {
                  open = test_support::modal_window_title() == title;
                  if (done &&
                      !platform::ui::press_message_box_button(platform::ui::MessageAnswer::ok)) {
                      if (platform::ui::Window* dialog =
                              downloader::CreateTaskWindow::open_dialog()) {
                          dialog->close();
                      }
                  }
              })) {}
    ~ModalWindowWatch() { platform::ui::stop_thread_timer(timer_); }
    ModalWindowWatch(const ModalWindowWatch&) = delete;
    ModalWindowWatch& operator=(const ModalWindowWatch&) = delete;

    std::atomic<bool> open{false};

  private:
    platform::ui::TimerId timer_;
};

TEST_F(MainWindowOnTheBus, NewTaskPressedThroughTheBusLeavesTheProgramAnswering) {
    ASSERT_TRUE(open_main_window());
    std::atomic<bool> done{false};
    ModalWindowWatch dialog("创建图片下载任务", done);
    PressedThroughTheBus run;
    AccessibilityProbe probe([&](AccessibilityBus&) {
        run = press_through_the_bus(is_main_window, "新建任务", dialog.open, is_create_task_dialog,
                                    std::nullopt);
        done = true;
    });
    ASSERT_TRUE(probe.finish());

    EXPECT_TRUE(run.clicked);
    EXPECT_TRUE(run.answered);
    ASSERT_TRUE(run.opened) << "the create-task dialog did not open";
    ASSERT_TRUE(run.read.has_value()) << "no answer on the bus after the key";
    EXPECT_EQ(run.read->names_of("push button"),
              (std::vector<std::string>{"查看代码", "创建", "取消"}));
    // The edit boxes go by their labels.
    EXPECT_EQ(run.read->names_of("text"), (std::vector<std::string>{"网站地址：", "任务名称："}));
    EXPECT_TRUE(run.closed) << "Escape did not close the dialog";
    EXPECT_TRUE(window().is_open());
}

TEST_F(MainWindowOnTheBus, CreateWithoutAddressPressedThroughTheBusLeavesTheProgramAnswering) {
    ASSERT_TRUE(open_main_window());
    show_real_boxes();
    std::atomic<bool> done{false};
    ModalWindowWatch box("Pictrawl", done);
    PressedThroughTheBus run;
    AccessibilityProbe probe([&](AccessibilityBus&) {
        run = press_through_the_bus(
            is_create_task_dialog, "创建", box.open,
            [](const AccessibleNode& w) {
                return w.role == "alert" && w.find("label", "请输入需要下载图片的地址！");
            },
            std::nullopt);
        done = true;
    });
    // The dialog runs until the probe is done.
    EXPECT_TRUE(click(ToolbarButton::new_task));
    ASSERT_TRUE(probe.finish());

    EXPECT_TRUE(run.clicked);
    EXPECT_TRUE(run.answered);
    ASSERT_TRUE(run.opened) << "the message box did not open";
    ASSERT_TRUE(run.read.has_value()) << "no answer on the bus after the key";
    EXPECT_EQ(run.read->names_of("push button"), std::vector<std::string>{"确定"});
    EXPECT_TRUE(run.closed) << "Escape did not close the message box";
    EXPECT_TRUE(task.task_name().empty());
}

void expect_program_icon(const test_support::WindowIcons& window) {
    const std::vector<platform::ui::Picture> drawn = platform::ui::program_icon_pictures();
    ASSERT_EQ(window.icons.size(), drawn.size()) << window.title;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_TRUE(test_support::same_icon(window.icons[i], drawn[i]))
            << window.title << ": the icon of " << platform::ui::program_icon_sizes[i] << " pixels";
    }
}

using MainWindowIcon = test_support::MainWindowTest;

TEST_F(MainWindowIcon, OnTheMainWindowAndTheCreateTaskDialog) {
    // The main window of an earlier test may still await the toolkit's
    // deferred destruction: it goes first.
    ASSERT_TRUE(run_until([] { return test_support::read_window_icons(::getpid()).empty(); }));
    ASSERT_TRUE(open_main_window());
    std::vector<test_support::WindowIcons> shown;
    platform::ui::post_to_window_thread([&] {
        platform::ui::Window* dialog = downloader::CreateTaskWindow::open_dialog();
        if (dialog == nullptr)
            return;
        shown = test_support::read_window_icons(::getpid());
        platform::ui::simulate_click(
            dialog->push_button(downloader::create_task_names::cancel_button()));
    });
    EXPECT_TRUE(click(ToolbarButton::new_task));

    std::vector<std::string> titles;
    for (const auto& window : shown) {
        titles.push_back(window.title);
        expect_program_icon(window);
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pictrawl", "创建图片下载任务"}));
}

}  // namespace

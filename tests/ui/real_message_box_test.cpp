// The layer's own message boxes (no responder): shown modally with their
// title, icon and the program's own button captions, answered by pressing a
// button of the box from a timer that ticks inside the box's modal loop.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shown_message_box.h"
#include "platform/ui/thread_timer.h"
#include "platform/ui/window_thread.h"
#include "tests/ui/screenshot.h"

namespace platform::ui {
namespace {

using namespace platform::literals;
using namespace std::chrono_literals;

// While it lives, a timer that ticks inside a box's modal loop takes what
// the box shows and presses the button that gives `answer`, once.
class BoxPresser {
  public:
    explicit BoxPresser(MessageAnswer answer)
        : timer_(start_thread_timer(5ms, [this, answer] {
              if (busy_) {
                  return;  // taking the picture dispatches events: ticks nest
              }
              busy_ = true;
              auto box = shown_message_box();
              if (!box || box->picture.empty()) {
                  busy_ = false;  // not shown yet
                  return;
              }
              box_ = std::move(box);
              EXPECT_TRUE(press_message_box_button(answer));
          })) {}
    ~BoxPresser() { stop_thread_timer(timer_); }
    BoxPresser(const BoxPresser&) = delete;
    BoxPresser& operator=(const BoxPresser&) = delete;

    const std::optional<ShownMessageBox>& box() const { return box_; }

  private:
    bool busy_ = false;
    std::optional<ShownMessageBox> box_;
    TimerId timer_;
};

struct Shown {
    MessageAnswer answer = MessageAnswer::dismissed;
    std::optional<ShownMessageBox> box;
};
Shown show_and_press(std::string_view text, std::string_view title, MessageIcon icon,
                     MessageButtons buttons, MessageAnswer press) {
    BoxPresser presser(press);
    const MessageAnswer answer = show_message_box(text, title, icon, buttons);
    return Shown{answer, presser.box()};
}

// Colour channels within a small tolerance (the toolkit's own blending).
bool near(Colour a, Colour b, int tolerance = 3) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

TEST(RealMessageBox, ButtonsAnswerAndReadInChineseWhateverTheLocale) {
    set_program_caption("Pictrawl");
    struct Case {
        MessageButtons buttons;
        MessageAnswer pressed;
        std::string title;
        std::string shown_title;
        std::vector<std::string> labels;  // UTF-8
    };
    const Case cases[] = {
        {MessageButtons::yes_no, MessageAnswer::yes, "询问"_gbk, "询问"_gbk, {"是", "否"}},
        {MessageButtons::yes_no, MessageAnswer::no, "询问"_gbk, "询问"_gbk, {"是", "否"}},
        {MessageButtons::ok, MessageAnswer::ok, "", "Pictrawl", {"确定"}},
    };
    for (const Case& c : cases) {
        const Shown shown = show_and_press("发现最新版本，当前版本需要升级！是否现在升级？"_gbk,
                                           c.title, MessageIcon::question, c.buttons, c.pressed);
        EXPECT_EQ(shown.answer, c.pressed) << gbk_to_utf8(c.title);
        ASSERT_TRUE(shown.box.has_value());
        EXPECT_EQ(shown.box->record.title, c.shown_title);
        EXPECT_EQ(shown.box->record.text, "发现最新版本，当前版本需要升级！是否现在升级？"_gbk);
        std::vector<std::string> labels;
        for (const std::string& label : shown.box->button_labels) {
            labels.push_back(gbk_to_utf8(label));
        }
        EXPECT_EQ(labels, c.labels);
    }
}

// Each kind of box draws its icon: the icon area reads back as the icon
// over the box's ground, and the four icons differ. Writes a screenshot of
// each kind.
TEST(RealMessageBox, DrawsTheIconOfItsKind) {
    set_program_caption("Pictrawl");
    struct Case {
        const char* name;
        std::string text;
        std::string title;
        MessageIcon icon;
        MessageButtons buttons;
        MessageAnswer press;
    };
    const Case cases[] = {
        {"plain", "请点击 [新建任务] 创建新下载！"_gbk, "", MessageIcon::none, MessageButtons::ok,
         MessageAnswer::ok},
        {"question", "请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk,
         MessageIcon::question, MessageButtons::yes_no, MessageAnswer::no},
        {"exclamation", "没有内容可以显示！...."_gbk, "", MessageIcon::exclamation,
         MessageButtons::ok, MessageAnswer::ok},
        {"information", "添加完成"_gbk, "", MessageIcon::information, MessageButtons::ok,
         MessageAnswer::ok},
        {"error", "提交错误！"_gbk, "", MessageIcon::error, MessageButtons::ok, MessageAnswer::ok},
    };
    std::vector<Picture> icons;
    for (const Case& c : cases) {
        const Shown shown = show_and_press(c.text, c.title, c.icon, c.buttons, c.press);
        EXPECT_EQ(shown.answer, c.press) << c.name;
        ASSERT_TRUE(shown.box.has_value()) << c.name;
        const ShownMessageBox& box = *shown.box;
        test_support::save_screenshot(box.picture, std::string("message_boxes/") + c.name);
        EXPECT_EQ(box.record.icon, c.icon) << c.name;
        if (c.icon == MessageIcon::none) {
            EXPECT_EQ(box.icon_area, Rect{}) << c.name;
            continue;
        }
        ASSERT_EQ(box.icon_area.width, 32) << c.name;
        const Colour ground = box.picture.pixel(1, 1);
        const Picture expected = message_icon_picture(c.icon, ground);
        const Picture shown_icon = box.picture.crop(box.icon_area);
        ASSERT_EQ(shown_icon.width(), expected.width()) << c.name;
        int differing = 0;
        int coloured = 0;  // pixels that are not the ground
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                differing += near(shown_icon.pixel(x, y), expected.pixel(x, y)) ? 0 : 1;
                coloured += near(shown_icon.pixel(x, y), ground, 12) ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << c.name << ": the icon area is not the icon";
        EXPECT_GT(coloured, 300) << c.name << ": the icon area is nearly empty";
        icons.push_back(expected);
    }
    // Information and question share their colour, not their mark.
    for (std::size_t a = 0; a < icons.size(); ++a) {
        for (std::size_t b = a + 1; b < icons.size(); ++b) {
            int differing = 0;
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    differing += near(icons[a].pixel(x, y), icons[b].pixel(x, y)) ? 0 : 1;
                }
            }
            EXPECT_GT(differing, 20) << "icons " << a << " and " << b << " look alike";
        }
    }
}

TEST(RealMessageBox, WorkerWaitsUntilTheBoxIsClosed) {
    Completion done;
    bool answer = true;
    std::thread worker([&] {
        answer = ask_question("请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk);
        done.signal();
    });
    // The worker's box opens on this thread while it dispatches and stays
    // open (the worker waiting) until a button is pressed.
    BoxPresser presser(MessageAnswer::no);
    EXPECT_TRUE(wait_until_done(done, 10s));
    worker.join();
    ASSERT_TRUE(presser.box().has_value());
    EXPECT_EQ(presser.box()->record.title, "询问"_gbk);
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace platform::ui

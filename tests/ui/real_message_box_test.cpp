// The toolkit's own message boxes (no responder): shown modally with their
// title, answered by pressing a button of the box, which the test does from
// a task that runs inside the box's modal loop.

#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/message_box.h"
#include "platform/ui/thread_timer.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {
namespace {

using namespace platform::literals;

// GTK's answers of a dialog's buttons.
constexpr int gtk_response_ok = -5;
constexpr int gtk_response_yes = -8;
constexpr int gtk_response_no = -9;

// Presses a button of every open GTK message box; returns the titles (UTF-8)
// of the boxes it answered. GTK is reached at run time (no GTK headers).
std::vector<std::string> answer_open_boxes(int response) {
    using ListToplevels = GList* (*)();
    using Respond = void (*)(void*, int);
    using Title = const char* (*)(void*);
    const auto list =
        reinterpret_cast<ListToplevels>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    const auto title = reinterpret_cast<Title>(dlsym(RTLD_DEFAULT, "gtk_window_get_title"));
    std::vector<std::string> titles;
    if (!list || !respond || !title) {
        ADD_FAILURE() << "GTK not found";
        return titles;
    }
    const GType box_type = g_type_from_name("GtkMessageDialog");
    GList* windows = list();
    for (GList* w = windows; w != nullptr; w = w->next) {
        if (box_type != 0 &&
            g_type_check_instance_is_a(static_cast<GTypeInstance*>(w->data), box_type)) {
            const char* text = title(w->data);
            titles.emplace_back(text ? text : "");
            respond(w->data, response);
        }
    }
    g_list_free(windows);
    return titles;
}

TEST(RealMessageBox, ShowsTitleAndReturnsTheButtonPressed) {
    set_program_caption("Pictrawl");
    struct Case {
        int pressed;
        MessageButtons buttons;
        std::string title;
        MessageAnswer expected;
        std::string shown_title;  // UTF-8
    };
    const Case cases[] = {
        {gtk_response_yes, MessageButtons::yes_no, "询问"_gbk, MessageAnswer::yes, "询问"},
        {gtk_response_no, MessageButtons::yes_no, "询问"_gbk, MessageAnswer::no, "询问"},
        {gtk_response_ok, MessageButtons::ok, "", MessageAnswer::ok, "Pictrawl"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> answered;
        post_to_window_thread([&] { answered = answer_open_boxes(c.pressed); });
        EXPECT_EQ(show_message_box("发现最新版本，当前版本需要升级！是否现在升级？"_gbk, c.title,
                                   MessageIcon::question, c.buttons),
                  c.expected)
            << c.shown_title;
        EXPECT_EQ(answered, std::vector<std::string>{c.shown_title});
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
    // open (the worker waiting) until a button is pressed: a timer, which
    // ticks inside the box's modal loop, presses it.
    std::vector<std::string> answered;
    const TimerId presser = start_thread_timer(std::chrono::milliseconds(10), [&] {
        if (answered.empty()) {
            answered = answer_open_boxes(gtk_response_no);
        }
    });
    EXPECT_TRUE(wait_until_done(done, std::chrono::seconds(10)));
    stop_thread_timer(presser);
    worker.join();
    EXPECT_EQ(answered, std::vector<std::string>{"询问"});
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace platform::ui

// The program's own message loop (a test program of its own: the toolkit
// starts once per process, here through run_application).

#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event_pump.h"
#include "platform/text.h"
#include "platform/ui/message_recorder.h"
#include "platform/ui/thread_timer.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {
namespace {

using namespace platform::literals;

// The loop runs the start window's timer, a thread timer, tasks and a
// message box of a worker; closing the last window ends it with code 0, and
// the layer then refuses work instead of blocking a worker.
TEST(Application, MessageLoopServesWorkersUntilTheLastWindowCloses) {
    MessageRecorder boxes;
    boxes.plan_answer(MessageAnswer::no);
    std::unique_ptr<Window> window;
    std::thread worker;
    std::atomic<int> thread_ticks{0};
    int window_ticks = 0;
    bool answer = true;
    bool started_on_window_thread = false;

    const int rc = run_application([&] {
        started_on_window_thread = platform::on_window_thread();
        WindowLayout layout;
        layout.caption = "Pictrawl";
        layout.width = 300;
        layout.height = 200;
        layout.visible = false;  // shown by the created handler
        layout.on_created = [](Window& w) { w.show(); };
        layout.timers = {
            {"时钟"_gbk, std::chrono::milliseconds(5), [&](Window&) { ++window_ticks; }}};
        window = Window::open(layout);
        start_thread_timer(std::chrono::milliseconds(5), [&] { ++thread_ticks; });
        worker = std::thread([&] {
            answer = ask_question("请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk);
            while (thread_ticks.load() < 3 ||
                   call_on_window_thread([&] { return window_ticks; }) < 3) {
                std::this_thread::yield();
            }
            post_to_window_thread([&] { window->close(); });
        });
        return window != nullptr;
    });
    worker.join();

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(started_on_window_thread);
    EXPECT_FALSE(answer);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().title, "询问"_gbk);
    EXPECT_GE(window_ticks, 3);
    EXPECT_FALSE(application_running());
    // After the end: nothing runs, nobody blocks.
    bool ran = false;
    std::thread late([&] { ran = call_on_window_thread([] { return true; }); });
    late.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(Window::open(WindowLayout{}), nullptr);
    EXPECT_EQ(show_message_box("x", "", MessageIcon::none, MessageButtons::ok),
              MessageAnswer::dismissed);
}

}  // namespace
}  // namespace platform::ui

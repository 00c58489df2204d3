// The window thread: tasks marshalled from workers, message boxes shown for
// workers, waits that dispatch events (also nested), thread timers.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event_pump.h"
#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/message_recorder.h"
#include "platform/ui/thread_timer.h"
#include "platform/ui/window_thread.h"
#include "tests/ui/dispatch_probe.h"

namespace platform::ui {
namespace {

using namespace platform::literals;
using namespace std::chrono_literals;

// Joins its thread at the end of the scope, dispatching meanwhile, so that a
// worker blocked on the window thread can finish.
class Worker {
  public:
    explicit Worker(std::function<void()> body)
        : done_(), thread_([this, body = std::move(body)] {
              body();
              done_.signal();
          }) {}
    ~Worker() {
        EXPECT_TRUE(wait_until_done(done_, 10s));
        thread_.join();
    }
    const Completion& done() const { return done_; }

  private:
    Completion done_;
    std::thread thread_;
};

TEST(WindowThread, TasksFromWorkersRunInOrderOnTheWindowThread) {
    const std::thread::id window_thread = std::this_thread::get_id();
    std::vector<int> order;
    bool all_on_window_thread = true;
    {
        Worker worker([&] {
            for (int i = 0; i < 100; ++i) {
                post_to_window_thread([&, i] {
                    order.push_back(i);
                    all_on_window_thread &= std::this_thread::get_id() == window_thread;
                });
            }
        });
    }
    run_events_until([&] { return order.size() == 100; });
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_TRUE(all_on_window_thread);
}

TEST(WindowThread, CallReturnsAValueAndRunsAtOnceOnTheWindowThread) {
    std::thread::id ran_on;
    int from_worker = 0;
    {
        Worker worker([&] {
            from_worker = call_on_window_thread([&] {
                ran_on = std::this_thread::get_id();
                return 42;
            });
        });
    }
    EXPECT_EQ(from_worker, 42);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    // On the window thread: directly, nothing queued.
    bool ran = false;
    call_on_window_thread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(WindowThread, WorkerBlocksOnItsMessageBoxAndGetsTheAnswer) {
    set_program_caption("Pictrawl");
    MessageRecorder boxes;
    boxes.plan_answer(MessageAnswer::no);
    std::atomic<int> answer{-1};
    {
        Worker worker([&] {
            answer =
                ask_question("请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk) ? 1 : 0;
        });
    }
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last(),
              (MessageRecord{"请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk,
                             MessageIcon::question, MessageButtons::yes_no}));
}

TEST(WindowThread, PumpRunsPendingEventsOnTheWindowThreadOnly) {
    bool ran = false;
    post_to_window_thread([&] { ran = true; });
    {
        Worker worker([] { platform::let_pending_events_run(); });
    }
    // (The worker's join dispatched events; queue another one.)
    ran = false;
    post_to_window_thread([&] { ran = true; });
    platform::let_pending_events_run();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(platform::on_window_thread());
}

// The window thread is never assumed silent: on a desktop the accessibility
// bridge and other parts of the toolkit deliver events of their own at any
// time, and any dispatched event ends a wait.
TEST(Wait, EndsOnCompletionTimeOutOrEvent) {
    // Completion already signalled.
    Completion done;
    done.signal();
    EXPECT_EQ(wait_dispatching(done, 1s), WaitResult::completed);

    // Nothing of ours happens: each wait ends with an event of the toolkit's
    // or, once the toolkit is quiet, after the whole time-out.
    Completion never;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    WaitResult result = WaitResult::event_dispatched;
    auto waited = std::chrono::steady_clock::duration::zero();
    while (result == WaitResult::event_dispatched && std::chrono::steady_clock::now() < deadline) {
        const auto start = std::chrono::steady_clock::now();
        result = wait_dispatching(never, 20ms);
        waited = std::chrono::steady_clock::now() - start;
    }
    EXPECT_EQ(result, WaitResult::timed_out) << "the toolkit never went quiet for 20 ms";
    EXPECT_GE(waited, 20ms);

    // A posted task is an event: a wait returns after handling it (or after
    // an event of the toolkit's that came first).
    bool handled = false;
    post_to_window_thread([&] { handled = true; });
    while (!handled) {
        ASSERT_EQ(wait_dispatching(never, 10s), WaitResult::event_dispatched);
    }

    // A worker's end wakes the wait, events or not.
    Completion worker_done;
    std::thread worker([&] { worker_done.signal(); });
    EXPECT_TRUE(wait_until_done(worker_done, 10s));
    EXPECT_EQ(wait_dispatching(worker_done, 10s), WaitResult::completed);
    worker.join();
}

TEST(Wait, OffTheWindowThreadItWaitsForTheCompletionAlone) {
    Completion done;
    WaitResult first = WaitResult::event_dispatched;
    WaitResult second = WaitResult::event_dispatched;
    std::thread worker([&] {
        first = wait_dispatching(done, 10ms);
        done.signal();
        second = wait_dispatching(done, 10ms);
    });
    worker.join();
    EXPECT_EQ(first, WaitResult::timed_out);
    EXPECT_EQ(second, WaitResult::completed);
}

// Each tick of a timer re-arms the wait, so a worker that takes longer than
// the time-out is still waited for while the timer runs; without it the
// time-out passes. (The timer is a source of the window thread's own: however
// late the thread runs, its tick is due before the wait's time-out.)
TEST(Wait, EventsReArmTheTimeOut) {
    std::atomic<int> ticks{0};
    const TimerId timer = start_thread_timer(10ms, [&] { ++ticks; });
    Completion done;
    std::atomic<bool> release{false};
    const auto started = std::chrono::steady_clock::now();
    std::thread worker([&] {
        while ((std::chrono::steady_clock::now() - started < 600ms || ticks.load() < 5) &&
               !release.load()) {
            std::this_thread::yield();
        }
        done.signal();
    });
    EXPECT_TRUE(wait_until_done(done, 200ms)) << "ticks every 10 ms keep a 200 ms wait alive";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
    worker.join();
    stop_thread_timer(timer);

    Completion never;
    run_pending_events();
    EXPECT_FALSE(wait_until_done(never, 30ms));
    release = true;
}

// A handler that runs inside one wait starts another wait; a thread timer
// ticks in both. Each wait ends on its own completion only.
TEST(Wait, NestedWaitsWhileAThreadTimerTicks) {
    std::atomic<int> ticks{0};
    const TimerId timer = start_thread_timer(2ms, [&] { ++ticks; });

    Completion outer_done;
    Completion inner_done;
    std::atomic<bool> inner_started{false};
    std::atomic<bool> release_inner{false};
    int ticks_at_inner_start = 0;
    int ticks_at_inner_end = 0;
    bool inner_result = false;
    bool outer_signalled_during_inner = false;
    std::vector<std::string> order;

    // The outer worker ends while the inner wait still runs.
    std::thread outer_worker([&] {
        while (!inner_started.load()) {
            std::this_thread::yield();
        }
        outer_done.signal();
        release_inner = true;
    });
    std::thread inner_worker([&] {
        while (!release_inner.load() || ticks.load() < ticks_at_inner_start + 5) {
            std::this_thread::yield();
        }
        inner_done.signal();
    });
    post_to_window_thread([&] {
        order.push_back("inner wait starts");
        ticks_at_inner_start = ticks.load();
        inner_started = true;
        inner_result = wait_until_done(inner_done, 5s);
        outer_signalled_during_inner = outer_done.signalled();
        ticks_at_inner_end = ticks.load();
        order.push_back("inner wait ends");
    });
    const int ticks_before = ticks.load();
    const bool outer_result = wait_until_done(outer_done, 5s);
    order.push_back("outer wait ends");
    outer_worker.join();
    inner_worker.join();
    stop_thread_timer(timer);

    EXPECT_TRUE(inner_result);
    EXPECT_TRUE(outer_result);
    EXPECT_TRUE(outer_signalled_during_inner) << "the outer worker ended during the inner wait";
    EXPECT_GE(ticks_at_inner_end - ticks_at_inner_start, 5) << "the timer ticked in the inner wait";
    EXPECT_GE(ticks_at_inner_start, ticks_before);
    EXPECT_EQ(order, (std::vector<std::string>{"inner wait starts", "inner wait ends",
                                               "outer wait ends"}));
}

TEST(ThreadTimer, TicksOnlyWhileDispatchingAndNeverCatchesUp) {
    std::atomic<int> ticks{0};
    std::thread::id ticked_on;
    const TimerId timer = start_thread_timer(5ms, [&] {
        ++ticks;
        ticked_on = std::this_thread::get_id();
    });
    EXPECT_NE(timer, 0u);
    ASSERT_TRUE(run_events_until([&] { return ticks.load() >= 1; }));
    EXPECT_EQ(ticked_on, std::this_thread::get_id());
    stop_thread_timer(timer);
    // The window thread is busy for ten periods and dispatches nothing.
    std::atomic<int> slow_ticks{0};
    const TimerId slow = start_thread_timer(50ms, [&] { ++slow_ticks; });
    const auto busy_until = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < busy_until) {
    }
    EXPECT_EQ(slow_ticks.load(), 0);
    // One pending tick, not ten. Dispatching it may itself outlast a period
    // on a loaded machine, which lets one more tick in, never the backlog.
    run_pending_events();
    EXPECT_GE(slow_ticks.load(), 1);
    EXPECT_LE(slow_ticks.load(), 2);
    stop_thread_timer(slow);
    stop_thread_timer(slow);  // twice: ignored
    const int stopped_at = ticks.load();
    const int slow_stopped_at = slow_ticks.load();
    ASSERT_TRUE(test_support::dispatch_for_ticks(5ms, 4));
    EXPECT_EQ(ticks.load(), stopped_at);
    EXPECT_EQ(slow_ticks.load(), slow_stopped_at);
}

TEST(ThreadTimer, RoutineMayStopItsOwnTimer) {
    int ticks = 0;
    TimerId timer = 0;
    timer = start_thread_timer(1ms, [&] {
        ++ticks;
        stop_thread_timer(timer);
    });
    ASSERT_TRUE(run_events_until([&] { return ticks >= 1; }));
    ASSERT_TRUE(test_support::dispatch_for_ticks(1ms, 5));
    EXPECT_EQ(ticks, 1);
}

TEST(ThreadTimer, StartedFromAWorkerTicksOnTheWindowThread) {
    std::atomic<int> ticks{0};
    std::thread::id ticked_on;
    TimerId timer = 0;
    std::thread worker([&] {
        timer = start_thread_timer(2ms, [&] {
            ticked_on = std::this_thread::get_id();
            ++ticks;
        });
    });
    worker.join();
    EXPECT_TRUE(run_events_until([&] { return ticks.load() >= 2; }));
    EXPECT_EQ(ticked_on, std::this_thread::get_id());
    stop_thread_timer(timer);
}

}  // namespace
}  // namespace platform::ui

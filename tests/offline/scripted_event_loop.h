#pragma once
// An event loop for the gateway client's engine tests, installed while it
// lives. Its clock is the test's: a wait either reports one of the planned
// events (and runs what the test gave for it), or, with none planned, is
// said to have run out at once when `waits_time_out` is set; otherwise it
// blocks until the worker ends. Timers tick only when the test calls
// tick_timers(). Every wait's time-out is recorded.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/event_loop.h"

namespace test_support {

class ScriptedEventLoop final : public platform::EventLoop {
  public:
    ScriptedEventLoop() : replaced_(platform::install_event_loop(this)) {}
    ~ScriptedEventLoop() override { (void)platform::install_event_loop(replaced_); }
    ScriptedEventLoop(const ScriptedEventLoop&) = delete;
    ScriptedEventLoop& operator=(const ScriptedEventLoop&) = delete;

    // The next waits each report an event; `during` runs as its handler.
    void plan_events(int count, std::function<void()> during = {}) {
        for (int i = 0; i < count; ++i)
            events_.push_back(during);
    }
    bool waits_time_out = false;

    std::vector<std::chrono::milliseconds> wait_timeouts() const { return timeouts_; }

    void tick_timers() {
        for (auto& [id, routine] : timers_)
            routine();
    }
    std::size_t timer_count() const { return timers_.size(); }

    platform::WaitResult wait_once(const platform::Completion& done,
                                   std::chrono::milliseconds timeout) override {
        timeouts_.push_back(timeout);
        if (done.signalled())
            return platform::WaitResult::completed;
        if (!events_.empty()) {
            const auto during = events_.front();
            events_.pop_front();
            if (during)
                during();
            return platform::WaitResult::event_dispatched;
        }
        if (waits_time_out)
            return platform::WaitResult::timed_out;
        return done.block_until_signalled(timeout) ? platform::WaitResult::completed
                                                   : platform::WaitResult::timed_out;
    }

    platform::TimerId start_timer(std::chrono::milliseconds,
                                  std::function<void()> routine) override {
        timers_[++last_timer_] = std::move(routine);
        return last_timer_;
    }
    void stop_timer(platform::TimerId id) override { timers_.erase(id); }

  private:
    platform::EventLoop* replaced_;
    std::deque<std::function<void()>> events_;
    std::vector<std::chrono::milliseconds> timeouts_;
    std::map<platform::TimerId, std::function<void()>> timers_;
    platform::TimerId last_timer_ = 0;
};

}  // namespace test_support

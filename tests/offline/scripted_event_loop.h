#pragma once
// An event loop for the gateway client's engine tests, installed while it
// lives. Its clock is the test's: a wait either reports one of the planned
// events (and runs what the test gave for it), or, with none planned, is
// said to have run out at once when `waits_time_out` is set; otherwise it
// blocks until the worker ends. Timers tick only when the test calls
// tick_timers(). Every wait's time-out is recorded.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "offline/event_loop.h"

namespace test_support {

class ScriptedEventLoop final : public offline::EventLoop {
  public:
    ScriptedEventLoop() { offline::install_event_loop(this); }
    ~ScriptedEventLoop() override { offline::install_event_loop(nullptr); }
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

    std::shared_ptr<Completion> new_completion() override { return std::make_shared<Signal>(); }

    WaitResult wait_once(const Completion& done, std::chrono::milliseconds timeout) override {
        timeouts_.push_back(timeout);
        if (done.signalled())
            return WaitResult::completed;
        if (!events_.empty()) {
            const auto during = events_.front();
            events_.pop_front();
            if (during)
                during();
            return WaitResult::event_dispatched;
        }
        if (waits_time_out)
            return WaitResult::timed_out;
        return static_cast<const Signal&>(done).block(timeout) ? WaitResult::completed
                                                               : WaitResult::timed_out;
    }

    TimerId start_timer(std::chrono::milliseconds, std::function<void()> routine) override {
        timers_[++last_timer_] = std::move(routine);
        return last_timer_;
    }
    void stop_timer(TimerId id) override { timers_.erase(id); }

  private:
    struct Signal final : Completion {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        bool done = false;
        void signal() override {
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            changed.notify_all();
        }
        bool signalled() const override {
            std::lock_guard lock(mutex);
            return done;
        }
        bool block(std::chrono::milliseconds timeout) const {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, timeout, [this] { return done; });
        }
    };

    std::deque<std::function<void()>> events_;
    std::vector<std::chrono::milliseconds> timeouts_;
    std::map<TimerId, std::function<void()>> timers_;
    TimerId last_timer_ = 0;
};

}  // namespace test_support

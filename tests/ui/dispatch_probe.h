#pragma once
// "Nothing happens" in a window test, asserted without a stretch of wall-clock
// time: dispatch until a fresh probe timer has ticked a number of times.
// Another timer of the same period that still ran would have ticked as well.

#include <chrono>

#include "platform/ui/event_wait.h"
#include "platform/ui/thread_timer.h"

namespace test_support {

// Window thread. True when the probe ticked `ticks` times before a deadline
// that only a hang reaches.
inline bool dispatch_for_ticks(std::chrono::milliseconds period, int ticks) {
    int ticked = 0;
    const platform::ui::TimerId probe =
        platform::ui::start_thread_timer(period, [&ticked] { ++ticked; });
    const bool done =
        platform::ui::run_events_until([&] { return ticked >= ticks; }, std::chrono::seconds(30));
    platform::ui::stop_thread_timer(probe);
    return done;
}

}  // namespace test_support

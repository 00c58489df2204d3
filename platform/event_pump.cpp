/*
 * Holds the pump, the waker and the window thread's id in atomics so any thread may read them; the
 * pump runs only on the named thread, the waker from any thread.
 */
#include "platform/event_pump.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<EventPump> g_pump{nullptr};
std::atomic<EventPump> g_wake{nullptr};
std::atomic<std::thread::id> g_window_thread{};
}  // namespace

void install_event_pump(EventPump pump, std::thread::id window_thread, EventPump wake) {
    g_window_thread.store(window_thread, std::memory_order_release);
    g_wake.store(wake, std::memory_order_release);
    // Storing the pump last means a thread that sees it also sees the id and the waker stored
    // before it.
    g_pump.store(pump, std::memory_order_release);
}

bool on_window_thread() {
    return g_pump.load(std::memory_order_acquire) != nullptr &&
           g_window_thread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void let_pending_events_run() {
    const EventPump pump = g_pump.load(std::memory_order_acquire);
    if (pump && g_window_thread.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        pump();
    }
}

void wake_window_thread() {
    if (const EventPump wake = g_wake.load(std::memory_order_acquire)) {
        wake();
    }
}

}  // namespace platform

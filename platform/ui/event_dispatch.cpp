#include "platform/ui/event_dispatch.h"

#include <glib.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event_pump.h"

namespace platform::ui::detail {

namespace {

// A long batch of posted tasks yields to input and repaints after this time.
constexpr auto task_batch_budget = std::chrono::milliseconds(5);
// dispatch_pending gives up after this many rounds (a source that is ready
// again and again must not hold the caller forever).
constexpr int pending_round_limit = 1000;
// Above input (GDK's events) and the accessibility bus, both at the default
// priority: an activation runs before the next of them.
constexpr int activation_priority = G_PRIORITY_DEFAULT - 1;
// Activations queued and not yet begun; window thread only.
std::size_t g_queued_activations = 0;

std::atomic<LayerState> g_state{LayerState::not_started};
// The event loop the layer's own replaced while it runs.
EventLoop* g_replaced_loop = nullptr;

// Tasks posted to the window thread. Leaked on purpose: workers may still
// post while static objects are destroyed at exit.
struct TaskQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::atomic<std::size_t> size{0};
};
TaskQueue& task_queue() {
    static TaskQueue* queue = new TaskQueue;
    return *queue;
}

GSource* g_task_source = nullptr;

bool take_task(std::function<void()>& task) {
    TaskQueue& queue = task_queue();
    std::lock_guard lock(queue.mutex);
    if (queue.tasks.empty()) {
        return false;
    }
    task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
    queue.size.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

gboolean task_source_prepare(GSource*, gint* timeout) {
    *timeout = -1;
    return task_queue().size.load(std::memory_order_acquire) > 0;
}

gboolean task_source_check(GSource*) {
    return task_queue().size.load(std::memory_order_acquire) > 0;
}

// Runs queued tasks in order. The source may recurse: a task that dispatches
// events (a wait, a modal dialog) runs the next tasks inside; FIFO order holds
// because all rounds take from the one queue.
gboolean task_source_dispatch(GSource*, GSourceFunc, gpointer) {
    const auto start = std::chrono::steady_clock::now();
    std::function<void()> task;
    while (g_state.load(std::memory_order_acquire) == LayerState::running && take_task(task)) {
        task();
        task = nullptr;
        if (std::chrono::steady_clock::now() - start >= task_batch_budget) {
            break;
        }
    }
    // The toolkit does its deferred work (deleting closed windows, updating
    // layouts) in idle time after each event; tasks are events too.
    wxWakeUpIdle();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_task_source_funcs = {
    task_source_prepare, task_source_check, task_source_dispatch, nullptr, nullptr, nullptr};

void pump() {
    dispatch_pending();
}

}  // namespace

LayerState layer_state() {
    return g_state.load(std::memory_order_acquire);
}

void begin_layer() {
    if (g_state.load() != LayerState::not_started) {
        return;
    }
    g_task_source = g_source_new(&g_task_source_funcs, sizeof(GSource));
    g_source_set_priority(g_task_source, G_PRIORITY_DEFAULT);
    g_source_set_can_recurse(g_task_source, TRUE);
    g_source_attach(g_task_source, g_main_context_default());
    install_event_pump(&pump, std::this_thread::get_id(), &wake_window_thread);
    g_replaced_loop = install_event_loop(toolkit_event_loop());
    g_state.store(LayerState::running, std::memory_order_release);
    // Tasks queued before the start run now.
    wake_window_thread();
}

void end_layer() {
    if (g_state.load() != LayerState::running) {
        return;
    }
    std::deque<std::function<void()>> dropped;
    {
        TaskQueue& queue = task_queue();
        std::lock_guard lock(queue.mutex);
        g_state.store(LayerState::ended, std::memory_order_release);
        dropped.swap(queue.tasks);
        queue.size.store(0);
    }
    install_event_pump(nullptr, std::thread::id{});
    if (&event_loop() == toolkit_event_loop()) {
        (void)install_event_loop(g_replaced_loop);
    }
    if (g_task_source) {
        g_source_destroy(g_task_source);
        g_source_unref(g_task_source);
        g_task_source = nullptr;
    }
}

bool queue_task(std::function<void()> task) {
    TaskQueue& queue = task_queue();
    std::size_t waiting_before = 0;
    {
        std::lock_guard lock(queue.mutex);
        if (g_state.load(std::memory_order_acquire) == LayerState::ended) {
            return false;
        }
        queue.tasks.push_back(std::move(task));
        waiting_before = queue.size.fetch_add(1, std::memory_order_release);
    }
    // A queue that held tasks already is seen as ready by the window thread's
    // next round, or is being emptied now: only the first task wakes it.
    if (waiting_before == 0) {
        wake_window_thread();
    }
    return true;
}

bool dispatch_once(int timeout_ms) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        return false;
    }
    gint max_priority = 0;
    g_main_context_prepare(context, &max_priority);
    std::vector<GPollFD> fds(16);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, max_priority, &timeout, fds.data(),
                                         static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size())) {
        fds.resize(static_cast<std::size_t>(count));
    }
    if (timeout_ms >= 0 && (timeout < 0 || timeout > timeout_ms)) {
        timeout = timeout_ms;
    }
    GPollFunc poll = g_main_context_get_poll_func(context);
    poll(fds.data(), static_cast<guint>(count), timeout);
    const bool ready = g_main_context_check(context, max_priority, fds.data(), count) != FALSE;
    g_main_context_dispatch(context);
    g_main_context_release(context);
    return ready;
}

void dispatch_pending() {
    for (int round = 0; round < pending_round_limit; ++round) {
        if (!dispatch_once(0)) {
            return;
        }
    }
}

void wake_window_thread() {
    g_main_context_wakeup(g_main_context_default());
}

void run_after_event(std::function<void()> activation) {
    // One idle source each: ready at once, dispatched in the order attached,
    // and never held back by one whose dispatch is still running.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, activation_priority);
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            --g_queued_activations;
            if (g_state.load(std::memory_order_acquire) == LayerState::running) {
                (*static_cast<std::function<void()>*>(data))();
            }
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(activation)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    ++g_queued_activations;
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void run_queued_activations() {
    // Each is ready at once: every round takes the next (or runs the events
    // of higher priority first).
    while (g_queued_activations > 0 && dispatch_once(0)) {
    }
}

}  // namespace platform::ui::detail

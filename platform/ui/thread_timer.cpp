#include "platform/ui/thread_timer.h"

#include <glib.h>
#include <wx/app.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/event_dispatch.h"

namespace platform::ui {

namespace {

// A timer is a source of the window thread's main context that becomes ready
// at a set time. Its dispatch first sets the next time (one period from now),
// then runs the routine; the source may recurse, so a routine that dispatches
// events sees later ticks of its own timer inside.
struct TimerSource {
    GSource base;
    gint64 period_us;
    std::shared_ptr<std::function<void()>>* routine;
};

gboolean timer_dispatch(GSource* source, GSourceFunc, gpointer) {
    auto* timer = reinterpret_cast<TimerSource*>(source);
    g_source_set_ready_time(source, g_get_monotonic_time() + timer->period_us);
    // A copy: the routine may stop its own timer, which frees the source's.
    const std::shared_ptr<std::function<void()>> routine = *timer->routine;
    (*routine)();
    wxWakeUpIdle();  // the toolkit's deferred work after an event
    return G_SOURCE_CONTINUE;
}

void timer_finalize(GSource* source) {
    auto* timer = reinterpret_cast<TimerSource*>(source);
    delete timer->routine;
    timer->routine = nullptr;
}

GSourceFuncs g_timer_funcs = {nullptr, nullptr, timer_dispatch, timer_finalize, nullptr, nullptr};

struct TimerTable {
    std::mutex mutex;
    TimerId last_id = 0;
    std::map<TimerId, GSource*> sources;
};
TimerTable& timers() {
    static TimerTable* table = new TimerTable;  // outlives workers at exit
    return *table;
}

}  // namespace

TimerId start_thread_timer(std::chrono::milliseconds period, std::function<void()> routine) {
    const gint64 period_us = period.count() < 1 ? 1000 : period.count() * 1000;
    GSource* source = g_source_new(&g_timer_funcs, sizeof(TimerSource));
    auto* timer = reinterpret_cast<TimerSource*>(source);
    timer->period_us = period_us;
    timer->routine =
        new std::shared_ptr<std::function<void()>>(std::make_shared<std::function<void()>>(
            routine ? std::move(routine) : std::function<void()>([] {})));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_can_recurse(source, TRUE);
    g_source_set_ready_time(source, g_get_monotonic_time() + period_us);
    TimerTable& table = timers();
    std::lock_guard lock(table.mutex);
    TimerId id = ++table.last_id;
    if (id == 0) {
        id = ++table.last_id;
    }
    table.sources[id] = source;
    g_source_attach(source, g_main_context_default());
    return id;
}

void stop_thread_timer(TimerId id) {
    GSource* source = nullptr;
    {
        TimerTable& table = timers();
        std::lock_guard lock(table.mutex);
        const auto it = table.sources.find(id);
        if (it == table.sources.end()) {
            return;
        }
        source = it->second;
        table.sources.erase(it);
    }
    g_source_destroy(source);
    g_source_unref(source);
}

void run_after(std::chrono::milliseconds delay, std::function<void()> routine) {
    const auto ms = delay.count() < 0 ? 0 : delay.count();
    GSource* source =
        g_timeout_source_new(static_cast<guint>(std::min<std::int64_t>(ms, G_MAXUINT)));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            const auto* once = static_cast<std::function<void()>*>(data);
            if (detail::layer_state() == detail::LayerState::running && *once) {
                (*once)();
                wxWakeUpIdle();
            }
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(routine)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace platform::ui

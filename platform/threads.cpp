#include "platform/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/log.h"

namespace platform {
namespace {

struct WorkerRegistry {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;  // guarded by mutex
    std::atomic<bool> shutdown{false};
};

// Never destroyed: a worker that was abandoned at exit may still leave the
// registry after static destructors have run.
WorkerRegistry& registry() {
    static auto* instance = new WorkerRegistry;
    return *instance;
}

void run_worker(std::function<void()> body) {
    try {
        body();
    } catch (const std::exception& e) {
        platform::log_line("a worker ended with an exception: %s", e.what());
    } catch (...) {
        platform::log_line("a worker ended with an exception");
    }
    // What the body captured is released before the worker leaves the
    // registry: once the count drops, nothing of the caller's is touched.
    body = nullptr;
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    --state.running;
    state.finished.notify_all();
}

}  // namespace

bool start_worker(std::function<void()> body) {
    if (!body)
        return false;
    auto& state = registry();
    {
        std::lock_guard lock(state.mutex);
        // After the shutdown request no new worker starts: the program is
        // about to release what workers use.
        if (state.shutdown.load())
            return false;
        ++state.running;
    }
    try {
        std::thread(run_worker, std::move(body)).detach();
    } catch (const std::system_error& e) {
        platform::log_line("no thread for a worker: %s", e.what());
        std::lock_guard lock(state.mutex);
        --state.running;
        state.finished.notify_all();
        return false;
    }
    return true;
}

bool shutdown_requested() {
    return registry().shutdown.load();
}

bool stop_and_join_workers(std::chrono::milliseconds bound) {
    auto& state = registry();
    std::unique_lock lock(state.mutex);
    state.shutdown.store(true);
    return state.finished.wait_for(lock, bound, [&] { return state.running == 0; });
}

int running_worker_count() {
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    return state.running;
}

void reset_workers_for_testing() {
    auto& state = registry();
    std::unique_lock lock(state.mutex);
    state.finished.wait(lock, [&] { return state.running == 0; });
    state.shutdown.store(false);
}

}  // namespace platform

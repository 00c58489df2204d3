#pragma once
// Worker threads. A worker is started detached from its caller but stays
// registered, so the program can ask every worker to stop and join them
// (or abandon them safely) before it releases its global objects at exit.

#include <chrono>
#include <functional>
#include <string_view>

namespace platform {

// Starts `body` on a new thread. Returns false when no thread could be made,
// and after the shutdown request (no worker starts once the program ends).
// An exception that leaves the body is reported on stderr and ends the worker.
bool start_worker(std::function<void()> body);

// Process-wide shutdown request: long operations (network transfers, waits)
// poll it and give up early once it is set.
bool shutdown_requested();

// Sets the shutdown request and waits up to `bound` for every registered
// worker to finish. Returns true when all have finished; false leaves the
// rest running (the caller must then not release what they use).
bool stop_and_join_workers(std::chrono::milliseconds bound);

// Number of workers still running.
int running_worker_count();

// For tests: waits until all workers have ended, then clears the shutdown
// request.
void reset_workers_for_testing();

}  // namespace platform

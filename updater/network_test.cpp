/*
 * Bounds a host-name lookup in time by running it on a worker thread and waiting for it only up to
 * `bound`. The result sits in a shared atomic, so a lookup that ends after the wait has given up
 * still has somewhere to write. The caller then counts it as unresolved, as it does a worker that
 * cannot start.
 */
#include "updater/network_test.h"

#include <atomic>
#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/threads.h"

namespace updater {

bool host_resolves_within(std::string_view host, std::chrono::milliseconds bound,
                          const EventWait& wait, Resolver resolver) {
    if (!resolver)
        resolver = [](const std::string& name) { return platform::resolve_host_ipv4(name); };
    enum : int { running, resolved, unresolved };
    // Shared with the worker, which may outlive this call.
    auto answer = std::make_shared<std::atomic<int>>(running);
    const bool started = platform::start_worker([answer, resolver, name = std::string(host)] {
        answer->store(resolver(name).empty() ? unresolved : resolved, std::memory_order_release);
    });
    if (!started)
        return false;
    const auto finished = [&answer] { return answer->load(std::memory_order_acquire) != running; };
    (void)wait(finished, bound);
    return answer->load(std::memory_order_acquire) == resolved;
}

}  // namespace updater

#pragma once
// The updater's network test: the setting network_test_host is resolved by
// the system resolver (getaddrinfo) on a worker thread, so the window thread
// keeps dispatching its events meanwhile, and the answer is awaited for at
// most a bounded time. A resolution still running then finishes alone on
// its worker and its answer is dropped.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace updater {

// Waits until `done` holds (true) or `deadline` passes (false), letting the
// caller's events run meanwhile (the window layer's run_events_until).
using EventWait =
    std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds deadline)>;

// The name service: the first IPv4 address of a host in dotted text, empty
// when it cannot be resolved (platform::resolve_host_ipv4; tests hand in
// their own). Runs on the worker.
using Resolver = std::function<std::string(const std::string& host)>;

// True when `host` resolves to an IPv4 address within `bound`. Without a
// worker thread the answer is false.
bool host_resolves_within(std::string_view host, std::chrono::milliseconds bound,
                          const EventWait& wait, Resolver resolver = {});

}  // namespace updater

#pragma once
// Polls a predicate until it holds or a deadline passes; never a fixed sleep.
// The default deadline is one that only a hang reaches, also on a machine
// busy with other work and under the sanitizers.

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

inline bool wait_for(const std::function<bool()>& predicate,
                     std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test_support

#include "updater/network_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/threads.h"
#include "tests/support/wait_for.h"

namespace updater {
namespace {

using namespace std::chrono_literals;

const EventWait plain_wait = [](const std::function<bool()>& done,
                                std::chrono::milliseconds deadline) {
    return test_support::wait_for(done, deadline);
};

TEST(NetworkTestTest, ResolvesWithTheSystemResolver) {
    EXPECT_TRUE(host_resolves_within("localhost", 10s, plain_wait));
    EXPECT_FALSE(host_resolves_within("", 10s, plain_wait));
    EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));
}

// A name service that does not answer: the test ends at its bound with
// "unreachable" while the caller's wait ran, and the late answer is dropped.
TEST(NetworkTestTest, TheWaitIsBounded) {
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    std::atomic<int> asked{0};
    const Resolver hanging = [&](const std::string&) {
        ++asked;
        std::unique_lock lock(mutex);
        release.wait(lock, [&] { return released; });
        return std::string("127.0.0.1");
    };
    std::chrono::milliseconds waited{0};
    const EventWait recording_wait = [&](const std::function<bool()>& done,
                                         std::chrono::milliseconds deadline) {
        waited = deadline;
        // The bound passes once the worker has asked the name service.
        EXPECT_TRUE(test_support::wait_for([&] { return asked.load() == 1; }));
        return done();
    };
    EXPECT_FALSE(host_resolves_within("slow.example", 1234ms, recording_wait, hanging));
    EXPECT_EQ(waited, 1234ms);
    EXPECT_EQ(asked.load(), 1);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    release.notify_all();
    EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));
}

}  // namespace
}  // namespace updater

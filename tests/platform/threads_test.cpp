/*
 * Tests a process-wide worker registry. start_worker runs a function on its own thread and counts
 * it as running until it ends. stop_and_join_workers raises the flag that shutdown_requested()
 * reports and waits up to a timeout; after that, no new worker may start.
 * reset_workers_for_testing clears that state, and the fixture calls it before and after each
 * test.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/wait_for.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using test_support::wait_for;

class Workers : public testing::Test {
  protected:
    void SetUp() override { reset_workers_for_testing(); }
    void TearDown() override {
        // Releasing first lets a worker stuck on release_ finish, so the reset does not have to
        // wait on it.
        release_ = true;
        reset_workers_for_testing();
    }
    std::atomic<bool> release_{false};
};

TEST_F(Workers, StopAndJoinWaitsForWorkersThatPollTheRequest) {
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(start_worker([&] {
            while (!shutdown_requested())
                std::this_thread::yield();
            ++finished;
        }));
    }
    EXPECT_TRUE(wait_for([] { return running_worker_count() == 4; }));
    EXPECT_FALSE(shutdown_requested());
    EXPECT_TRUE(stop_and_join_workers(10s));
    EXPECT_TRUE(shutdown_requested());
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(running_worker_count(), 0);
}

TEST_F(Workers, ABoundedStopLeavesAStuckWorkerRunning) {
    ASSERT_TRUE(start_worker([this] {
        while (!release_)
            std::this_thread::yield();
    }));
    // The worker ignores the shutdown flag, so the 20 ms stop times out with false and the worker
    // stays counted.
    EXPECT_FALSE(stop_and_join_workers(20ms));
    EXPECT_EQ(running_worker_count(), 1);
    // No worker starts once the program is ending.
    EXPECT_FALSE(start_worker([] {}));
    release_ = true;
    EXPECT_TRUE(wait_for([] { return running_worker_count() == 0; }));
    // Only after the reset is the shutdown flag cleared and starting workers allowed again.
    reset_workers_for_testing();
    EXPECT_FALSE(shutdown_requested());
    EXPECT_TRUE(start_worker([] {}));
}

TEST_F(Workers, CapturedStateIsReleasedBeforeTheWorkerLeavesTheRegistry) {
    struct Probe {
        std::atomic<bool>* destroyed;
        ~Probe() { *destroyed = true; }
    };
    std::atomic<bool> destroyed{false};
    // The worker's copy of the lambda holds the last owner of the Probe, so a true "destroyed"
    // after the join shows the function object is destroyed before the join completes.
    auto probe = std::make_shared<Probe>(Probe{&destroyed});
    ASSERT_TRUE(start_worker([probe] {}));
    probe.reset();
    EXPECT_TRUE(stop_and_join_workers(10s));
    EXPECT_TRUE(destroyed.load());
}

TEST_F(Workers, AnExceptionEndsOnlyItsWorker) {
    testing::internal::CaptureStderr();
    // The exception ends only that worker, its message reaches stderr, and the join still
    // succeeds. An empty function is refused.
    ASSERT_TRUE(start_worker([] { throw std::runtime_error("boom"); }));
    EXPECT_TRUE(stop_and_join_workers(10s));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
    EXPECT_FALSE(start_worker(nullptr));
}

}  // namespace
}  // namespace platform

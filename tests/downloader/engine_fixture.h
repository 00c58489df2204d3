#pragma once
// Shared set-up of the crawl and download tests: a sandbox program folder, a
// loopback site, the task, the request object and a recording view.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "tests/downloader/recording_task_view.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace test_support {

class EngineTest : public ::testing::Test {
  protected:
    ~EngineTest() override {
        // No worker of a test may outlive the objects it uses.
        EXPECT_TRUE(wait_for([] { return platform::running_worker_count() == 0; }));
    }

    // "http://127.0.0.1:<port>" followed by the target.
    std::string url(std::string_view target) const { return server.url(target); }
    std::string host() const { return server.authority(); }

    // Names (UTF-8 in the source) a new task as the create-task dialog does.
    void new_task(std::string_view name, std::string start_address) {
        task.set_task_name(platform::utf8_to_gbk(name).value());
        task.set_start_address(std::move(start_address));
    }

    // UTF-8 path of a file below the task folder of `task_name`.
    std::string task_file(std::string_view task_name, std::string_view relative) const {
        return sandbox.path() + "/工程项目/" + std::string(task_name) + "/" + std::string(relative);
    }

    // Targets of the requests the site received, in order; then forgets them.
    std::vector<std::string> take_requests() {
        std::vector<std::string> targets;
        for (const auto& request : server.requests())
            targets.push_back(request.target);
        server.clear_requests();
        return targets;
    }

    // The recorder's calls since the last take_calls().
    std::vector<std::string> take_calls() {
        auto calls = view.calls();
        std::vector<std::string> fresh(calls.begin() + static_cast<std::ptrdiff_t>(seen_calls_),
                                       calls.end());
        seen_calls_ = calls.size();
        return fresh;
    }

    Sandbox sandbox;
    FixtureServer server;
    downloader::DownloadTask task;
    downloader::HttpRequest http;
    RecordingTaskView view;

  private:
    std::size_t seen_calls_ = 0;
};

// A gate a site handler waits at until the test opens it (bounded, so a
// failing test cannot hang), and which tells the test that a request arrived.
// Handlers hold a Waiter, which shares the gate's state: a handler still
// running when the test's Gate goes never touches freed memory. The Gate
// opens itself when it goes, so no handler waits on after its test.
class Gate {
    struct State {
        std::atomic<bool> arrived{false};
        std::once_flag opening;
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
    };

  public:
    class Waiter {
      public:
        // Called on the server's thread.
        void arrive_and_wait() const {
            state_->arrived.store(true);
            state_->opened.wait_for(std::chrono::seconds(20));
        }

      private:
        friend class Gate;
        explicit Waiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }

    Waiter waiter() const { return Waiter(state_); }
    bool arrived() const { return state_->arrived.load(); }
    void open() {
        std::call_once(state_->opening, [this] { state_->promise.set_value(); });
    }

  private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline std::string status_call(int count) {
    return "status|1|  图片数量：" + std::to_string(count);
}
inline std::string row_call(const std::string& address, std::string_view state) {
    return "row|图片文件|" + address + "|" + std::string(state);
}

}  // namespace test_support

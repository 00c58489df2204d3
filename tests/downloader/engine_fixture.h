#pragma once
// Shared set-up of the crawl and download tests: a sandbox program folder, a
// loopback site, the task, the request object and a recording view.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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
class Gate {
  public:
    // Called on the server's thread.
    void arrive_and_wait() {
        arrived_.store(true);
        opened_.wait_for(std::chrono::seconds(20));
    }
    bool arrived() const { return arrived_.load(); }
    void open() { promise_.set_value(); }

  private:
    std::atomic<bool> arrived_{false};
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
};

inline std::string status_call(int count) {
    return "status|1|  图片数量：" + std::to_string(count);
}
inline std::string row_call(const std::string& address, std::string_view state) {
    return "row|图片文件|" + address + "|" + std::string(state);
}

}  // namespace test_support

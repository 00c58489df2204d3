// Analysis and download workers running at the same time on one task, and
// the program's shutdown while a worker runs.

#include <gtest/gtest.h>

#include <map>

#include "downloader/picture_download.h"
#include "downloader/site_analysis.h"
#include "tests/downloader/engine_fixture.h"

namespace downloader {
namespace {

using test_support::Gate;
using test_support::Reply;
using test_support::wait_for;
using Calls = std::vector<std::string>;

const std::string kAnalysisDone =
    "message|分析任务已经完成，下面开始下载数据！\r\n请点击[ 开始下载 ]进行图片文件取回！";

class TaskWorkersTest : public test_support::EngineTest {
  protected:
    // /slow.html waits at the gate, then links two more pictures and a page.
    void serve_slow_page(Gate& gate) {
        server.route("/slow.html", [gate = gate.waiter()](const test_support::RecordedRequest&) {
            gate.arrive_and_wait();
            return Reply::ok(R"(<img src="s1.jpg"><a href="next.html"></a><img src="s2.jpg">)");
        });
        server.route("/next.html", Reply::ok(R"(<img src="n.jpg">)"));
    }
    bool requested(std::string_view target) const {
        for (const auto& request : server.requests()) {
            if (request.target == target)
                return true;
        }
        return false;
    }
};

TEST_F(TaskWorkersTest, AStartingWorkerDoesNotCancelTheStopOfAnother) {
    Gate slow_page;
    Gate picture;
    serve_slow_page(slow_page);
    server.route("/p.jpg", [picture = picture.waiter()](const test_support::RecordedRequest&) {
        picture.arrive_and_wait();
        return Reply::ok("p", "image/jpeg");
    });
    task.append_picture_if_new(url("/p.jpg"));
    new_task("a", url("/slow.html"));

    ASSERT_TRUE(start_analysis_thread(task, http, view));
    ASSERT_TRUE(wait_for([&] { return slow_page.arrived(); }));
    request_stop(task);
    EXPECT_EQ(task.stop_flag(), 1);
    ASSERT_TRUE(start_download_thread(task, http, view));
    ASSERT_TRUE(wait_for([&] { return picture.arrived(); }));
    EXPECT_EQ(task.stop_flag(), 0) << "a run's start clears the visible flag";

    slow_page.open();
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 1; }));
    EXPECT_EQ(view.calls_starting("message|"), Calls{"message|分析任务已经停止！"});
    EXPECT_FALSE(requested("/next.html"));

    picture.open();
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 2; }));
    EXPECT_EQ(view.calls_starting("message|").back(), "message|下载任务已经完成！");
    EXPECT_EQ(view.calls_starting("row|").back(),
              test_support::row_call(url("/p.jpg"), "下载完毕"));
    EXPECT_TRUE(wait_for([] { return platform::running_worker_count() == 0; }));
    EXPECT_EQ(task.stop_flag(), 1);
}

TEST_F(TaskWorkersTest, AFinishingWorkerDoesNotStopAnother) {
    Gate slow_page;
    serve_slow_page(slow_page);
    new_task("a", url("/slow.html"));

    ASSERT_TRUE(start_analysis_thread(task, http, view));
    ASSERT_TRUE(wait_for([&] { return slow_page.arrived(); }));
    // A download of the (still empty) list starts and completes meanwhile.
    ASSERT_TRUE(start_download_thread(task, http, view));
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 1; }));
    // The download sets the flag once its box has been closed.
    EXPECT_TRUE(wait_for([&] { return task.stop_flag() == 1; }));

    slow_page.open();
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 2; }));
    EXPECT_EQ(view.calls_starting("message|"),
              (Calls{"message|下载任务已经完成！", kAnalysisDone}));
    EXPECT_TRUE(requested("/next.html"));
    EXPECT_EQ(task.picture_list(), (Calls{url("/s1.jpg"), url("/s2.jpg"), url("/n.jpg")}));
}

TEST_F(TaskWorkersTest, AStopRightAfterTheStartStopsTheNewRun) {
    // The stop comes before the worker has begun (it waits at the gate or has
    // not even run yet): the run is begun by the start, so the stop holds.
    Gate slow_page;
    serve_slow_page(slow_page);
    new_task("a", url("/slow.html"));
    ASSERT_TRUE(start_analysis_thread(task, http, view));
    request_stop(task);
    slow_page.open();
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 1; }));
    EXPECT_EQ(view.calls_starting("message|"), Calls{"message|分析任务已经停止！"});
    EXPECT_FALSE(requested("/next.html"));

    task.append_picture_if_new(url("/p.jpg"));
    ASSERT_TRUE(start_download_thread(task, http, view));
    request_stop(task);
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 2; }));
    EXPECT_EQ(view.calls_starting("message|").back(), "message|下载任务已经停止！");
    EXPECT_TRUE(wait_for([] { return platform::running_worker_count() == 0; }));
}

TEST_F(TaskWorkersTest, TwoAnalysesAtOnceShareTheListsSafely) {
    // Two crawls of overlapping sites: every page is fetched once and every
    // picture listed once, whichever crawl got there first.
    for (int i = 0; i < 40; ++i) {
        const std::string next = "p" + std::to_string(i + 1) + ".html";
        server.route(
            "/p" + std::to_string(i) + ".html",
            Reply::ok("<img src=\"i" + std::to_string(i) + ".jpg\"><img src=\"shared.gif\">" +
                      "<a href=\"" + next + "\"></a>"));
    }
    new_task("a", url("/p0.html"));
    ASSERT_TRUE(start_analysis_thread(task, http, view));
    // The first crawl has read its task before the second task is named.
    ASSERT_TRUE(wait_for([&] { return server.request_count() > 0; }));
    new_task("b", url("/p20.html"));
    ASSERT_TRUE(start_analysis_thread(task, http, view));
    ASSERT_TRUE(wait_for([&] { return view.message_count() == 2; }));
    EXPECT_TRUE(wait_for([] { return platform::running_worker_count() == 0; }));

    const auto pictures = task.picture_list();
    EXPECT_EQ(pictures.size(), 41u);
    EXPECT_EQ(task.picture_count(), 41);
    EXPECT_EQ(view.calls_starting("row|").size(), 41u);
    EXPECT_EQ(task.row_counter(), 41);
    std::map<std::string, int> fetched;
    for (const auto& request : server.requests())
        ++fetched[request.target];
    for (const auto& [target, times] : fetched) {
        // The start page of the second crawl may be fetched by both.
        if (target != "/p20.html") {
            EXPECT_EQ(times, 1) << target;
        }
    }
    EXPECT_EQ(fetched.size(), 41u);  // p0..p40 (p40 answers 404)
}

TEST_F(TaskWorkersTest, ShutdownEndsAWorkerWithoutTouchingTheWindow) {
    // Nothing but the shutdown ends the stall within ten minutes.
    sandbox.write_settings({"low_speed_time_s=600"});
    server.route("/stall.html", Reply::stall());
    new_task("a", url("/stall.html"));
    ASSERT_TRUE(start_analysis_thread(task, http, view));
    ASSERT_TRUE(wait_for([&] { return server.request_count() == 1; }));

    EXPECT_TRUE(platform::stop_and_join_workers(std::chrono::seconds(60)));
    EXPECT_TRUE(view.calls().empty());
    platform::reset_workers_for_testing();
}

}  // namespace
}  // namespace downloader

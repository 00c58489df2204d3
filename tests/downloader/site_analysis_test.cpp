#include "downloader/site_analysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "downloader/picture_download.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "tests/downloader/engine_fixture.h"

namespace downloader {
namespace {

using test_support::row_call;
using test_support::status_call;
using Calls = std::vector<std::string>;

constexpr std::string_view kDone = "分析完毕";
const std::string kCompleteMessage =
    "message|分析任务已经完成，下面开始下载数据！\r\n请点击[ 开始下载 ]进行图片文件取回！";

class SiteAnalysisTest : public test_support::EngineTest {
  protected:
    // A site with nested pages, duplicate and mixed-case links, queries, "..",
    // another host, backslashes, a fragment and error pages with links.
    void serve_site() {
        server.route("/index.html",
                     test_support::Reply::ok(
                         R"(<html><body background="bg.gif">)"
                         R"(<img src="img/a.jpg"><img src="/img/a.jpg"><img src="IMG/A.JPG">)"
                         R"(<img src="a.jpg?s=1"><img src="../up.jpg">)"
                         R"(<img src="http://other.example/o.jpg"><img src="img\b.gif">)"
                         R"(<img src="missing.jpg">)"
                         R"(<a href="sub/page2.html">2</a><a href="page.php?id=3">q</a>)"
                         R"(<a href="index.html">self</a><a href="#top">top</a>)"));
        server.route("/sub/page2.html",
                     test_support::Reply::ok(R"(<img src="../img/a.jpg"><img src="deep.jpg">)"
                                             R"(<img src="/IMG/a.jpg"><a href="/index.html"></a>)"
                                             R"(<a href="Page2.HTML"></a><a href="/sub/"></a>)"));
        server.set_fallback([](const test_support::RecordedRequest&) {
            return test_support::Reply::not_found(R"(<img src="/from404.gif">)");
        });
    }
};

TEST_F(SiteAnalysisTest, CrawlsDepthFirstAndListsEachPictureOnce) {
    serve_site();
    new_task("站点", url("/index.html"));
    std::int32_t flag_while_message = -1;
    view.set_on_message([&] { flag_while_message = task.stop_flag(); });

    run_site_analysis(task, http, view);

    EXPECT_EQ(take_requests(), (Calls{"/index.html", "/sub/page2.html", "/sub/", "/"}));
    const Calls expected = {
        status_call(0),  // img/a.jpg
        row_call(url("/img/a.jpg"), kDone),
        status_call(1),  // /img/a.jpg, IMG/A.JPG, a.jpg?s=1, other host, img\b.gif
        row_call(url("/img/b.gif"), kDone),
        status_call(2),  // missing.jpg
        row_call(url("/missing.jpg"), kDone),
        status_call(3),  // sub/page2.html, then its links: deep.jpg
        row_call(url("/sub/deep.jpg"), kDone),
        status_call(4),  // /IMG/a.jpg, /index.html, Page2.HTML, /sub/ -> the 404 page's link
        row_call(url("/from404.gif"), kDone),
        status_call(5),  // page.php?id=3, index.html, #top -> "/" (its link is known), bg.gif
        row_call(url("/bg.gif"), kDone),
        kCompleteMessage,
        "button|打开目录|on",
        "button|开始下载|on",
    };
    EXPECT_EQ(take_calls(), expected);

    EXPECT_EQ(flag_while_message, 0) << "the flag is set only after the box was closed";
    EXPECT_EQ(task.stop_flag(), 1);
    EXPECT_EQ(task.picture_count(), 6);
    EXPECT_EQ(task.row_counter(), 6);
    EXPECT_EQ(task.picture_list(),
              (Calls{url("/img/a.jpg"), url("/img/b.gif"), url("/missing.jpg"),
                     url("/sub/deep.jpg"), url("/from404.gif"), url("/bg.gif")}));
    EXPECT_EQ(task.visited_pages(),
              (Calls{url("/index.html"), url("/sub/page2.html"), url("/sub/"), url("/")}));
    EXPECT_EQ(task.start_host(), host());
    EXPECT_EQ(platform::gbk_to_utf8(task.task_folder()),
              platform::gbk_to_utf8(platform::program_folder()) + "\\工程项目\\站点\\");
}

TEST_F(SiteAnalysisTest, StopEndsTheCrawlAfterTheFetchInProgress) {
    serve_site();
    server.route("/sub/page2.html", [&](const test_support::RecordedRequest&) {
        request_stop(task);
        return test_support::Reply::ok(R"(<img src="deep.jpg"><a href="more.html"></a>)");
    });
    new_task("t", url("/index.html"));

    run_site_analysis(task, http, view);

    EXPECT_EQ(take_requests(), (Calls{"/index.html", "/sub/page2.html"}));
    const Calls calls = take_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
              (Calls{"message|分析任务已经停止！", "button|开始下载|on", "button|打开目录|on"}));
    // The pictures found before the stop stay listed.
    EXPECT_EQ(task.picture_list(),
              (Calls{url("/img/a.jpg"), url("/img/b.gif"), url("/missing.jpg")}));
    EXPECT_EQ(task.stop_flag(), 1);
}

TEST_F(SiteAnalysisTest, EndsOnASiteThatAnswersEveryPath) {
    // Every path answers with a page linking "#", a script link and a
    // relative folder: the crawl follows the folder chain until the links get
    // longer than the limit, and nothing else.
    sandbox.write_settings({"max_link_length=60"});
    server.set_fallback([](const test_support::RecordedRequest&) {
        return test_support::Reply::ok(
            R"t(<a href="#">top</a><a href="javascript:void(0)">js</a><a href="sub/">down</a>)t");
    });
    new_task("trap", url("/"));

    run_site_analysis(task, http, view);

    Calls expected;
    for (std::string path = "/"; url(path).size() <= 60; path += "sub/")
        expected.push_back(path);
    ASSERT_GT(expected.size(), 3u);
    EXPECT_EQ(take_requests(), expected);
    EXPECT_EQ(view.calls_starting("message|"), Calls{kCompleteMessage});
}

TEST_F(SiteAnalysisTest, StopCutsThePageFetchUnderWay) {
    // The page drips for hours; its first piece already holds a whole link.
    server.route("/index.html",
                 test_support::Reply::ok(R"(<img src="early.jpg">)" + std::string(1 << 20, ' '))
                     .drip(32, std::chrono::milliseconds(500)));
    new_task("t", url("/index.html"));
    std::atomic<bool> finished{false};
    view.set_on_message([&] { finished = true; });

    ASSERT_TRUE(start_analysis_thread(task, http, view));
    ASSERT_TRUE(test_support::wait_for([&] { return server.request_count() == 1; }));
    request_stop(task);
    // Only a cut fetch ends before the page has dripped in.
    ASSERT_TRUE(test_support::wait_for([&] { return finished.load(); }));
    ASSERT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));

    EXPECT_EQ(view.calls(),
              (Calls{"message|分析任务已经停止！", "button|开始下载|on", "button|打开目录|on"}));
    EXPECT_EQ(task.picture_list(), Calls{});
}

TEST_F(SiteAnalysisTest, ShutdownCutsThePageFetchUnderWay) {
    server.route(
        "/index.html",
        test_support::Reply::ok(std::string(1000, ' ')).drip(1, std::chrono::milliseconds(500)));
    new_task("t", url("/index.html"));
    ASSERT_TRUE(start_analysis_thread(task, http, view));
    ASSERT_TRUE(test_support::wait_for([&] { return server.request_count() == 1; }));
    // The page would take over eight minutes; only a cut transfer joins sooner.
    EXPECT_TRUE(platform::stop_and_join_workers(std::chrono::seconds(30)));
    platform::reset_workers_for_testing();
    EXPECT_EQ(view.calls(), Calls{});  // the window may be gone: nothing is shown
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Peak resident memory of the process (VmHWM), in bytes.
std::size_t peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

TEST_F(SiteAnalysisTest, PendingCrawlHoldsLittleOfItsPages) {
    // A chain 50 pages deep, each page near the page cap and made of nothing
    // but 2.5 million links to the next one.
    constexpr int kDepth = 50;
    const std::string link = R"(<a href="d/">)";
    auto page = std::make_shared<std::string>();
    while (page->size() + link.size() < platform::settings().page_size_cap - 1024)
        *page += link;
    server.set_fallback([&](const test_support::RecordedRequest& r) {
        const auto depth = static_cast<int>(r.path.size() / 2);  // "/", "/d/", "/d/d/" ...
        if (depth == kDepth)
            return test_support::Reply::ok(R"(<img src="end.jpg">)");
        test_support::Reply reply;
        reply.shared_body = page;
        return reply;
    });
    new_task("chain", url("/"));
    // Start the peak anew (the kernel's reset of VmHWM).
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = peak_memory();

    run_site_analysis(task, http, view);

    const std::size_t peak = peak_memory();
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kDepth + 1));
    EXPECT_EQ(task.picture_count(), 1);
    RecordProperty("peak_mib", static_cast<int>(peak >> 20));
    EXPECT_LT(peak, std::size_t{300} << 20)
        << "peak before the crawl: " << (before >> 20) << " MiB";
}
#endif

TEST_F(SiteAnalysisTest, SecondTaskKeepsTheEarlierStateAndSkipsVisitedPages) {
    server.route("/one.html", test_support::Reply::ok(R"(<img src="x/1.jpg">)"));
    server.route("/x/1.jpg", test_support::Reply::ok("one", "image/jpeg"));
    const std::string other = "http://localhost:" + std::to_string(server.port());
    server.route("/two.html",
                 test_support::Reply::ok(R"(<img src="y/2.jpg"><img src="http://LOCALHOST:)" +
                                         std::to_string(server.port()) +
                                         R"(/upper.jpg"><a href="two.html">)"));
    server.route("/y/2.jpg", test_support::Reply::ok(std::string("two\0bytes", 9), "image/jpeg"));

    new_task("one", url("/one.html"));
    run_site_analysis(task, http, view);
    run_picture_download(task, http, view);
    new_task("two", other + "/two.html");
    take_requests();
    take_calls();

    run_site_analysis(task, http, view);
    EXPECT_EQ(take_requests(), Calls{"/two.html"});
    EXPECT_EQ(take_calls(),
              (Calls{status_call(1), row_call(other + "/y/2.jpg", kDone), status_call(2),
                     kCompleteMessage, "button|打开目录|on", "button|开始下载|on"}));

    // The earlier task's picture maps outside the new task folder: it is
    // neither fetched nor written; the new one is.
    run_picture_download(task, http, view);
    EXPECT_EQ(take_requests(), Calls{"/y/2.jpg"});
    EXPECT_EQ(view.calls_starting("row|").back(), row_call(other + "/y/2.jpg", "下载完毕"));
    EXPECT_EQ(test_support::read_whole_file(task_file("two", "y/2.jpg")),
              std::string("two\0bytes", 9));
    EXPECT_FALSE(std::filesystem::exists(task_file("two", "x/1.jpg")));
    EXPECT_EQ(task.row_counter(), 1 + 1 + 1 + 2);

    // Analysing the same site again fetches only its start page.
    take_calls();
    run_site_analysis(task, http, view);
    EXPECT_EQ(take_requests(), Calls{"/two.html"});
    EXPECT_EQ(view.calls_starting("row|").size(), 5u);
    EXPECT_EQ(task.visited_pages(),
              (Calls{url("/one.html"), other + "/two.html", other + "/two.html"}));
}

}  // namespace
}  // namespace downloader

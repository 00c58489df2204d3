// A whole task driven through the real main window, as a user does it:
// 新建任务 → address and name → 创建 → 开始分析 → 开始下载, then a second
// task whose download is stopped midway.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>

#include "tests/downloader/engine_fixture.h"
#include "tests/downloader/window_test_fixture.h"

namespace downloader {
namespace {

using test_support::read_whole_file;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::run_until;
using Strings = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// Distinct picture bodies with zero and high bytes in them.
std::string picture_bytes(char tag) {
    // The body is three fixed high bytes, then 300 bytes derived from index and tag so each tag
    // gives a different body, then a NUL, 0x80 and the tag. Any text-style handling of the
    // download would therefore show in the file comparisons.
    std::string bytes = "\xff\xd8\xff";
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>((i * 7 + tag) & 0xff);
    // The explicit length 2 keeps the NUL, which a plain string literal would end at.
    bytes += std::string("\0\x80", 2) + tag;
    return bytes;
}

// Every regular file below `folder`, by its path relative to it.
Files files_below(const std::string& folder) {
    Files files;
    // A folder that was never created gives an empty map, so a task that wrote nothing compares
    // equal to an empty Files.
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] =
                read_whole_file(entry.path().string());
        }
    }
    return files;
}

class WholeTask : public test_support::MainWindowTest {
  protected:
    WholeTask() {
        // A bound on the trap below; the crawl drops longer links.
        write_settings({"max_link_length=300"});
        // This is the same server reached under the name localhost. The test later asserts that no
        // request carried that Host, so the crawl treats these links as another site.
        const std::string other = "http://localhost:" + std::to_string(server.port());
        // The expected rows below show what survives. The backslash path becomes /img/c.bmp, while
        // the uppercase duplicate, the query string, ../up.jpg, the other host, the .png and the
        // single-quoted source give no row.
        server.route("/index.html", Reply::ok(R"html(<html><body>
            <img src="img/a.jpg"> <img src="IMG/A.JPG"> <IMG SRC="/img/b.gif">
            <img src="img\c.bmp"> <img src="img/missing.jpg"> <img src="img/d.jpg?s=1">
            <img src="../up.jpg"> <img src=")html" +
                                              other + R"html(/img/x.jpg">
            <img src="img/e.png"> <img src='img/single.jpg'>
            <a href="sub/page.html">sub</a> <a href="index.html">self</a>
            <a href="page.php?id=3">query</a> <a href="#top">top</a>
            <a href="javascript:void(0)">script</a> <a href="trap/">trap</a>
            <a href=")html" + other + R"html(/other.html">other host</a>
            </body></html>)html"));
        server.route("/sub/page.html", Reply::ok(R"(
            <img src="deep/f.jpg"> <img src="/img/a.jpg"> <img src="../img/b.gif">
            <a href="/index.html">home</a> <a href="deeper/">deeper</a> <a href="#">here</a>)"));
        // A table background counts as a picture source (bg.jpg appears in the rows). The
        // ../page.html link leads back to a page that was already fetched.
        server.route("/sub/deeper/", Reply::ok(R"(<table background="bg.jpg"><tr><td>
            <a href="../page.html">up</a></td></tr></table>)"));
        server.route(
            "/two/index.html",
            Reply::ok(R"(<img src="g.jpg"><img src="/img/a.jpg"><a href="/index.html">home</a>)"));
        // pictures_ is initialised before this body runs, as every member is, so all five routes
        // are registered here.
        for (const auto& [path, tag] : pictures_)
            server.route(path, Reply::ok(picture_bytes(tag), "image/jpeg"));
        // c.bmp is the only picture served through a handler. While hold_c_ is set, its reply
        // blocks at the gate until the test opens it, which lets a download be stopped while this
        // transfer is in flight.
        server.route("/img/c.bmp", [this, gate = gate_.waiter()](const RecordedRequest&) {
            if (hold_c_.load())
                gate.arrive_and_wait();
            return Reply::ok(picture_bytes('c'), "image/bmp");
        });
        // Every page below /trap/ links "#", a script and the folder "./".
        server.set_fallback([](const RecordedRequest& request) {
            // The crawl does not normalise links, as the fetched target "/trap/./" shows. Each
            // level therefore adds "./", two characters, until the address passes the
            // 300-character bound.
            if (request.path.starts_with("/trap/")) {
                return Reply::ok(
                    R"html(<a href="#">a</a><a href="javascript:void(0)">b</a><a href="./">c</a>)html");
            }
            // Unrouted pages such as "/" and "/sub/" are still requested once by the crawl, and
            // they answer 404.
            return Reply::not_found();
        });
    }

    std::string url(std::string_view target) const { return server.url(target); }
    std::string analysed(std::string_view target) const {
        return "图片文件|" + url(target) + "|分析完毕";
    }
    std::string downloaded(std::string_view target, bool ok = true) const {
        return "图片文件|" + url(target) + (ok ? "|下载完毕" : "|下载失败");
    }
    std::string task_folder(std::string_view name) const {
        // Each task writes into its own folder, named after the task, under the sandbox's project
        // folder. Pictures keep their server path inside it.
        return sandbox.path() + "/工程项目/" + std::string(name);
    }
    // The request log is cleared on each call, so each phase asserts only its own requests.
    Strings take_targets() {
        Strings targets;
        for (const auto& request : server.requests())
            targets.push_back(request.target);
        server.clear_requests();
        return targets;
    }

    const std::map<std::string, char> pictures_ = {{"/img/a.jpg", 'a'},
                                                   {"/img/b.gif", 'b'},
                                                   {"/sub/deep/f.jpg", 'f'},
                                                   {"/sub/deeper/bg.jpg", 'g'},
                                                   {"/two/g.jpg", '2'}};
    // The flag is atomic because the c.bmp handler reads it on the server's thread while the test
    // thread sets it.
    std::atomic<bool> hold_c_{false};
    test_support::Gate gate_;
};

TEST_F(WholeTask, AnalyseAndDownloadThenAStoppedSecondTask) {
    ASSERT_TRUE(open_main_window());
    // The letters follow the order analysis, download, stop, open folder. At start only analysis
    // is enabled.
    EXPECT_EQ(task_button_states(), "EDDD");

    // --- first task ---
    new_task_through_dialog(url("/index.html"), "风景");
    EXPECT_EQ(task_button_states(), "EDDD");
    ASSERT_TRUE(click(ToolbarButton::start_analysis));
    // During analysis only stop is enabled.
    EXPECT_EQ(task_button_states(), "DDED");
    // Two boxes are waited for: the creation box and the analysis-finished box.
    ASSERT_TRUE(wait_for_workers_and_boxes(2));
    EXPECT_EQ(task_button_states(), "DEEE");

    const Strings analysis_rows = {analysed("/img/a.jpg"),      analysed("/img/b.gif"),
                                   analysed("/img/c.bmp"),      analysed("/img/missing.jpg"),
                                   analysed("/sub/deep/f.jpg"), analysed("/sub/deeper/bg.jpg")};
    EXPECT_EQ(rows(), analysis_rows);
    EXPECT_EQ(test_support::utf8(status_bar().part_text(1)), "  图片数量：6");
    // The stop flag holds 1 once analysis has ended on its own.
    EXPECT_EQ(task.stop_flag(), 1);
    // Only pages of the site were fetched, each once; the trap ended at the
    // link-length bound.
    std::map<std::string, int> fetched;
    for (const auto& request : server.requests()) {
        ++fetched[request.target];
        EXPECT_FALSE(request.header("Host").value_or("").starts_with("localhost"))
            << request.target;
    }
    for (const auto& [target, times] : fetched)
        EXPECT_EQ(times, 1) << target;
    // Parent folders ("/sub/", "/") are crawled as pages too, each once.
    for (const char* page :
         {"/index.html", "/sub/page.html", "/sub/deeper/", "/sub/", "/", "/trap/", "/trap/./"}) {
        EXPECT_EQ(fetched.count(page), 1u) << page;
    }
    // Pictures are only listed during analysis, never fetched, and links with a query string are
    // not followed.
    for (const char* never :
         {"/page.php?id=3", "/img/a.jpg", "/IMG/A.JPG", "/up.jpg", "/other.html"}) {
        EXPECT_EQ(fetched.count(never), 0u) << never;
    }
    EXPECT_LT(fetched.size(), 200u);
    server.clear_requests();

    ASSERT_TRUE(click(ToolbarButton::start_download));
    EXPECT_EQ(task_button_states(), "DDEE");
    // The third box is the download-finished box. It comes even though missing.jpg failed.
    ASSERT_TRUE(wait_for_workers_and_boxes(3));
    EXPECT_EQ(task_button_states(), "EDDE");
    // Rows keep list order, with a success or failure row appended for each picture, although the
    // fetches run side by side.
    Strings expected_rows = analysis_rows;
    for (const char* picture : {"/img/a.jpg", "/img/b.gif", "/img/c.bmp"})
        expected_rows.push_back(downloaded(picture));
    expected_rows.push_back(downloaded("/img/missing.jpg", false));
    for (const char* picture : {"/sub/deep/f.jpg", "/sub/deeper/bg.jpg"})
        expected_rows.push_back(downloaded(picture));
    EXPECT_EQ(rows(), expected_rows);
    // Fetched side by side: each picture once, in any order.
    Strings targets = take_targets();
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (Strings{"/img/a.jpg", "/img/b.gif", "/img/c.bmp", "/img/missing.jpg",
                                "/sub/deep/f.jpg", "/sub/deeper/bg.jpg"}));
    const Files first_files = {{"img/a.jpg", picture_bytes('a')},
                               {"img/b.gif", picture_bytes('b')},
                               {"img/c.bmp", picture_bytes('c')},
                               {"sub/deep/f.jpg", picture_bytes('f')},
                               {"sub/deeper/bg.jpg", picture_bytes('g')}};
    // The failed missing.jpg leaves no file behind.
    EXPECT_EQ(files_below(task_folder("风景")), first_files);

    // --- second task: the lists keep the first task's entries ---
    new_task_through_dialog(url("/two/index.html"), "第二");
    EXPECT_EQ(task_button_states(), "EDDE");
    ASSERT_TRUE(click(ToolbarButton::start_analysis));
    ASSERT_TRUE(wait_for_workers_and_boxes(5));
    EXPECT_EQ(task_button_states(), "DEEE");
    // The only new request is the second start page. Its /img/a.jpg and /index.html links are
    // already known, so only g.jpg adds a row.
    EXPECT_EQ(take_targets(), Strings{"/two/index.html"}) << "visited pages are not fetched again";
    expected_rows.push_back(analysed("/two/g.jpg"));
    EXPECT_EQ(rows(), expected_rows);
    // The count covers the whole list, both tasks together: 6 + 1.
    EXPECT_EQ(test_support::utf8(status_bar().part_text(1)), "  图片数量：7");

    // The download starts again from the first picture of the program's
    // list; a stop during the third cuts its transfer, then the run ends.
    hold_c_ = true;
    ASSERT_TRUE(click(ToolbarButton::start_download));
    EXPECT_EQ(task_button_states(), "DDEE");
    ASSERT_TRUE(
        run_until([&] { return gate_.arrived() && rows().size() == expected_rows.size() + 2; }));
    ASSERT_TRUE(click(ToolbarButton::stop_task));
    EXPECT_EQ(task_button_states(), "EDDE");
    gate_.open();
    // Opening the gate lets the blocked handler return. The sixth box, the stopped box, follows.
    ASSERT_TRUE(wait_for_workers_and_boxes(6));
    EXPECT_EQ(task_button_states(), "EDDE");
    EXPECT_EQ(task.stop_flag(), 1);
    for (const char* picture : {"/img/a.jpg", "/img/b.gif"})
        expected_rows.push_back(downloaded(picture));
    // The stop reaches the worker either while it waits for the third picture,
    // whose cut transfer it then names as failed, or right after it named the
    // second, and then it names nothing more.
    const Strings shown = rows();
    // One extra row beyond a and b means the c.bmp failure was recorded.
    if (shown.size() > expected_rows.size())
        expected_rows.push_back(downloaded("/img/c.bmp", false));
    EXPECT_EQ(shown, expected_rows);
    // g.jpg, the only picture found for this task, is never reached. The run starts again from
    // a.jpg in the shared list.
    EXPECT_EQ(files_below(task_folder("第二")),
              (Files{{"img/a.jpg", picture_bytes('a')}, {"img/b.gif", picture_bytes('b')}}));
    EXPECT_EQ(files_below(task_folder("风景")), first_files);

    EXPECT_EQ(box_texts(), (Strings{
                               "创建成功，请点击主界面的[ 开始下载 ]开始当前任务！",
                               "分析任务已经完成，下面开始下载数据！\r\n请点击[ 开始下载 "
                               "]进行图片文件取回！",
                               "下载任务已经完成！",
                               "创建成功，请点击主界面的[ 开始下载 ]开始当前任务！",
                               "分析任务已经完成，下面开始下载数据！\r\n请点击[ 开始下载 "
                               "]进行图片文件取回！",
                               "下载任务已经停止！",
                           }));
    // Seven files in all: five from the first task and two from the second.
    EXPECT_EQ(files_below(sandbox.path() + "/工程项目").size(), 7u) << "nothing else written";
    // The ending action never ran, so the window never asked the program to end.
    EXPECT_TRUE(end_codes.empty());
}

}  // namespace
}  // namespace downloader

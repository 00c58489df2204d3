#include "downloader/picture_download.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "downloader/site_analysis.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "tests/downloader/engine_fixture.h"

namespace downloader {
namespace {

using namespace platform::literals;
using test_support::Gate;
using test_support::read_whole_file;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::row_call;
using test_support::wait_for;
using test_support::write_whole_file;
using Calls = std::vector<std::string>;

constexpr std::string_view kStored = "下载完毕";
constexpr std::string_view kFailed = "下载失败";

// Every file below `folder` whose name is one of the program's temporary files.
std::vector<std::string> temp_files_below(const std::string& folder) {
    std::vector<std::string> found;
    if (!std::filesystem::exists(folder))
        return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".pictrawl-") && name.ends_with(".tmp"))
            found.push_back(entry.path().string());
    }
    return found;
}

Calls sorted(Calls calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

// A body that drips one byte every half second: above the low-speed limit,
// so only a stop (or the whole-request limit) ends it.
Reply drip_forever() {
    return Reply::ok(std::string(1000, 'd'), "image/jpeg").drip(1, std::chrono::milliseconds(500));
}

class PictureDownloadTest : public test_support::EngineTest {
  protected:
    // The state an analysis of this site would leave: task "t" and its list.
    void list_pictures(const Calls& targets) {
        task.set_task_folder(platform::program_folder() + "\\" + "工程项目"_gbk + "\\t\\");
        task.set_start_host(host());
        for (const auto& target : targets)
            task.append_picture_if_new(url(target));
    }
    std::string folder() const { return task_file("t", ""); }

    // Starts the download on a worker as the toolbar does; `stopped` holds
    // once its closing message is shown.
    void start_download() {
        view.set_on_message([this] { finished_ = true; });
        ASSERT_TRUE(start_download_thread(task, http, view));
    }
    bool finished() const { return finished_.load(); }

  private:
    std::atomic<bool> finished_{false};
};

TEST_F(PictureDownloadTest, StoresOnlyWholePicturesOfA200Or203Answer) {
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
    const std::string gif("GIF89a\0\0\x01", 9);
    const std::string twice = "/" + host() + "/x.jpg";
    server.route("/img/a.jpg", Reply::ok(jpeg, "image/jpeg"));
    server.route("/sub/b.gif", Reply::ok(gif, "image/gif"));
    server.route("/c203.jpg", Reply::with_status(203, "from a cache"));
    server.route("/missing.jpg", Reply::not_found("<html>no such picture</html>"));
    server.route("/cut.gif", Reply::ok(std::string(4000, 'c'), "image/gif").drop_after(1000));
    server.route(
        "/part.jpg",
        Reply::with_status(206, std::string(15, 'p')).header("Content-Range", "bytes 0-14/100000"));
    server.route("/none.jpg", Reply::with_status(204));
    server.route("/reset.jpg", Reply::with_status(205));
    server.route("/empty.jpg", Reply::ok("", "image/jpeg"));
    server.route(twice, Reply::ok("host twice", "image/jpeg"));
    const Calls listed = {
        "/img/a.jpg", "/sub/b.gif", "/c203.jpg",  "/missing.jpg", "/cut.gif",
        "/part.jpg",  "/none.jpg",  "/reset.jpg", "/empty.jpg",   "/.http://./.http://./x.jpg",
        twice};
    list_pictures(listed);
    write_whole_file(task_file("t", "img/a.jpg"), "old");
    for (const char* kept :
         {"missing.jpg", "cut.gif", "part.jpg", "none.jpg", "reset.jpg", "empty.jpg"}) {
        write_whole_file(task_file("t", kept), std::string("keep ") + kept);
    }

    run_picture_download(task, http, view);

    // Fetched side by side: every picture inside the task folder was asked for once.
    Calls asked = listed;
    std::erase(asked, "/.http://./.http://./x.jpg");
    EXPECT_EQ(sorted(take_requests()), sorted(asked));
    Calls expected;
    for (const auto& target : listed) {
        const bool ok = target == "/img/a.jpg" || target == "/sub/b.gif" || target == "/c203.jpg" ||
                        target == twice;
        expected.push_back(row_call(url(target), ok ? kStored : kFailed));
    }
    expected.insert(expected.end(),
                    {"message|下载任务已经完成！", "button|开始分析|on", "button|停止任务|off"});
    EXPECT_EQ(take_calls(), expected);
    EXPECT_EQ(read_whole_file(task_file("t", "img/a.jpg")), jpeg);  // replaced
    EXPECT_EQ(read_whole_file(task_file("t", "sub/b.gif")), gif);
    EXPECT_EQ(read_whole_file(task_file("t", "c203.jpg")), "from a cache");
    for (const char* kept :
         {"missing.jpg", "cut.gif", "part.jpg", "none.jpg", "reset.jpg", "empty.jpg"}) {
        EXPECT_EQ(read_whole_file(task_file("t", kept)), std::string("keep ") + kept) << kept;
    }
    EXPECT_EQ(read_whole_file(task_file("t", host() + "/x.jpg")), "host twice");
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("x.jpg")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("工程项目/x.jpg")));
    EXPECT_EQ(temp_files_below(sandbox.path()), Calls{});
    EXPECT_EQ(task.stop_flag(), 1);
    EXPECT_EQ(task.row_counter(), static_cast<std::int32_t>(listed.size()));
    // No picture stays in memory once it is written.
    EXPECT_TRUE(http.last_body().empty());
}

TEST_F(PictureDownloadTest, PathsReadAsTheFileSystemReadsThem) {
    // Found by the analysis, then stored where the file system puts them.
    server.route("/index.html",
                 Reply::ok(R"(<img src="./z.gif"><img src="img//x.jpg"><img src="//y.jpg">)"
                           R"(<img src="sub/./w.bmp">)"));
    server.set_fallback(
        [](const RecordedRequest& r) { return Reply::ok("at " + r.path, "image/gif"); });
    new_task("t", url("/index.html"));
    run_site_analysis(task, http, view);
    take_calls();

    run_picture_download(task, http, view);

    Calls rows = take_calls();
    std::erase_if(rows, [](const std::string& call) { return !call.starts_with("row|"); });
    EXPECT_EQ(rows,
              (Calls{row_call(url("/./z.gif"), kStored), row_call(url("/img//x.jpg"), kStored),
                     row_call(url("//y.jpg"), kStored), row_call(url("/sub/./w.bmp"), kStored)}));
    EXPECT_EQ(read_whole_file(task_file("t", "z.gif")), "at /./z.gif");
    EXPECT_EQ(read_whole_file(task_file("t", "img/x.jpg")), "at /img//x.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "y.jpg")), "at //y.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "sub/w.bmp")), "at /sub/./w.bmp");
}

TEST_F(PictureDownloadTest, BytesThatAreNoGbkCharacterKeepNamesApart) {
    server.set_fallback([](const RecordedRequest& r) { return Reply::ok(r.path, "image/jpeg"); });
    const Calls listed = {"/a\x81.jpg", "/a\x82.jpg", "/d\x81/x.jpg", "/d\x81\x5cx.jpg",
                          "/\xB0\xA1.jpg"};
    list_pictures(listed);

    run_picture_download(task, http, view);

    EXPECT_EQ(view.calls_starting("row|").size(), listed.size());
    for (const auto& row : view.calls_starting("row|"))
        EXPECT_TRUE(row.ends_with(kStored)) << row;
    // Each in a file of its own; the lone lead byte is written as U+FFFD and
    // its hex digits and never joins the separator after it.
    EXPECT_EQ(read_whole_file(task_file("t", "a\uFFFD81.jpg")), "/a\x81.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "a\uFFFD82.jpg")), "/a\x82.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "d\uFFFD81/x.jpg")), "/d\x81/x.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "d\u4E57x.jpg")), "/d\x81\x5cx.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "啊.jpg")), "/\xB0\xA1.jpg");
}

TEST_F(PictureDownloadTest, StaleTemporaryFilesOfAKilledRunAreRemoved) {
    server.set_fallback([](const RecordedRequest& r) { return Reply::ok(r.path, "image/jpeg"); });
    list_pictures({"/a.jpg", "/sub/b.jpg"});
    // What a run killed while writing leaves: temporary files nobody holds.
    const std::string stale1 = task_file("t", ".pictrawl-0123456789ab.tmp");
    const std::string stale2 = task_file("t", "sub/.pictrawl-fedcba987654.tmp");
    write_whole_file(stale1, std::string(100000, 's'));
    write_whole_file(stale2, "half a picture");
    // Names outside the program's pattern stay, and so does a temporary file
    // a living writer holds.
    const Calls kept = {task_file("t", ".pictrawl-0123.tmp"), task_file("t", "sub/x.tmp"),
                        task_file("t", "sub/.pictrawl-0123456789AB.tmp")};
    for (const auto& path : kept)
        write_whole_file(path, "not ours");
    const std::string held = task_file("t", "sub/.pictrawl-aaaaaaaaaaaa.tmp");
    write_whole_file(held, "being written");
    const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held_fd, LOCK_EX | LOCK_NB), 0);

    run_picture_download(task, http, view);

    EXPECT_EQ(read_whole_file(task_file("t", "a.jpg")), "/a.jpg");
    EXPECT_EQ(read_whole_file(task_file("t", "sub/b.jpg")), "/sub/b.jpg");
    EXPECT_FALSE(std::filesystem::exists(stale1));
    EXPECT_FALSE(std::filesystem::exists(stale2));
    for (const auto& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(held));
    ::close(held_fd);
}

TEST_F(PictureDownloadTest, FetchesSideBySideButRowsFollowTheList) {
    // The first picture answers only once the next three were asked for: a
    // one-at-a-time download would wait for it forever.
    Gate first;
    std::once_flag opened;
    std::atomic<std::size_t> asked_before_first{0};
    server.route("/p1.jpg", [&, first = first.waiter()](const RecordedRequest&) {
        first.arrive_and_wait();
        asked_before_first = server.request_count();
        return Reply::ok("one", "image/jpeg");
    });
    server.set_fallback([&](const RecordedRequest& r) {
        if (server.request_count() >= 4)
            std::call_once(opened, [&] { first.open(); });
        return Reply::ok(r.path, "image/jpeg");
    });
    list_pictures({"/p1.jpg", "/p2.jpg", "/p3.jpg", "/p4.jpg", "/p5.jpg", "/p6.jpg"});

    run_picture_download(task, http, view);

    Calls rows;
    for (int i = 1; i <= 6; ++i)
        rows.push_back(row_call(url("/p" + std::to_string(i) + ".jpg"), kStored));
    EXPECT_EQ(view.calls_starting("row|"), rows);
    EXPECT_GE(asked_before_first.load(), 4u) << "four pictures were under way at once";
    EXPECT_EQ(read_whole_file(task_file("t", "p1.jpg")), "one");
    EXPECT_EQ(read_whole_file(task_file("t", "p6.jpg")), "/p6.jpg");
}

TEST_F(PictureDownloadTest, StopCutsTheTransferUnderWayAndNamesNothingPastIt) {
    // p3 drips for ever; p4 and p5 arrive whole while it does.
    server.route("/p3.jpg", drip_forever());
    server.set_fallback([](const RecordedRequest& r) { return Reply::ok(r.path, "image/jpeg"); });
    list_pictures({"/p1.jpg", "/p2.jpg", "/p3.jpg", "/p4.jpg", "/p5.jpg"});
    write_whole_file(task_file("t", "p3.jpg"), "old three");

    start_download();
    ASSERT_TRUE(wait_for([&] { return view.calls_starting("row|").size() == 2; }));
    ASSERT_TRUE(wait_for([&] { return server.request_count() == 5; }));
    request_stop(task);
    // p3 would drip for over eight minutes: only a cut transfer ends sooner.
    ASSERT_TRUE(wait_for([&] { return finished(); }));

    ASSERT_TRUE(wait_for([] { return platform::running_worker_count() == 0; }));

    // The stop reaches the worker while it waits for p3, whose cut transfer
    // is then named failed, or right after it named p2, and p3 is then named
    // no more than p4 and p5: both orders can happen.
    const Calls stopped_after_p2 = {row_call(url("/p1.jpg"), kStored),
                                    row_call(url("/p2.jpg"), kStored), "message|下载任务已经停止！",
                                    "button|开始分析|on", "button|停止任务|off"};
    Calls p3_cut = stopped_after_p2;
    p3_cut.insert(p3_cut.begin() + 2, row_call(url("/p3.jpg"), kFailed));
    const Calls calls = take_calls();
    EXPECT_TRUE(calls == p3_cut || calls == stopped_after_p2) << ::testing::PrintToString(calls);
    EXPECT_EQ(read_whole_file(task_file("t", "p3.jpg")), "old three");
    EXPECT_FALSE(std::filesystem::exists(task_file("t", "p4.jpg")));
    EXPECT_FALSE(std::filesystem::exists(task_file("t", "p5.jpg")));
    EXPECT_EQ(temp_files_below(sandbox.path()), Calls{});
    EXPECT_EQ(task.stop_flag(), 1);
}

TEST_F(PictureDownloadTest, ShutdownCutsTheTransferUnderWay) {
    server.route("/p1.jpg", drip_forever());
    list_pictures({"/p1.jpg"});

    start_download();
    ASSERT_TRUE(wait_for([&] { return server.request_count() == 1; }));
    const bool joined = platform::stop_and_join_workers(std::chrono::seconds(30));
    const bool ended = joined || wait_for([] { return platform::running_worker_count() == 0; });
    platform::reset_workers_for_testing();
    EXPECT_TRUE(joined);
    EXPECT_TRUE(ended);
    EXPECT_EQ(view.calls(), Calls{});  // the window may be gone: nothing is shown
    EXPECT_FALSE(std::filesystem::exists(task_file("t", "p1.jpg")));
    EXPECT_EQ(temp_files_below(sandbox.path()), Calls{});
}

TEST_F(PictureDownloadTest, EmptyListCompletesAtOnce) {
    list_pictures({});
    run_picture_download(task, http, view);
    EXPECT_EQ(take_calls(),
              (Calls{"message|下载任务已经完成！", "button|开始分析|on", "button|停止任务|off"}));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(task.stop_flag(), 1);
    EXPECT_EQ(task.row_counter(), 0);
}

}  // namespace
}  // namespace downloader

#include "downloader/picture_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/downloader/engine_fixture.h"

namespace downloader {
namespace {

using namespace platform::literals;
using test_support::read_whole_file;
using test_support::Reply;
using test_support::row_call;
using test_support::write_whole_file;
using Calls = std::vector<std::string>;

constexpr std::string_view kStored = "下载完毕";
constexpr std::string_view kFailed = "下载失败";

class PictureDownloadTest : public test_support::EngineTest {
  protected:
    // The state an analysis of this site would leave: task "t" and its list.
    void list_pictures(const Calls& targets) {
        task.set_task_folder(platform::program_folder() + "\\" + "工程项目"_gbk + "\\t\\");
        task.set_start_host(host());
        for (const auto& target : targets)
            task.append_picture_if_new(url(target));
    }
};

TEST_F(PictureDownloadTest, StoresWholePicturesAndNeverAFailure) {
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
    const std::string gif("GIF89a\0\0\x01", 9);
    const std::string twice = "/" + host() + "/x.jpg";
    server.route("/img/a.jpg", Reply::ok(jpeg, "image/jpeg"));
    server.route("/sub/b.gif", Reply::ok(gif, "image/gif"));
    server.route("/missing.jpg", Reply::not_found("<html>no such picture</html>"));
    server.route("/cut.gif", Reply::ok(std::string(4000, 'c'), "image/gif").drop_after(1000));
    server.route(twice, Reply::ok("host twice", "image/jpeg"));
    list_pictures({"/img/a.jpg", "/sub/b.gif", "/missing.jpg", "/cut.gif",
                   "/.http://./.http://./x.jpg", twice});
    write_whole_file(task_file("t", "img/a.jpg"), "old");
    write_whole_file(task_file("t", "missing.jpg"), "keep");
    write_whole_file(task_file("t", "cut.gif"), "keep too");

    run_picture_download(task, http, view);

    EXPECT_EQ(take_requests(),
              (Calls{"/img/a.jpg", "/sub/b.gif", "/missing.jpg", "/cut.gif", twice}));
    EXPECT_EQ(
        take_calls(),
        (Calls{row_call(url("/img/a.jpg"), kStored), row_call(url("/sub/b.gif"), kStored),
               row_call(url("/missing.jpg"), kFailed), row_call(url("/cut.gif"), kFailed),
               row_call(url("/.http://./.http://./x.jpg"), kFailed), row_call(url(twice), kStored),
               "message|下载任务已经完成！", "button|开始分析|on", "button|停止任务|off"}));
    EXPECT_EQ(read_whole_file(task_file("t", "img/a.jpg")), jpeg);  // replaced
    EXPECT_EQ(read_whole_file(task_file("t", "sub/b.gif")), gif);
    EXPECT_EQ(read_whole_file(task_file("t", "missing.jpg")), "keep");
    EXPECT_EQ(read_whole_file(task_file("t", "cut.gif")), "keep too");
    EXPECT_EQ(read_whole_file(task_file("t", host() + "/x.jpg")), "host twice");
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("x.jpg")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("工程项目/x.jpg")));
    EXPECT_EQ(task.stop_flag(), 1);
    EXPECT_EQ(task.row_counter(), 6);
}

TEST_F(PictureDownloadTest, StopDuringTheThirdOfFivePictures) {
    for (int i = 1; i <= 5; ++i) {
        const std::string target = "/p" + std::to_string(i) + ".jpg";
        server.route(target, [this, i, target](const test_support::RecordedRequest&) {
            if (i == 3)
                request_stop(task);
            return Reply::ok("picture " + target, "image/jpeg");
        });
    }
    list_pictures({"/p1.jpg", "/p2.jpg", "/p3.jpg", "/p4.jpg", "/p5.jpg"});

    run_picture_download(task, http, view);

    EXPECT_EQ(take_requests(), (Calls{"/p1.jpg", "/p2.jpg", "/p3.jpg"}));
    EXPECT_EQ(take_calls(),
              (Calls{row_call(url("/p1.jpg"), kStored), row_call(url("/p2.jpg"), kStored),
                     row_call(url("/p3.jpg"), kStored), "message|下载任务已经停止！",
                     "button|开始分析|on", "button|停止任务|off"}));
    EXPECT_EQ(read_whole_file(task_file("t", "p3.jpg")), "picture /p3.jpg");
    EXPECT_FALSE(std::filesystem::exists(task_file("t", "p4.jpg")));
    EXPECT_EQ(task.stop_flag(), 1);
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

#pragma once
// The picture download: fetches every address of the task's picture list and
// stores it below the task folder at the path of its address. It runs on a
// worker thread of its own.

#include <memory>
#include <string>
#include <string_view>

namespace downloader {

class DownloadTask;
class HttpRequest;
class StopSignal;
class TaskView;

// Starts run_download_thread on a worker with a run begun here
// (start_run_on_worker); false when no thread could be made. The three
// objects must outlive the worker.
bool start_download_thread(DownloadTask& task, HttpRequest& http, TaskView& view);

// Thread entry of the download worker; runs run_picture_download for `stop`.
void run_download_thread(DownloadTask& task, HttpRequest& http, TaskView& view,
                         const std::shared_ptr<const StopSignal>& stop);

// One whole download run: downloads the pictures, then shows the closing
// message and sets the toolbar. Once the program's shutdown has been
// requested it ends without a message. The run is `stop`, begun by the
// caller, or one begun here.
void run_picture_download(DownloadTask& task, HttpRequest& http, TaskView& view);
void run_picture_download(DownloadTask& task, HttpRequest& http, TaskView& view,
                          const std::shared_ptr<const StopSignal>& stop);

// Downloads the pictures listed when it starts (pictures found meanwhile
// wait for the next run), one row per picture in list order. Up to
// settings().download_connections pictures are fetched at the same time, on
// fetcher threads of this call (joined before it returns), each running
// ahead of the rows by less than that many pictures.
//
// A picture is written only when its whole, non-empty body came with a 200
// or 203 answer and its place lies inside the task folder
// (map_url_to_task_place). The body goes into a temporary file in the
// picture's folder that takes the picture's name only when its row comes, so
// a failure never damages a file stored before, and nothing fetched past a
// stop is ever named. The row reads "下载完毕" when written, "下载失败"
// otherwise. Each folder is made once per download, and this program's
// temporary files that a killed run left in it are removed then.
//
// Once `stop` is set (or the program is shutting down) the transfers under
// way end at once; the picture whose row is next gets its row (failed when
// its transfer was cut) and the loop ends there.
void download_pictures(const StopSignal& stop, DownloadTask& task, HttpRequest& http,
                       TaskView& view);

// The path up to and including its last "\"; empty when it has none.
std::string get_directory_part(std::string_view path);

}  // namespace downloader

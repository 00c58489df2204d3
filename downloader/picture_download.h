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

// Downloads, in order, the pictures listed when it starts (pictures found
// meanwhile wait for the next run), one row per picture. A picture is
// written only when its whole body came with a 2xx status and its path lies
// inside the task folder; the file is replaced in one step (temporary file,
// then rename), so a failure never damages a file stored before. Its row
// reads "下载完毕" when written, "下载失败" otherwise. Leaves the loop after
// the current picture once `stop` is set or the program is shutting down.
void download_pictures(const StopSignal& stop, DownloadTask& task, HttpRequest& http,
                       TaskView& view);

// The path up to and including its last "\"; empty when it has none.
std::string get_directory_part(std::string_view path);

}  // namespace downloader

#include "downloader/picture_download.h"

#include "downloader/address_routines.h"
#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "downloader/task_view.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace downloader {

using namespace platform::literals;

namespace {

// Fetches one picture and stores it; true when the file was written.
bool download_picture(const std::string& address, std::string_view start_host,
                      std::string_view task_folder, HttpRequest& http) {
    const std::string path = map_url_to_local_path(address, start_host, task_folder);
    if (!is_inside_task_folder(path, task_folder))
        return false;
    // A folder that cannot be made shows up as a failed write below.
    (void)platform::make_directories(get_directory_part(path));
    const WebResult result = http.fetch(address, platform::settings().picture_size_cap);
    if (result.status < 200 || result.status > 299 || !result.complete)
        return false;
    return platform::write_file(path, result.body).ok();
}

}  // namespace

std::string get_directory_part(std::string_view path) {
    const std::size_t last = platform::rfind_text(path, "\\");
    if (last == platform::npos)
        return {};
    return std::string(path.substr(0, last + 1));
}

void download_pictures(const StopSignal& stop, DownloadTask& task, HttpRequest& http,
                       TaskView& view) {
    const std::size_t count = task.picture_list_size();
    const std::string task_folder = task.task_folder();
    const std::string start_host = task.start_host();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string address = task.picture_at(i);
        const bool stored = download_picture(address, start_host, task_folder, http);
        if (platform::shutdown_requested())
            break;
        task.advance_row_counter();
        view.append_row("图片文件"_gbk, address, stored ? "下载完毕"_gbk : "下载失败"_gbk);
        if (stop.is_set())
            break;
    }
}

void run_picture_download(DownloadTask& task, HttpRequest& http, TaskView& view) {
    run_picture_download(task, http, view, task.begin_run());
}

void run_picture_download(DownloadTask& task, HttpRequest& http, TaskView& view,
                          const std::shared_ptr<const StopSignal>& stop) {
    download_pictures(*stop, task, http, view);

    if (platform::shutdown_requested()) {
        // The window may be gone: leave it alone.
        task.end_run(stop, false);
        return;
    }
    const bool stopped = stop->is_set();
    view.show_message(stopped ? "下载任务已经停止！"_gbk : "下载任务已经完成！"_gbk);
    view.set_button_enabled(ToolbarButton::start_analysis, true);
    view.set_button_enabled(ToolbarButton::stop_task, false);
    task.end_run(stop, !stopped);
}

void run_download_thread(DownloadTask& task, HttpRequest& http, TaskView& view,
                         const std::shared_ptr<const StopSignal>& stop) {
    run_picture_download(task, http, view, stop);
}

bool start_download_thread(DownloadTask& task, HttpRequest& http, TaskView& view) {
    return start_run_on_worker(task, [&task, &http, &view](const auto& stop) {
        run_download_thread(task, http, view, stop);
    });
}

}  // namespace downloader

#include "downloader/picture_download.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// Folders held open beyond this many are closed (and opened again when
// needed), so a site of many folders never runs out of descriptors.
constexpr std::size_t kOpenFolderCap = 256;

// The folders of one download below its task folder, each made (and rid of
// stale temporary files) once, then held open. Shared by the fetchers.
class TaskFolders {
  public:
    explicit TaskFolders(std::optional<platform::Folder> root) : root_(std::move(root)) {}

    // The folder at `names` below the task folder (GBK names).
    std::optional<platform::Folder> open(const std::vector<std::string>& names) {
        std::lock_guard lock(mutex_);
        if (!root_)
            return std::nullopt;
        if (!root_swept_) {
            root_->remove_stale_temp_files();
            root_swept_ = true;
        }
        std::optional<platform::Folder> folder = root_;
        std::string key;  // the GBK names so far ("/" is never part of one)
        for (const std::string& name : names) {
            key += name;
            key += '/';
            if (auto found = open_.find(key); found != open_.end()) {
                folder = found->second;
                continue;
            }
            auto child = folder->open_or_create_child(platform::native_name(name));
            if (!child)
                return std::nullopt;
            if (swept_.insert(key).second)
                child->remove_stale_temp_files();
            if (open_.size() >= kOpenFolderCap)
                open_.clear();
            folder = open_.emplace(key, *child).first->second;
        }
        return folder;
    }

  private:
    std::mutex mutex_;
    std::optional<platform::Folder> root_;
    bool root_swept_ = false;
    std::unordered_map<std::string, platform::Folder> open_;  // "a/b/" -> folder
    std::unordered_set<std::string> swept_;
};

// A fetched picture waiting for its row: written under a temporary name
// when it arrived whole, named when its row comes.
struct Fetched {
    std::optional<platform::PendingFile> file;
    std::string name;  // native file name
};

// Takes a picture's body into a temporary file in its folder: only a 200 or
// 203 answer is taken; the file is made at the first body byte, so an empty
// body leaves none.
class PictureSink : public BodySink {
  public:
    explicit PictureSink(platform::Folder folder) : folder_(std::move(folder)) {}

    bool accept_status(int status) override { return status == 200 || status == 203; }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (!file_) {
            auto created = folder_.create_pending_file();
            if (!created)
                return false;
            file_.emplace(std::move(*created));
        }
        return file_->write(bytes).ok();
    }

    // The file when it holds a whole non-empty body.
    std::optional<platform::PendingFile> take(bool complete) {
        if (!complete)
            file_.reset();
        return std::move(file_);
    }

  private:
    platform::Folder folder_;
    std::optional<platform::PendingFile> file_;
};

Fetched fetch_picture(const std::string& address, std::string_view start_host, TaskFolders& folders,
                      HttpRequest& http, const platform::net::CancelCheck& cancel) {
    Fetched fetched;
    const auto place = map_url_to_task_place(address, start_host);
    if (!place)
        return fetched;
    auto folder = folders.open(place->folders);
    if (!folder)
        return fetched;
    fetched.name = platform::native_name(place->file);
    PictureSink sink(*folder);
    const WebResult result =
        http.fetch(address, platform::settings().picture_size_cap, cancel, &sink);
    fetched.file = sink.take(result.complete);
    return fetched;
}

// The fetchers run ahead of the rows by at most `window` pictures; each
// picture's outcome waits in its slot until the download worker takes it in
// list order.
class FetchQueue {
  public:
    FetchQueue(std::size_t count, std::size_t window)
        : count_(count), window_(window), slots_(window) {}

    // Fetcher side: the next index to fetch, nullopt when there is none or
    // the queue is closed. Waits while the window is full.
    std::optional<std::size_t> claim() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return closed_ || claimed_ >= count_ || claimed_ < next_ + window_; });
        if (closed_ || claimed_ >= count_)
            return std::nullopt;
        return claimed_++;
    }
    void deliver(std::size_t index, Fetched fetched) {
        std::lock_guard lock(mutex_);
        slots_[index % window_] = std::move(fetched);
        changed_.notify_all();
    }

    // Download worker side: the outcome of picture `next`, in order.
    Fetched take_next() {
        std::unique_lock lock(mutex_);
        auto& slot = slots_[next_ % window_];
        changed_.wait(lock, [&] { return slot.has_value(); });
        Fetched fetched = std::move(*slot);
        slot.reset();
        ++next_;
        changed_.notify_all();
        return fetched;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::size_t count_;
    const std::size_t window_;
    std::size_t claimed_ = 0;  // pictures handed to fetchers
    std::size_t next_ = 0;     // the picture whose row comes next
    bool closed_ = false;
    std::vector<std::optional<Fetched>> slots_;
};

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
    if (count == 0)
        return;
    const std::string start_host = task.start_host();
    auto root = platform::Folder::open_or_create(task.task_folder());
    TaskFolders folders(root ? std::optional(std::move(*root)) : std::nullopt);
    // A stop or the program's shutdown ends the transfers under way at once.
    const platform::net::CancelCheck cancel = [&stop] {
        return stop.is_set() || platform::shutdown_requested();
    };

    const auto connections =
        static_cast<std::size_t>(std::max(1, platform::settings().download_connections));
    FetchQueue queue(count, connections);
    std::vector<std::jthread> fetchers;
    for (std::size_t i = 0; i < std::min(connections, count); ++i) {
        fetchers.emplace_back([&] {
            while (const auto index = queue.claim()) {
                queue.deliver(*index, fetch_picture(task.picture_at(*index), start_host, folders,
                                                    http, cancel));
            }
        });
    }

    for (std::size_t i = 0; i < count; ++i) {
        Fetched fetched = queue.take_next();
        const bool stored = fetched.file && fetched.file->commit(fetched.name).ok();
        if (platform::shutdown_requested())
            break;
        task.advance_row_counter();
        view.append_row("图片文件"_gbk, task.picture_at(i),
                        stored ? "下载完毕"_gbk : "下载失败"_gbk);
        if (stop.is_set())
            break;
    }
    // Pictures fetched past the stop are dropped unnamed.
    queue.close();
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

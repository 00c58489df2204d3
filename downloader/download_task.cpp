/*
 * Keeps the shared task record. Each text accessor copies its field in or out under the one mutex.
 * The two lists each keep a set of lower-cased keys beside them, so duplicate checks ignore letter
 * case. A run registers its StopSignal in begin_run and removes it in end_run; request_stop sets
 * the visible flag and every registered signal under that same lock, so it reaches every run that
 * has begun and not yet ended. start_run_on_worker begins the run before the thread exists and
 * ends it, not completed, when no thread starts.
 */
#include "downloader/download_task.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/threads.h"

namespace downloader {

namespace {
std::string key_of(std::string_view address) {
    return platform::to_lower_ascii(address);
}
}  // namespace

std::string DownloadTask::task_name() const {
    std::lock_guard lock(mutex_);
    return task_name_;
}

void DownloadTask::set_task_name(std::string value) {
    std::lock_guard lock(mutex_);
    task_name_ = std::move(value);
}

std::string DownloadTask::task_folder() const {
    std::lock_guard lock(mutex_);
    return task_folder_;
}

void DownloadTask::set_task_folder(std::string value) {
    std::lock_guard lock(mutex_);
    task_folder_ = std::move(value);
}

std::string DownloadTask::start_host() const {
    std::lock_guard lock(mutex_);
    return start_host_;
}

void DownloadTask::set_start_host(std::string value) {
    std::lock_guard lock(mutex_);
    start_host_ = std::move(value);
}

std::string DownloadTask::start_address() const {
    std::lock_guard lock(mutex_);
    return start_address_;
}

void DownloadTask::set_start_address(std::string value) {
    std::lock_guard lock(mutex_);
    start_address_ = std::move(value);
}

void DownloadTask::request_stop() {
    std::lock_guard lock(mutex_);
    stop_flag_.store(1, std::memory_order_release);
    for (const auto& run : runs_)
        run->set();
}

std::shared_ptr<const StopSignal> DownloadTask::begin_run() {
    // The signal is allocated before the lock is taken, so the allocation stays outside the locked
    // section.
    auto signal = std::make_shared<StopSignal>();
    std::lock_guard lock(mutex_);
    // A stop requested before this run started no longer shows in the flag, and the new run's own
    // signal starts unset.
    stop_flag_.store(0, std::memory_order_release);
    runs_.push_back(signal);
    return signal;
}

void DownloadTask::end_run(const std::shared_ptr<const StopSignal>& signal, bool completed) {
    std::lock_guard lock(mutex_);
    if (completed)
        stop_flag_.store(1, std::memory_order_release);
    // Entries are compared by pointer, so only this run's entry leaves; callers still holding the
    // shared_ptr can go on reading the signal.
    std::erase_if(runs_, [&](const auto& run) { return run == signal; });
}

void DownloadTask::append_visited_page(std::string_view page) {
    // The key is built before the lock is taken, which keeps the lower-casing outside the locked
    // section.
    auto key = key_of(page);
    std::lock_guard lock(mutex_);
    visited_pages_.emplace_back(page);
    visited_keys_.insert(std::move(key));
}

bool DownloadTask::append_page_if_not_visited(std::string_view page) {
    auto key = key_of(page);
    std::lock_guard lock(mutex_);
    // insert reports false when the key is already there, so the check and the append happen as
    // one step under the lock.
    if (!visited_keys_.insert(std::move(key)).second)
        return false;
    visited_pages_.emplace_back(page);
    return true;
}

bool DownloadTask::is_page_visited(std::string_view address) const {
    const auto key = key_of(address);
    std::lock_guard lock(mutex_);
    return visited_keys_.contains(key);
}

std::vector<std::string> DownloadTask::visited_pages() const {
    std::lock_guard lock(mutex_);
    return visited_pages_;
}

bool DownloadTask::append_picture_if_new(std::string_view picture) {
    auto key = key_of(picture);
    std::lock_guard lock(mutex_);
    if (!picture_keys_.insert(std::move(key)).second)
        return false;
    picture_list_.emplace_back(picture);
    picture_count_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool DownloadTask::is_picture_listed(std::string_view address) const {
    const auto key = key_of(address);
    std::lock_guard lock(mutex_);
    return picture_keys_.contains(key);
}

std::vector<std::string> DownloadTask::picture_list() const {
    std::lock_guard lock(mutex_);
    return picture_list_;
}

std::size_t DownloadTask::picture_list_size() const {
    std::lock_guard lock(mutex_);
    return picture_list_.size();
}

std::string DownloadTask::picture_at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    // An index past the end gives the empty text; for example, index 3 on a list of 3 gives "".
    return index < picture_list_.size() ? picture_list_[index] : std::string();
}

void request_stop(DownloadTask& task) {
    task.request_stop();
}

bool start_run_on_worker(DownloadTask& task,
                         std::function<void(const std::shared_ptr<const StopSignal>&)> body) {
    auto stop = task.begin_run();
    // The worker's closure holds its own copy of the signal, so the body keeps it alive after
    // end_run drops it from runs_.
    if (platform::start_worker([body = std::move(body), stop] { body(stop); }))
        return true;
    // Passing false leaves stop_flag at the 0 that begin_run stored.
    task.end_run(stop, false);
    return false;
}

}  // namespace downloader

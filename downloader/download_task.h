#pragma once
// The current download task, held once for the whole program and shared by
// the window thread and the analysis and download workers.
//
// Thread safety: one mutex guards the texts and the two lists (with the hash
// sets beside them); the counters and the visible stop flag are atomics, so
// polling them never blocks. Nothing of the task is ever reset while the
// program runs: a new task replaces task_name and start_address, an analysis
// replaces task_folder and start_host, and the lists and counters only grow.
//
// Stopping: every analysis or download run holds a StopSignal of its own.
// request_stop() sets the visible stop_flag to 1 and sets the signal of every
// run that is going on; a run's start (stop_flag := 0) or completion
// (stop_flag := 1) changes only the visible flag and never another run's
// signal, so two workers never cancel or fake a stop for each other.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace downloader {

// The stop request of one run. Set once; never cleared.
class StopSignal {
  public:
    bool is_set() const { return set_.load(std::memory_order_acquire); }
    void set() { set_.store(true, std::memory_order_release); }

  private:
    std::atomic<bool> set_{false};
};

class DownloadTask {
  public:
    DownloadTask() = default;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // --- texts (GBK; empty stands for "not set") ---
    std::string task_name() const;
    void set_task_name(std::string value);
    std::string task_folder() const;
    void set_task_folder(std::string value);
    std::string start_host() const;
    void set_start_host(std::string value);
    std::string start_address() const;
    void set_start_address(std::string value);

    // --- stop flag: 0 or 1 ---
    std::int32_t stop_flag() const { return stop_flag_.load(std::memory_order_acquire); }

    // Sets stop_flag to 1 and the signal of every run going on.
    void request_stop();

    // Starts a run: stop_flag := 0, and a fresh signal that request_stop sets
    // until end_run is called with it.
    std::shared_ptr<const StopSignal> begin_run();
    // Ends a run. `completed`: stop_flag := 1, as after a complete run; no
    // other run's signal changes.
    void end_run(const std::shared_ptr<const StopSignal>& signal, bool completed);

    // --- visited pages, in the order the crawl began them ---
    // Appends even when the page is already there (the start page of a
    // second analysis is fetched again).
    void append_visited_page(std::string_view page);
    // Appends the page unless an entry equals it once both are lower-cased;
    // true when appended. Check and append are one step, so two workers
    // never both take the same page.
    bool append_page_if_not_visited(std::string_view page);
    bool is_page_visited(std::string_view address) const;
    std::vector<std::string> visited_pages() const;

    // --- pictures, in the order they were found ---
    // Appends the picture and adds 1 to picture_count unless an entry equals
    // it once both are lower-cased; true when appended.
    bool append_picture_if_new(std::string_view picture);
    bool is_picture_listed(std::string_view address) const;
    std::vector<std::string> picture_list() const;
    std::size_t picture_list_size() const;
    // Entry `index` (from 0) of picture_list; the list only grows.
    std::string picture_at(std::size_t index) const;

    std::int32_t picture_count() const { return picture_count_.load(std::memory_order_acquire); }

    // --- rows added to the list view by the workers ---
    std::int32_t row_counter() const { return row_counter_.load(std::memory_order_acquire); }
    // Adds 1 and returns the row index that was current before.
    std::int32_t advance_row_counter() {
        return row_counter_.fetch_add(1, std::memory_order_acq_rel);
    }

  private:
    mutable std::mutex mutex_;
    // The fields of the task, in their defined order.
    std::string task_name_;
    std::string task_folder_;
    std::atomic<std::int32_t> stop_flag_{0};
    std::string start_host_;
    std::string start_address_;
    std::vector<std::string> visited_pages_;
    std::atomic<std::int32_t> picture_count_{0};
    std::vector<std::string> picture_list_;
    std::atomic<std::int32_t> row_counter_{0};

    // Lower-cased addresses of the two lists, for lookups.
    std::unordered_set<std::string> visited_keys_;
    std::unordered_set<std::string> picture_keys_;
    // Signals of the runs going on.
    std::vector<std::shared_ptr<StopSignal>> runs_;
};

// Sets the task's stop flag (the toolbar's stop command).
void request_stop(DownloadTask& task);

// Begins a run of `task` here, on the caller's thread, and starts `body` with
// its signal on a registered worker (platform::start_worker), so a stop
// requested before the worker gets going still stops the run. False, and the
// run ended at once, when no thread could be made.
bool start_run_on_worker(DownloadTask& task,
                         std::function<void(const std::shared_ptr<const StopSignal>&)> body);

}  // namespace downloader

#pragma once
// ResumableDownloader: fetches one remote file into one local file in a
// series of ranged GET requests of one block each, appending every answer to
// the local file, so that a download that was interrupted resumes where the
// local file ends. The updater holds one object for its whole run and fetches
// every file through it.
//
// Life: a new object is all zero and refuses everything but initialise();
// setters act only while initialised and not busy; close() returns the object
// to the zero state. Methods keep the object's order: close, initialise,
// set_block_size, set_address, set_local_file, download_file, reset_counters,
// report_status, abort (the destructor runs close, clone copies).
//
// Threads: everything runs on the calling thread; download_file blocks it
// through every request and calls the routines on it. abort() may also come
// from another thread (it ends a wait in progress). A routine may call any
// method, close() and the destructor included: the running download then
// ends at once without touching the released object, with result false.
//
// Texts are GBK; the object keeps copies of what it is given and lends its
// texts to the routines for the duration of the call only.
//
// What an answer must be to be written (anything else ends the download with
// result false and writes nothing): a 206 whose Content-Range is
// "bytes a-b/n" with a the requested start, a <= b <= start + block - 1,
// b < n, a body of exactly b - a + 1 bytes, and n the total of the first
// answer. A 416 completes the download only when its "bytes */n" names the
// requested start as the length.
//
// A size cap (set_size_cap) bounds the local file: a remote length past it,
// or a local file already past it, ends the download before anything more
// is asked for or written.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::net {
class AsyncRequest;
}

namespace updater {

// Called after every answer that was written, and after the answer that
// ends the download as complete (416) or of unknown length: the local path,
// the remote file's length, the speed in KB per second (the block over the
// time since the request was sent) and the percent done (0..100).
using ProgressRoutine = std::function<void(const std::string& local_path, std::int64_t total_bytes,
                                           int speed_kb_per_s, int percent)>;
// Called with the outcome: the address, the HTTP status of the last answer
// (0 when none), the status text and the percent done (0..100).
using StatusRoutine = std::function<void(const std::string& url, int http_status,
                                         const std::string& status_text, int percent)>;

// How the last download ended, beside its status text.
enum class DownloadOutcome {
    none,             // no download yet
    done,             // "下载完毕"
    not_initialised,  // "没有初始化"
    busy,             // "正在下载中……"
    cannot_open,      // "本地文件无法打开"
    timed_out,        // "数据下载超时，建议重试。"
    aborted,          // "用户中止了下载", or (empty text) stopped after an answer
    no_answer,        // "服务器不支持断点续传！": the exchange failed, no status came
    no_ranges,        // "服务器不支持断点续传！": a status below 300 other than 206
    http_error,       // the server's reason phrase: a status of 300 or above
    unknown_length,   // "文件长度未知！"
    range_error,      // "服务器返回的数据范围错误！"
    write_failed,     // "本地文件写入失败"
    too_large,        // "文件超出允许的大小！": past the size cap
};

// Called while an answer is awaited, at least every 25 ms (the owner lets
// its window's events run there); it may call any method, abort() and
// close() included.
using IdleRoutine = std::function<void()>;

class ResumableDownloader {
  public:
    static constexpr int kDefaultBlockSize = 10 * 1024;
    static constexpr std::string_view kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
    // The request clock: milliseconds from any fixed start, never going back.
    using Clock = std::function<std::int64_t()>;

    ResumableDownloader();
    ~ResumableDownloader();
    ResumableDownloader(const ResumableDownloader&) = delete;
    ResumableDownloader& operator=(const ResumableDownloader&) = delete;

    // A new object with every field copied; it shares this object's request
    // object and holds its own copies of the texts.
    std::unique_ptr<ResumableDownloader> clone() const;

    // Aborts a running download, releases the request object and returns
    // every field to zero; initialise() is accepted again afterwards.
    void close();

    // Refused (false, nothing changes) while initialised or busy. Creates the
    // request object, stores both routines (either may be empty), 10 KB blocks.
    bool initialise(ProgressRoutine progress, StatusRoutine status);

    // Blocks of `kilobytes` KB (0 gives 4 KB); the time-out of one request is
    // 10 ms per byte of the block.
    void set_block_size(std::uint8_t kilobytes);
    // An empty Referer is stored empty and still sent.
    void set_address(std::string_view url, std::string_view referer);
    bool set_local_file(std::string_view path);
    // Largest local file accepted, in bytes; 0: no cap. Like the setters
    // above, only while initialised and not busy.
    void set_size_cap(std::int64_t bytes);
    // The routine run while an answer is awaited (none: the wait is one
    // block of the thread of up to 1 s at a time). Initialised, not busy.
    void set_idle_routine(IdleRoutine routine);

    // The download; true when the status text ends as "下载完毕".
    bool download_file();

    void reset_counters();
    // Calls the status routine (when one is stored) with the address, the
    // last answer's status, the status text and the percent done.
    void report_status();
    // Only while busy: the download ends after the current answer, or at once
    // while it waits for one.
    void abort();

    // Read-only views of the fields, for the updater's windows and tests.
    bool initialised() const { return initialised_; }
    bool busy() const { return busy_.load(); }
    const std::string& url() const { return url_; }
    const std::string& referer() const { return referer_; }
    const std::string& local_path() const { return local_path_; }
    const std::string& status_text() const { return status_text_; }
    DownloadOutcome outcome() const { return outcome_; }
    // Why the last exchange brought no answer (outcome no_answer), in the
    // transport's words, for a line on stderr; empty otherwise.
    const std::string& failure_reason() const { return failure_reason_; }
    int block_size() const { return block_size_; }
    int timeout_ms() const { return timeout_ms_; }
    std::int64_t bytes_done() const { return bytes_done_; }
    std::int64_t total_bytes() const { return total_bytes_; }

    // Replaces the request clock (tests: no test waits for a time-out).
    void set_clock(Clock clock);

  private:
    struct Routines {
        ProgressRoutine progress;
        StatusRoutine status;
    };
    // One per download_file call; close() marks it, so the running download
    // learns after each routine call that the object is gone or reset.
    struct Run {
        bool released = false;
    };

    // The copy clone() makes (the atomics rule out a defaulted one).
    struct CloneTag {};
    ResumableDownloader(const ResumableDownloader& other, CloneTag);
    int percent_done() const;
    void call_progress(int speed, int percent);
    bool stop_wanted() const;
    void set_outcome(DownloadOutcome outcome, std::string text);
    bool past_cap(std::int64_t bytes) const;

    std::shared_ptr<platform::net::AsyncRequest> request_object_;
    bool initialised_ = false;
    std::string url_;
    std::string referer_;
    int timeout_ms_ = 0;
    std::string status_text_;
    std::string local_path_;
    std::atomic<bool> busy_{false};
    std::int64_t bytes_done_ = 0;
    std::shared_ptr<const Routines> routines_;
    std::int64_t total_bytes_ = 0;
    std::atomic<bool> abort_requested_{false};
    int block_size_ = 0;

    Clock clock_;
    std::shared_ptr<Run> run_;
    std::int64_t size_cap_ = 0;
    std::shared_ptr<const IdleRoutine> idle_routine_;
    DownloadOutcome outcome_ = DownloadOutcome::none;
    std::string failure_reason_;
};

}  // namespace updater

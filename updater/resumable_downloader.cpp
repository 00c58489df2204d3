/*
 * Runs a download one block at a time. download_file opens the local file for appending and takes
 * its size as the point to resume from. It then sends one ranged GET per block and waits for the
 * answer, running the idle routine between short waits or blocking up to a second at a time. Each
 * answer's status and Content-Range are checked before its body is appended and the start moves
 * on. Every exit after the file is opened goes through finish, which reports the status and resets
 * the counters unless a routine released the object. The run keeps its own references to the
 * request, the idle routine and a Run flag, so a routine that closes or destroys the object cannot
 * free them mid-run.
 */
#include "updater/resumable_downloader.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/files.h"
#include "platform/net/async_request.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "updater/content_range.h"

namespace updater {
namespace {

using namespace platform::literals;

// One wait on the request object before the time-out and the abort flag are
// looked at again.
constexpr double kSingleWaitSeconds = 1.0;
// With an idle routine, the wait is cut into pieces this long, the routine
// running after each.
constexpr double kIdleWaitSeconds = 0.025;
// Block bytes per millisecond to KB per second.
constexpr double kSpeedDivisor = 1.024;

// The default request clock: steady time never goes back, so elapsed times are never negative.
std::int64_t steady_milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// finish compares the status text against this one, and download_file returns true only when they
// match.
const std::string& text_done() {
    return "下载完毕"_gbk;
}

const std::string& text_range_error() {
    return "服务器返回的数据范围错误！"_gbk;
}

const std::string& text_no_ranges() {
    return "服务器不支持断点续传！"_gbk;
}

const std::string& text_too_large() {
    return "文件超出允许的大小！"_gbk;
}

}  // namespace

// A new object gets the steady clock, so requests can be timed even if set_clock is never called.
ResumableDownloader::ResumableDownloader() : clock_(steady_milliseconds) {}

ResumableDownloader::~ResumableDownloader() {
    close();
}

// Copies every field except run_, so the clone is never tied to a download this object is running;
// the request object, routines and idle routine are shared, not duplicated.
ResumableDownloader::ResumableDownloader(const ResumableDownloader& other, CloneTag)
    : request_object_(other.request_object_),
      initialised_(other.initialised_),
      url_(other.url_),
      referer_(other.referer_),
      timeout_ms_(other.timeout_ms_),
      status_text_(other.status_text_),
      local_path_(other.local_path_),
      busy_(other.busy_.load()),
      bytes_done_(other.bytes_done_),
      routines_(other.routines_),
      total_bytes_(other.total_bytes_),
      abort_requested_(other.abort_requested_.load()),
      block_size_(other.block_size_),
      clock_(other.clock_),
      size_cap_(other.size_cap_),
      idle_routine_(other.idle_routine_),
      outcome_(other.outcome_),
      failure_reason_(other.failure_reason_) {}

std::unique_ptr<ResumableDownloader> ResumableDownloader::clone() const {
    return std::unique_ptr<ResumableDownloader>(new ResumableDownloader(*this, CloneTag{}));
}

// abort comes first so that a wait in progress ends. The Run is then marked released before it is
// dropped, which tells a running download_file, still holding its own reference, to return false
// without touching any field.
void ResumableDownloader::close() {
    abort();
    if (run_) {
        run_->released = true;
        run_.reset();
    }
    request_object_.reset();
    initialised_ = false;
    busy_ = false;
    abort_requested_ = false;
    timeout_ms_ = 0;
    bytes_done_ = 0;
    routines_.reset();
    total_bytes_ = 0;
    block_size_ = 0;
    size_cap_ = 0;
    idle_routine_.reset();
    outcome_ = DownloadOutcome::none;
    failure_reason_.clear();
    local_path_.clear();
    status_text_.clear();
    referer_.clear();
    url_.clear();
}

bool ResumableDownloader::initialise(ProgressRoutine progress, StatusRoutine status) {
    if (initialised_ || busy_)
        return false;
    request_object_ = std::make_shared<platform::net::AsyncRequest>();
    initialised_ = true;
    busy_ = false;
    routines_ = std::make_shared<const Routines>(Routines{std::move(progress), std::move(status)});
    total_bytes_ = 0;
    abort_requested_ = false;
    block_size_ = kDefaultBlockSize;
    // The time-out follows from the block: 10240 bytes / 0.1 gives 102400 ms.
    timeout_ms_ = static_cast<int>(block_size_ / 0.1);
    return true;
}

void ResumableDownloader::set_block_size(std::uint8_t kilobytes) {
    if (!initialised_ || busy_)
        return;
    // With 20, blocks are 20480 bytes and the time-out is 204800 ms. A value of 0 becomes 4, so a
    // block is never empty, and the uint8_t argument caps blocks at 255 KB.
    block_size_ = (kilobytes == 0 ? 4 : kilobytes) * 1024;
    timeout_ms_ = static_cast<int>(block_size_ / 0.1);
}

void ResumableDownloader::set_address(std::string_view url, std::string_view referer) {
    if (!initialised_ || busy_)
        return;
    url_ = std::string(url);
    referer_ = std::string(referer);
}

void ResumableDownloader::set_idle_routine(IdleRoutine routine) {
    if (!initialised_ || busy_)
        return;
    // An empty routine is stored as null, so download_file falls back to the one-second blocking
    // wait.
    idle_routine_ = routine ? std::make_shared<const IdleRoutine>(std::move(routine)) : nullptr;
}

void ResumableDownloader::set_size_cap(std::int64_t bytes) {
    if (!initialised_ || busy_)
        return;
    // A negative cap becomes 0, which past_cap reads as no cap.
    size_cap_ = std::max<std::int64_t>(bytes, 0);
}

bool ResumableDownloader::set_local_file(std::string_view path) {
    if (!initialised_ || busy_)
        return false;
    local_path_ = std::string(path);
    return true;
}

// Outcome and status text are left alone, so they still describe the last run after finish calls
// this.
void ResumableDownloader::reset_counters() {
    busy_ = false;
    abort_requested_ = false;
    bytes_done_ = 0;
    total_bytes_ = 0;
}

int ResumableDownloader::percent_done() const {
    if (total_bytes_ <= 0)
        return 0;
    // Example: 5120 of 20480 bytes gives 25. While the length is still unknown (total 0) the
    // result is 0.
    return static_cast<int>(std::clamp<std::int64_t>(bytes_done_ * 100 / total_bytes_, 0, 100));
}

void ResumableDownloader::report_status() {
    // The routine may release this object: it gets copies that outlive that.
    const std::shared_ptr<const Routines> routines = routines_;
    if (!routines || !routines->status)
        return;
    // Zero when no request object is held, as after close.
    const int status = request_object_ ? request_object_->status() : 0;
    const std::string url = url_;
    const std::string text = status_text_;
    routines->status(url, status, text, percent_done());
}

void ResumableDownloader::call_progress(int speed, int percent) {
    const std::shared_ptr<const Routines> routines = routines_;
    if (!routines || !routines->progress)
        return;
    // The path is copied, so a routine that clears local_path_ does not change the string it was
    // lent.
    const std::string path = local_path_;
    routines->progress(path, total_bytes_, speed, std::clamp(percent, 0, 100));
}

void ResumableDownloader::abort() {
    if (!busy_)
        return;
    // Sets the flag and aborts the request. The running download_file sees the flag in its wait
    // loop, or after the current answer through stop_wanted.
    abort_requested_ = true;
    if (const auto request = request_object_)
        request->abort();
}

bool ResumableDownloader::stop_wanted() const {
    // A platform shutdown request stops a download the same way a user abort does.
    return abort_requested_ || platform::shutdown_requested();
}

void ResumableDownloader::set_outcome(DownloadOutcome outcome, std::string text) {
    outcome_ = outcome;
    status_text_ = std::move(text);
    // failure_reason_ is cleared on every outcome; only the no-answer branch sets it again, after
    // calling this.
    failure_reason_.clear();
}

bool ResumableDownloader::past_cap(std::int64_t bytes) const {
    // The test is strict: a file exactly at the cap is still accepted.
    return size_cap_ > 0 && bytes > size_cap_;
}

void ResumableDownloader::set_clock(Clock clock) {
    // An empty clock falls back to the steady clock, so clock_ is always callable.
    clock_ = clock ? std::move(clock) : Clock(steady_milliseconds);
}

bool ResumableDownloader::download_file() {
    if (!initialised_) {
        set_outcome(DownloadOutcome::not_initialised, "没有初始化"_gbk);
        report_status();
        return false;
    }
    if (busy_) {
        set_outcome(DownloadOutcome::busy, "正在下载中……"_gbk);
        report_status();
        return false;
    }
    // The file is opened before busy_ is set, so a file that cannot be opened leaves the object
    // ready for another try.
    auto opened = platform::AppendFile::open(local_path_);
    if (!opened) {
        set_outcome(DownloadOutcome::cannot_open, "本地文件无法打开"_gbk);
        report_status();
        return false;
    }
    platform::AppendFile file = std::move(*opened);

    // Held for the whole run: a routine that closes or destroys this object
    // releases neither the request object nor this run's flag under us.
    const std::shared_ptr<platform::net::AsyncRequest> request = request_object_;
    const std::shared_ptr<const IdleRoutine> idle = idle_routine_;
    const auto run = std::make_shared<Run>();
    run_ = run;

    // Resume point: an existing 30000-byte file with 10240-byte blocks makes the first request
    // bytes=30000-40239.
    auto start = static_cast<std::int64_t>(file.size());
    bytes_done_ = start;
    busy_ = true;
    // The outcome starts as aborted with an empty text. That is what remains when stop_wanted ends
    // the loop right after a written block.
    set_outcome(DownloadOutcome::aborted, {});
    abort_requested_ = false;
    // Kept across blocks; progress_after reports the last value computed.
    int percent = 0;

    // Every ending after the file was opened: close it, report, reset. When a
    // routine released the object, nothing of it is touched any more.
    const auto finish = [&]() -> bool {
        // On release it returns false before touching run_ or the counters. Otherwise the counters
        // are reset but the outcome and status text are kept, so outcome() still describes this
        // run.
        file.close();
        report_status();
        if (run->released)
            return false;
        run_.reset();
        reset_counters();
        return status_text_ == text_done();
    };
    // The progress report after an answer; false when the routine released
    // the object.
    const auto progress_after = [&](std::int64_t t0) -> bool {
        const std::int64_t elapsed = clock_() - t0;
        // Example: a 20480-byte block answered 200 ms after sending gives 20480 / 1.024 / 200 =
        // 100 KB/s. A zero elapsed time reports 0 instead of dividing by zero.
        const int speed =
            elapsed > 0
                ? static_cast<int>(block_size_ / kSpeedDivisor / static_cast<double>(elapsed))
                : 0;
        call_progress(speed, percent);
        return !run->released;
    };

    // A local file already past the cap is refused before any request is made.
    if (past_cap(start)) {
        set_outcome(DownloadOutcome::too_large, text_too_large());
        return finish();
    }
    for (;;) {
        // The range is inclusive: start 0 with 10240-byte blocks gives end 10239.
        const std::int64_t end = start + block_size_ - 1;
        // Nothing beyond one block is ever buffered: a longer answer (a server
        // that ignores the range) is cut off as soon as that is known.
        request->set_body_cap(static_cast<std::size_t>(block_size_));
        // A request that cannot be made (no http:// address, a control byte
        // in a header) counts as an exchange without an answer.
        const bool sent =
            request->open("GET", url_).ok() &&
            request->set_request_header("Referer", referer_).ok() &&
            request->set_request_header("Accept", "*/*").ok() &&
            request->set_request_header("User-Agent", kUserAgent).ok() &&
            request
                ->set_request_header("Range",
                                     "bytes=" + std::to_string(start) + "-" + std::to_string(end))
                .ok() &&
            request->set_request_header("Content-Type", "application/octet-stream").ok() &&
            request->set_request_header("Pragma", "no-cache").ok() &&
            request->set_request_header("Cache-Control", "no-cache").ok() && request->send().ok();
        // Taken after sending, so the time-out and the speed are both measured from the send. When
        // nothing was sent, the wait loop is skipped and the status read below decides the
        // outcome.
        const std::int64_t t0 = clock_();

        while (sent) {
            const auto state = request->ready_state();
            if (state == platform::net::AsyncRequest::complete)
                break;
            // Checked before the stop flag, so a wait that is both overdue and stopped ends as
            // timed_out.
            if (clock_() - t0 > timeout_ms_) {
                request->abort();
                set_outcome(DownloadOutcome::timed_out, "数据下载超时，建议重试。"_gbk);
                return finish();
            }
            // An unsent state here means the request was aborted by someone.
            if (stop_wanted() || state == platform::net::AsyncRequest::unsent) {
                set_outcome(DownloadOutcome::aborted, "用户中止了下载"_gbk);
                return finish();
            }
            // The wait's own result is ignored; each round reads the ready state again.
            if (!idle) {
                (void)request->wait_for_response(kSingleWaitSeconds);
                continue;
            }
            (void)request->wait_for_response(kIdleWaitSeconds);
            (*idle)();
            // The idle routine may have closed or destroyed the object; only the locally held run
            // flag is read before returning.
            if (run->released)
                return false;
        }

        const int status = request->status();
        // 416 is let through because it can mean the local file is already whole.
        if (status >= 300 && status != 416) {
            set_outcome(DownloadOutcome::http_error, request->status_text());
            return finish();
        }
        // Any other status below 300 means the server did not answer with the requested range, and
        // the body is not appended. A status of 0 means no answer came at all.
        if (status < 300 && status != 206) {
            set_outcome(status == 0 ? DownloadOutcome::no_answer : DownloadOutcome::no_ranges,
                        text_no_ranges());
            if (status == 0) {
                failure_reason_ =
                    sent ? request->failure_reason() : std::string("the request cannot be made");
            }
            return finish();
        }
        const std::string header = request->response_header("Content-Range");
        const std::optional<ContentRange> range = parse_content_range(header);
        if (status == 416) {
            // Complete only when the server names the requested start as the
            // file's length; a shorter remote file is no complete download.
            if (!range || range->first || range->total != start) {
                set_outcome(DownloadOutcome::range_error, text_range_error());
                return finish();
            }
            total_bytes_ = *range->total;
            percent = percent_done();
            set_outcome(DownloadOutcome::done, text_done());
            return progress_after(t0) && finish();
        }

        // 206. Without a known length the place of the body is unknown too.
        const platform::Bytes& body = request->response_body();
        // Nothing is written past the cap, and no length past it is followed.
        if (past_cap(start + static_cast<std::int64_t>(body.size())) ||
            (range && range->total && past_cap(*range->total))) {
            set_outcome(DownloadOutcome::too_large, text_too_large());
            return finish();
        }
        // A 206 with no Content-Range, or with an unknown or non-positive total, ends as
        // unknown_length after a progress report. A non-empty header that does not parse passes
        // this test and fails as a range error below.
        if (header.empty() || (range && (!range->total || *range->total <= 0))) {
            set_outcome(DownloadOutcome::unknown_length, "文件长度未知！"_gbk);
            return progress_after(t0) && finish();
        }
        // Example: with start 10240 and a 20480-byte file, a valid answer is bytes
        // 10240-20479/20480 with 10240 body bytes. Once total_bytes_ is set, the total must also
        // match the first answer's.
        if (!range || !range->first || *range->first != start || *range->last > end ||
            *range->last >= *range->total || (total_bytes_ != 0 && *range->total != total_bytes_) ||
            static_cast<std::int64_t>(body.size()) != *range->last - *range->first + 1) {
            set_outcome(DownloadOutcome::range_error, text_range_error());
            return finish();
        }
        if (!file.append(body).ok()) {
            set_outcome(DownloadOutcome::write_failed, "本地文件写入失败"_gbk);
            return finish();
        }
        // The first valid answer fixes the length for the rest of the run; reset_counters clears
        // it again.
        if (total_bytes_ == 0)
            total_bytes_ = *range->total;
        // Grows by the bytes of the range; min keeps it from exceeding the total.
        bytes_done_ = std::min(bytes_done_ + (*range->last - start + 1), total_bytes_);
        percent = percent_done();
        // The next request starts right after the last byte written, which also covers a server
        // that sent less than a full block.
        start = *range->last + 1;

        // Progress is reported before the completion check, so the routine sees 100 percent for
        // the last block.
        if (!progress_after(t0))
            return false;
        if (bytes_done_ == total_bytes_) {
            set_outcome(DownloadOutcome::done, text_done());
            return finish();
        }
        // A stop seen after a written block keeps the aborted outcome with its empty text. The
        // result is then false, and the next call resumes from the file's new end.
        if (stop_wanted())
            return finish();
    }
}

}  // namespace updater

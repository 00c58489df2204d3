/*
 * Tests `ResumableDownloader` against a local `FixtureServer` that answers ranged GETs from a
 * computed byte pattern, so remote files of any length, even past 2 GiB, need not exist in memory.
 * A test sets the server's answer, points the downloader at a URL and calls `download_file`. It
 * then checks the Range headers the server recorded, the progress and status calls the fixture
 * logs, and the bytes of the local file. Injected clocks, idle routines and stalled replies drive
 * timeouts and aborts without real waiting. Routines that abort, close, re-initialise or destroy
 * the downloader from inside a call check how it behaves when re-entered.
 */
#include "updater/resumable_downloader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace updater {
namespace {

using namespace platform::literals;
using test_support::FixtureServer;
using test_support::RecordedRequest;
using test_support::Reply;

// `set_block_size(20)` in `SetUp` gives 20 KiB blocks, so each request spans this many bytes.
constexpr std::int64_t kBlock = 20 * 1024;

// Byte `i` of every remote file in these tests.
char content_byte(std::int64_t i) {
    // Each byte depends on its position, so a shifted or repeated block differs from what is
    // expected.
    return static_cast<char>((i * 131 + i / 251) & 0xFF);
}

std::string content(std::int64_t from, std::int64_t count) {
    std::string out(static_cast<std::size_t>(count), '\0');
    for (std::int64_t i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = content_byte(from + i);
    return out;
}

// "bytes=a-b" of a request, both numbers.
std::pair<std::int64_t, std::int64_t> requested_range(const RecordedRequest& request) {
    const std::string range = request.header("Range").value_or("");
    const auto dash = range.find('-');
    // Skips the six characters of "bytes=" and relies on the Range header being present.
    return {std::stoll(range.substr(6, dash - 6)), std::stoll(range.substr(dash + 1))};
}

// A ranged answer over a remote file of `total` bytes that need not exist in
// memory (files past 2 GiB).
Reply ranged_answer(const RecordedRequest& request, std::int64_t total) {
    const auto [first, last] = requested_range(request);
    if (first >= total)
        return Reply::with_status(416).header("Content-Range", "bytes */" + std::to_string(total));
    // The last block is clipped to the file. With a total of 50000, the request 40960-61439 gets
    // 40960-49999, which is 9040 bytes.
    const std::int64_t end = std::min(last, total - 1);
    return Reply::with_status(206, content(first, end - first + 1))
        .header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(end) +
                                     "/" + std::to_string(total));
}

struct ProgressCall {
    std::string path;
    std::int64_t total = 0;
    int speed = 0;
    int percent = 0;
};
struct StatusCall {
    std::string url;
    int status = 0;
    std::string text;
    int percent = 0;
};

class DownloaderTest : public ::testing::Test {
  protected:
    // Both routines log every call and then run an optional hook, which lets a test act from
    // inside a routine.
    void SetUp() override {
        local_ = sandbox_.file("f.zip");
        ASSERT_TRUE(downloader_.initialise(
            [this](const std::string& path, std::int64_t total, int speed, int percent) {
                progress_.push_back({path, total, speed, percent});
                if (on_progress_)
                    on_progress_();
            },
            [this](const std::string& url, int status, const std::string& text, int percent) {
                status_.push_back({url, status, text, percent});
                if (on_status_)
                    on_status_();
            }));
        ASSERT_TRUE(downloader_.set_local_file(local_));
        downloader_.set_block_size(20);
    }

    void serve(std::int64_t total) {
        // The fallback answers every path as a remote file of `total` bytes.
        server_.set_fallback([total](const RecordedRequest& r) { return ranged_answer(r, total); });
    }
    // An empty referer is passed, which the first test sees as an empty Referer header.
    bool download(const std::string& path = "/f.zip") {
        downloader_.set_address(server_.url(path), "");
        return downloader_.download_file();
    }
    std::string local_bytes() const { return test_support::read_whole_file(local_); }
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests())
            out.push_back(r.header("Range").value_or(""));
        return out;
    }
    std::vector<int> percents() const {
        std::vector<int> out;
        for (const auto& p : progress_)
            out.push_back(p.percent);
        return out;
    }

    test_support::Sandbox sandbox_;
    FixtureServer server_;
    ResumableDownloader downloader_;
    std::string local_;
    std::vector<ProgressCall> progress_;
    std::vector<StatusCall> status_;
    std::function<void()> on_progress_;
    std::function<void()> on_status_;
};

TEST_F(DownloaderTest, WorkedExampleThreeRequestsInTheirHeaderOrder) {
    serve(50000);
    EXPECT_TRUE(download());
    // 50000 bytes take three blocks. The third still asks for a whole block, and the server clips
    // it.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-20479", "bytes=20480-40959",
                                                  "bytes=40960-61439"}));
    // Percentages are truncated: 20480 * 100 / 50000 = 40.96 gives 40, and 40960 gives 81.92, so
    // 81.
    EXPECT_EQ(percents(), (std::vector<int>{40, 81, 100}));
    EXPECT_EQ(progress_.back().total, 50000);
    EXPECT_EQ(progress_.back().path, local_);
    EXPECT_EQ(local_bytes(), content(0, 50000));

    const RecordedRequest first = server_.requests()[0];
    EXPECT_EQ(first.request_line, "GET /f.zip HTTP/1.1");
    EXPECT_EQ(first.header_names(),
              (std::vector<std::string>{"Host", "Referer", "Accept", "User-Agent", "Range",
                                        "Content-Type", "Pragma", "Cache-Control"}));
    EXPECT_EQ(first.header("Referer"), "");
    EXPECT_EQ(first.header("Accept"), "*/*");
    EXPECT_EQ(first.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
    EXPECT_EQ(first.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(first.header("Pragma"), "no-cache");
    EXPECT_EQ(first.header("Cache-Control"), "no-cache");

    ASSERT_EQ(status_.size(), 1u);
    EXPECT_EQ(status_[0].url, server_.url("/f.zip"));
    EXPECT_EQ(status_[0].status, 206);
    EXPECT_EQ(status_[0].text, "下载完毕"_gbk);
    EXPECT_EQ(status_[0].percent, 100);
    EXPECT_FALSE(downloader_.busy());
    // After the download the byte counters are back to zero, while the status text stays.
    EXPECT_EQ(downloader_.bytes_done(), 0);
    EXPECT_EQ(downloader_.total_bytes(), 0);
    EXPECT_EQ(downloader_.status_text(), "下载完毕"_gbk);
}

TEST_F(DownloaderTest, ResumesWhereTheLocalFileEnds) {
    serve(50000);
    test_support::write_whole_file(local_, content(0, 30000));
    EXPECT_TRUE(download());
    // The 30000 local bytes are kept, so the single request starts at 30000 and its clipped answer
    // completes the file.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=30000-50479"}));
    EXPECT_EQ(percents(), (std::vector<int>{100}));
    EXPECT_EQ(local_bytes(), content(0, 50000));
}

TEST_F(DownloaderTest, LengthThatIsAMultipleOfTheBlockEndsWithItsLastByte) {
    serve(2 * kBlock);
    EXPECT_TRUE(download());
    EXPECT_EQ(ranges().size(), 2u);
    // At 40960 bytes the second block ends on the last byte. No third request follows, so
    // completion is detected without a 416.
    EXPECT_EQ(percents(), (std::vector<int>{50, 100}));
    EXPECT_EQ(local_bytes(), content(0, 2 * kBlock));
}

TEST_F(DownloaderTest, CompleteLocalFileEndsWithThe416) {
    serve(50000);
    test_support::write_whole_file(local_, content(0, 50000));
    EXPECT_TRUE(download());
    // A complete local file still sends one request; a 416 whose total equals the local length
    // counts as done.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=50000-70479"}));
    EXPECT_EQ(local_bytes(), content(0, 50000));
    ASSERT_EQ(status_.size(), 1u);
    EXPECT_EQ(status_[0].status, 416);
    EXPECT_EQ(status_[0].text, "下载完毕"_gbk);
    EXPECT_EQ(status_[0].percent, 100);
}

// Answers that end the download at once, writing nothing of themselves.
TEST_F(DownloaderTest, AnswersThatEndTheDownload) {
    const std::string range_error = "服务器返回的数据范围错误！"_gbk;
    const std::string unknown_length = "文件长度未知！"_gbk;
    struct Case {
        const char* name;
        std::int64_t local_length;  // bytes in the local file before the download
        std::function<Reply(const RecordedRequest&)> answer;
        std::string text;
        std::size_t progress_calls = 0;
    };
    // Builds a 206 answer with `body` bytes of 'z' and the given Content-Range, so the body and
    // the header can disagree.
    const auto partial = [](std::string range, std::size_t body) {
        return [range, body](const RecordedRequest&) {
            return Reply::with_status(206, std::string(body, 'z')).header("Content-Range", range);
        };
    };
    const std::vector<Case> cases = {
        {"404", 0, [](const RecordedRequest&) { return Reply::not_found(); }, "Not Found"},
        {"range ignored", 0, [](const RecordedRequest&) { return Reply::ok(content(0, 50000)); },
         "服务器不支持断点续传！"_gbk},
        {"redirect", 0, [](const RecordedRequest&) { return Reply::redirect("/g"); }, "Found"},
        {"206 without Content-Range", 0,
         [](const RecordedRequest&) { return Reply::with_status(206, content(0, kBlock)); },
         unknown_length, 1},
        {"total unknown", 0, partial("bytes 0-99/*", 100), unknown_length, 1},
        {"total zero", 0, partial("bytes 0-0/0", 1), unknown_length, 1},
        {"other start", 0, partial("bytes 1-100/50000", 100), range_error},
        {"past the block", 0, partial("bytes 0-20480/50000", 20481), range_error},
        {"past the total", 0, partial("bytes 0-99/99", 100), range_error},
        {"short body", 0, partial("bytes 0-99/50000", 50), range_error},
        {"long body", 0, partial("bytes 0-99/50000", 101), range_error},
        {"no range", 0, partial("bytes */50000", 0), range_error},
        {"malformed", 0, partial("bytes 0-99", 100), range_error},
        {"other unit", 0, partial("items 0-99/50000", 100), range_error},
        {"416 shorter remote file", 50000,
         [](const RecordedRequest&) {
             // The remote total of 40000 is below the 50000 local bytes, so the 416 is a range
             // error, not completion.
             return Reply::with_status(416).header("Content-Range", "bytes */40000");
         },
         range_error},
        {"416 without Content-Range", 50000,
         [](const RecordedRequest&) { return Reply::with_status(416); }, range_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clear_requests();
        progress_.clear();
        status_.clear();
        // Each case starts from its own local file, so the check below proves that the answer
        // wrote nothing.
        test_support::write_whole_file(local_, content(0, c.local_length));
        server_.set_fallback(c.answer);
        EXPECT_FALSE(download());
        EXPECT_EQ(downloader_.status_text(), c.text);
        EXPECT_EQ(local_bytes(), content(0, c.local_length));
        EXPECT_EQ(server_.request_count(), 1u);
        // Only the answers of unknown length report progress, once, before ending.
        EXPECT_EQ(progress_.size(), c.progress_calls);
        ASSERT_EQ(status_.size(), 1u);
        EXPECT_EQ(status_[0].text, c.text);
        EXPECT_EQ(status_[0].percent, 0);
    }
}

// A cap bounds the local file: a remote length past it, or a local file
// already past it, ends the download before anything more is written.
TEST_F(DownloaderTest, ASizeCapEndsTheDownloadBeforeAnythingPastIt) {
    const std::string too_large = "文件超出允许的大小！"_gbk;
    struct Case {
        const char* name;
        std::int64_t cap;
        std::int64_t local_length;
        std::function<Reply(const RecordedRequest&)> answer;
        std::size_t requests;
        bool done;
    };
    const auto remote = [](std::int64_t total) {
        return [total](const RecordedRequest& r) { return ranged_answer(r, total); };
    };
    const std::vector<Case> cases = {
        {"length past the cap", 50000, 0, remote(1099511627776), 1, false},
        {"one byte past the cap", 49999, 0, remote(50000), 1, false},
        {"length at the cap", 50000, 0, remote(50000), 3, true},
        {"local file past the cap", 1000, 1001, remote(50000), 0, false},
        {"unknown length past the cap", 1000, 0,
         [](const RecordedRequest&) { return Reply::with_status(206, content(0, kBlock)); }, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clear_requests();
        test_support::write_whole_file(local_, content(0, c.local_length));
        server_.set_fallback(c.answer);
        // The cap is set anew for every case, so no case inherits another's.
        downloader_.set_size_cap(c.cap);
        EXPECT_EQ(download(), c.done);
        EXPECT_EQ(server_.request_count(), c.requests);
        if (c.done) {
            EXPECT_EQ(downloader_.outcome(), DownloadOutcome::done);
            EXPECT_EQ(local_bytes(), content(0, c.cap));
        } else {
            EXPECT_EQ(downloader_.outcome(), DownloadOutcome::too_large);
            EXPECT_EQ(downloader_.status_text(), too_large);
            EXPECT_EQ(status_.back().text, too_large);
            EXPECT_EQ(local_bytes(), content(0, c.local_length));
        }
    }
}

TEST_F(DownloaderTest, ServerThatRepeatsOneRangeOrChangesItsTotalIsStopped) {
    // The second answer either repeats the first range or reports a total of 60000 instead of
    // 50000; both are refused.
    for (const char* second : {"bytes 0-20479/50000", "bytes 20480-40959/60000"}) {
        SCOPED_TRACE(second);
        server_.clear_requests();
        test_support::write_whole_file(local_, "");
        server_.set_fallback([second](const RecordedRequest& r) {
            if (requested_range(r).first == 0)
                return ranged_answer(r, 50000);
            return Reply::with_status(206, content(0, kBlock)).header("Content-Range", second);
        });
        EXPECT_FALSE(download());
        EXPECT_EQ(downloader_.status_text(), "服务器返回的数据范围错误！"_gbk);
        EXPECT_EQ(server_.request_count(), 2u);
        // The first, valid block stays written when the second answer is refused.
        EXPECT_EQ(local_bytes(), content(0, kBlock));
    }
}

TEST_F(DownloaderTest, TimeOutKeepsTheBlocksWrittenAndAResumeFinishes) {
    // Once the server holds the stalled second request, every reading of the
    // clock is five minutes after the one before: its 204.8 seconds run out.
    struct Clock {
        // Atomic because the server's thread sets it while the downloader's clock reads it.
        std::atomic<bool> stalled{false};
        std::int64_t now = 0;
    };
    auto clock = std::make_shared<Clock>();
    downloader_.set_clock([clock] { return clock->stalled ? clock->now += 300000 : clock->now; });
    server_.set_fallback([clock](const RecordedRequest& r) {
        if (requested_range(r).first == 0)
            return ranged_answer(r, 50000);
        clock->stalled = true;
        return Reply::stall();
    });
    EXPECT_FALSE(download());
    EXPECT_EQ(downloader_.status_text(), "数据下载超时，建议重试。"_gbk);
    EXPECT_EQ(local_bytes(), content(0, kBlock));
    ASSERT_EQ(status_.size(), 1u);
    // Status 0: the timeout came with no HTTP answer, and the percent of 40 is that of the block
    // kept.
    EXPECT_EQ(status_[0].status, 0);
    EXPECT_EQ(status_[0].percent, 40);
    // Lets the server finish the stalled request before the second download uses it.
    server_.release_stalls();

    clock->stalled = false;
    serve(50000);
    // The resume starts at 20480 and completes the file.
    EXPECT_TRUE(download());
    EXPECT_EQ(local_bytes(), content(0, 50000));
}

TEST_F(DownloaderTest, SpeedIsTheBlockOverTheWholeRequestTime) {
    // Sent at 0 ms, the answer handled at 10 ms.
    auto reads = std::make_shared<int>(0);
    // The first reading returns 0, when the request is sent, and every later one returns 10 ms. 20
    // KiB in 10 ms is 2000 KiB per second.
    downloader_.set_clock([reads] { return (*reads)++ == 0 ? 0 : 10; });
    serve(kBlock);
    EXPECT_TRUE(download());
    ASSERT_EQ(progress_.size(), 1u);
    EXPECT_EQ(progress_[0].speed, 2000);  // 20480 / 1.024 / 10
}

TEST_F(DownloaderTest, AbortFromTheProgressRoutineEndsAfterThatAnswer) {
    serve(50000);
    // An abort from the progress routine leaves the status text empty, sends no second request and
    // keeps the first block, so the next call resumes.
    on_progress_ = [this] { downloader_.abort(); };
    EXPECT_FALSE(download());
    EXPECT_EQ(downloader_.status_text(), "");
    EXPECT_EQ(server_.request_count(), 1u);
    EXPECT_EQ(local_bytes(), content(0, kBlock));
    on_progress_ = nullptr;
    EXPECT_TRUE(download());  // resumes
    EXPECT_EQ(local_bytes(), content(0, 50000));
}

TEST_F(DownloaderTest, AbortFromAnotherThreadEndsAWait) {
    server_.set_fallback([](const RecordedRequest&) { return Reply::stall(); });
    std::thread aborter([this] {
        // Waits until the stalled request has arrived, so the abort hits a download that is
        // waiting for its answer.
        ASSERT_TRUE(test_support::wait_for([this] { return server_.request_count() == 1; }));
        downloader_.abort();
    });
    EXPECT_FALSE(download());
    aborter.join();
    EXPECT_EQ(downloader_.status_text(), "用户中止了下载"_gbk);
}

TEST_F(DownloaderTest, TheIdleRoutineRunsWhileAnAnswerIsAwaitedAndMayAbort) {
    server_.set_fallback([](const RecordedRequest&) { return Reply::stall(); });
    int idle_calls = 0;
    downloader_.set_idle_routine([&] {
        ++idle_calls;
        // Aborts only once the request is out, so the abort happens during the wait for the
        // answer.
        if (server_.request_count() == 1)
            downloader_.abort();
    });
    EXPECT_FALSE(download());
    EXPECT_EQ(downloader_.status_text(), "用户中止了下载"_gbk);
    EXPECT_GE(idle_calls, 1);
    // The server sees the client drop the stalled connection once the abort ends the wait.
    EXPECT_TRUE(test_support::wait_for([&] { return server_.stalls_ended_by_client() == 1; }));
}

TEST_F(DownloaderTest, SecondDownloadFromARoutineIsTurnedAway) {
    serve(50000);
    std::vector<bool> nested;
    // Each of the three progress calls tries a nested download, and each is refused. Each refusal
    // makes its own status call with the busy text, so there are four status calls, the last being
    // the completion.
    on_progress_ = [&] { nested.push_back(downloader_.download_file()); };
    EXPECT_TRUE(download());
    EXPECT_EQ(nested, (std::vector<bool>{false, false, false}));
    ASSERT_EQ(status_.size(), 4u);
    EXPECT_EQ(status_[0].text, "正在下载中……"_gbk);
    EXPECT_EQ(status_[3].text, "下载完毕"_gbk);
    EXPECT_EQ(local_bytes(), content(0, 50000));
}

TEST_F(DownloaderTest, CloseOrDestroyFromARoutineEndsTheDownload) {
    serve(50000);
    // Closing from the progress routine ends the download after the first answer and leaves the
    // object uninitialised.
    on_progress_ = [this] { downloader_.close(); };
    EXPECT_FALSE(download());
    EXPECT_FALSE(downloader_.initialised());
    EXPECT_EQ(server_.request_count(), 1u);

    // Closed and set up again from inside the routine: the new set-up stays.
    ASSERT_TRUE(downloader_.initialise(
        [this](const std::string&, std::int64_t, int, int) {
            downloader_.close();
            EXPECT_TRUE(downloader_.initialise(nullptr, nullptr));
            // A block size of 1 means 1024 bytes; seeing 1024 below shows that the set-up made
            // inside the routine was kept.
            downloader_.set_block_size(1);
        },
        nullptr));
    ASSERT_TRUE(downloader_.set_local_file(local_));
    EXPECT_FALSE(download());
    EXPECT_TRUE(downloader_.initialised());
    EXPECT_EQ(downloader_.block_size(), 1024);
    EXPECT_FALSE(downloader_.busy());

    // Case 0 destroys the downloader from the progress routine and case 1 from the status routine.
    // `download_file` must still return false after its object is gone.
    for (int routine = 0; routine < 2; ++routine) {
        SCOPED_TRACE(routine);
        auto owned = std::make_unique<ResumableDownloader>();
        ResumableDownloader* raw = owned.get();
        const auto destroy = [&] { owned.reset(); };
        ASSERT_TRUE(raw->initialise(
            [&](const std::string&, std::int64_t, int, int) {
                if (routine == 0)
                    destroy();
            },
            [&](const std::string&, int, const std::string&, int) {
                if (routine == 1)
                    destroy();
            }));
        ASSERT_TRUE(raw->set_local_file(sandbox_.file("g" + std::to_string(routine))));
        raw->set_address(server_.url("/f.zip"), "");
        EXPECT_FALSE(raw->download_file());
        EXPECT_EQ(owned, nullptr);
    }
}

TEST_F(DownloaderTest, LocalFileThatCannotBeOpened) {
    serve(50000);
    {
        // While this handle is held, the downloader fails to open the file and makes no request.
        auto held = platform::AppendFile::open(local_);
        ASSERT_TRUE(held.ok());
        EXPECT_FALSE(download());
        EXPECT_EQ(downloader_.status_text(), "本地文件无法打开"_gbk);
    }
    // A file in a missing folder cannot be opened either. Both failures reach the status routine,
    // so there are two status calls and no progress.
    ASSERT_TRUE(downloader_.set_local_file(sandbox_.file("missing/f.zip")));
    EXPECT_FALSE(download());
    EXPECT_EQ(downloader_.status_text(), "本地文件无法打开"_gbk);
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_EQ(status_.size(), 2u);
    EXPECT_TRUE(progress_.empty());
}

TEST_F(DownloaderTest, FailedWriteCutsTheFileBackToItsLengthBefore) {
    serve(50000);
    test_support::write_whole_file(local_, content(0, 1000));
    // The file may grow to 5,000 bytes: the block's write comes up short.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 5000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool result = download();
    // The old limit and handler come back before any check, so a failed check cannot leave them in
    // place.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(result);
    EXPECT_EQ(downloader_.status_text(), "本地文件写入失败"_gbk);
    // The partial write is cut away, leaving the original 1000 bytes.
    EXPECT_EQ(local_bytes(), content(0, 1000));
}

TEST_F(DownloaderTest, FilesPastTwoGigabytes) {
    constexpr std::int64_t kTotal = (3LL << 30) + 5000;
    // 35000 bytes remain: a full block whose percentage truncates to 99, then 14520 bytes that
    // reach 100.
    constexpr std::int64_t kHave = (3LL << 30) - 30000;
    {
        auto file = platform::AppendFile::open(local_);
        ASSERT_TRUE(file.ok());
    }
    // Extending a file that already exists to 3 GiB leaves a sparse file, so the test needs little
    // disk space.
    ASSERT_EQ(::truncate(local_.c_str(), kHave), 0);  // sparse
    serve(kTotal);
    EXPECT_TRUE(download());
    EXPECT_EQ(ranges().front(),
              "bytes=" + std::to_string(kHave) + "-" + std::to_string(kHave + kBlock - 1));
    EXPECT_EQ(percents(), (std::vector<int>{99, 100}));
    EXPECT_EQ(progress_.back().total, kTotal);
    std::FILE* f = std::fopen(local_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Only the bytes past `kHave` are compared, reached with a 64-bit offset through fseeko.
    ASSERT_EQ(::fseeko(f, kHave, SEEK_SET), 0);
    std::string got(static_cast<std::size_t>(kTotal - kHave), '\0');
    EXPECT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
    // Nothing may follow the total length.
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    EXPECT_EQ(got, content(kHave, kTotal - kHave));
}

TEST_F(DownloaderTest, FailedExchangesAndAddressesThatCannotBeUsed) {
    int closed_port = 0;
    {
        FixtureServer gone;
        // The port comes from a server that has already been destroyed, so a connection to it
        // fails.
        closed_port = gone.port();
    }
    // A refused connection, an ftp address and an empty address all end with the same text, and
    // nothing is written.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closed_port) + "/f.zip",
                                   std::string("ftp://host/f.zip"), std::string()}) {
        SCOPED_TRACE(url);
        downloader_.set_address(url, "");
        EXPECT_FALSE(downloader_.download_file());
        EXPECT_EQ(downloader_.status_text(), "服务器不支持断点续传！"_gbk);
    }
    EXPECT_EQ(local_bytes(), "");
}

TEST(ResumableDownloader, LifeCycleAndSettings) {
    test_support::Sandbox sandbox;
    ResumableDownloader downloader;
    int calls = 0;
    const auto count = [&](const std::string&, int, const std::string&, int) { ++calls; };

    // All zero: nothing but initialise is accepted, and nobody hears the refusal.
    EXPECT_FALSE(downloader.set_local_file("x"));
    downloader.set_block_size(20);
    EXPECT_EQ(downloader.block_size(), 0);
    EXPECT_FALSE(downloader.download_file());
    EXPECT_EQ(downloader.status_text(), "没有初始化"_gbk);

    ASSERT_TRUE(downloader.initialise(nullptr, count));
    // The default block is 10240 bytes. The timeout follows the block at 10 ms per byte: 4096
    // gives 40960 and 261120 gives 2611200.
    EXPECT_EQ(downloader.block_size(), 10240);
    EXPECT_EQ(downloader.timeout_ms(), 102400);
    // A second `initialise` on an initialised object is refused and the first routines stay.
    EXPECT_FALSE(downloader.initialise(nullptr, nullptr));  // refused: the routines stay
    downloader.set_block_size(0);
    // A block size of 0 gives 4096 bytes, and any other size n gives n * 1024 bytes.
    EXPECT_EQ(downloader.block_size(), 4096);
    EXPECT_EQ(downloader.timeout_ms(), 40960);
    downloader.set_block_size(255);
    EXPECT_EQ(downloader.block_size(), 255 * 1024);
    EXPECT_EQ(downloader.timeout_ms(), 2611200);
    downloader.set_address("http://a/b", "http://a/");
    EXPECT_EQ(downloader.referer(), "http://a/");
    EXPECT_TRUE(downloader.set_local_file(sandbox.file("f")));

    // The clone carries the URL, the local path and the block size. Closing the original later
    // leaves the clone initialised.
    const auto copy = downloader.clone();
    EXPECT_TRUE(copy->initialised());
    EXPECT_EQ(copy->url(), "http://a/b");
    EXPECT_EQ(copy->local_path(), sandbox.file("f"));
    EXPECT_EQ(copy->block_size(), 255 * 1024);

    downloader.close();
    EXPECT_FALSE(downloader.initialised());
    // `close` clears the address and the block size, so the object is back to its uninitialised
    // state.
    EXPECT_EQ(downloader.url(), "");
    EXPECT_EQ(downloader.block_size(), 0);
    EXPECT_FALSE(downloader.download_file());
    EXPECT_EQ(calls, 0);               // the closed object has no routine any more
    EXPECT_TRUE(copy->initialised());  // the copy is its own object
    // A closed object can be initialised again.
    EXPECT_TRUE(downloader.initialise(nullptr, count));
}

}  // namespace
}  // namespace updater

/*
 * Asks the service for the latest version on a worker thread and hands the answer back through a
 * shared, mutex-guarded slot. The caller waits for it with a time-out, and version_from_answer
 * turns a usable answer into its first line. Any failure along the way gives the built-in version
 * text.
 */
#include "downloader/update_check.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "downloader/http_request.h"
#include "platform/settings.h"
#include "platform/threads.h"

namespace downloader {

std::string version_from_answer(const WebResult& answer, std::string_view built_in) {
    // A 404 or a body cut short is not usable, so the built-in text is returned.
    if (answer.status < 200 || answer.status > 299 || !answer.complete) {
        return std::string(built_in);
    }
    std::string text = platform::text_from_bytes(answer.body);
    if (text.empty())
        return std::string(built_in);
    // Only the first line counts: "1.2\r\nnotes" gives "1.2", and a body without a newline is
    // returned whole.
    const std::size_t line_end = text.find('\n');
    if (line_end != std::string::npos) {
        text.resize(line_end);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
    return text;
}

bool is_update_due(std::string_view latest, std::string_view built_in) {
    return latest != built_in;
}

std::string query_latest_version() {
    const auto& settings = platform::settings();
    const std::string address = settings.service_base_address + "gengxin/version.txt";

    // The request runs on a worker so that the wait can end on time even when
    // the transfer itself would take longer; the worker then finishes alone.
    struct Handover {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<WebResult> answer;
    };
    // The worker holds its own copy of the pointer, so the slot outlives a caller that has already
    // timed out and returned.
    auto handover = std::make_shared<Handover>();
    const bool started = platform::start_worker([handover, address] {
        HttpRequest http;
        WebResult answer = http.fetch(address, kVersionAnswerCap);
        std::lock_guard lock(handover->mutex);
        handover->answer = std::move(answer);
        handover->done.notify_all();
    });
    if (!started)
        return settings.version_text;

    std::unique_lock lock(handover->mutex);
    // The predicate covers a spurious wake-up and an answer stored before the wait begins.
    const bool answered =
        handover->done.wait_for(lock, std::chrono::milliseconds(settings.version_check_timeout_ms),
                                [&] { return handover->answer.has_value(); });
    if (!answered)
        return settings.version_text;
    // The lock is still held here, so the answer cannot change while it is read.
    return version_from_answer(*handover->answer, settings.version_text);
}

}  // namespace downloader

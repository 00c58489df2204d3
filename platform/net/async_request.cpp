/*
 * Runs one HTTP request at a time over a libcurl multi handle without blocking the caller. open
 * records the method and address, set_request_header collects header lines, send attaches the easy
 * handle, and each ready_state call advances the transfer through perform. AsyncTransfer owns the
 * curl handles and the answer; its state goes unsent, opened, sent, receiving, complete. The owner
 * thread does all transfer work: abort from another thread only sets a flag and wakes the poll,
 * and the owner's next call finishes the abort.
 */
#include "platform/net/async_request.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/net/curl_runtime.h"
#include "platform/net/header_block.h"
#include "platform/net/http_address.h"
#include "platform/settings.h"
#include "platform/threads.h"

namespace platform::net {
namespace detail {
namespace {

// Longest single wait on the sockets before the shutdown request is looked
// at again; an abort from another thread wakes the wait at once.
constexpr int kWaitSliceMs = 50;

}  // namespace

// Reused for every request of one AsyncRequest, so the curl handles and the body buffer outlive
// single requests.
struct AsyncTransfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    // True while easy is added to multi. perform does nothing without it, and wait_for_response
    // reads false as nothing in progress.
    bool attached = false;

    // Written by the owner; read by abort() on any thread.
    std::atomic<int> state{AsyncRequest::unsent};
    // Thread of the latest open; abort compares against it to choose between dropping the transfer
    // at once and leaving that to the owner.
    std::atomic<std::thread::id> owner{};
    std::atomic<bool> abort_pending{false};

    std::size_t body_cap = 0;
    std::size_t head_cap = 0;  // taken from the settings when a request starts

    // The request being prepared.
    std::string base_url;  // "http://host:port/"
    std::string target;    // as it goes on the request line
    std::string method;
    std::vector<std::string> header_lines;

    // The answer.
    HeaderBlock answer;  // of the final response
    bool body_overflow = false;
    Bytes body;
    bool done = false;
    CURLcode result = CURLE_OK;
    long os_errno = 0;  // the system's error of a failed exchange

    AsyncTransfer() {
        ensure_curl_ready();
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (multi == nullptr || easy == nullptr)
            std::abort();
        // One idle connection is all a one-request-at-a-time object needs.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
        // Set once here and by set_body_cap, and kept across requests, unlike head_cap, which
        // start reads again for each request.
        body_cap = platform::settings().page_size_cap;
    }

    ~AsyncTransfer() {
        // The easy handle leaves the multi handle before either handle is cleaned up.
        detach();
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        free_header_list();
    }

    void free_header_list() {
        if (header_list != nullptr) {
            curl_slist_free_all(header_list);
            header_list = nullptr;
        }
    }

    void detach() {
        if (attached) {
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
    }

    void set_state(AsyncRequest::ReadyState s) { state.store(s, std::memory_order_release); }
    AsyncRequest::ReadyState current_state() const {
        return static_cast<AsyncRequest::ReadyState>(state.load(std::memory_order_acquire));
    }

    void clear_answer() {
        answer.clear();
        body_overflow = false;
        body.clear();  // keeps its capacity for the next answer
        done = false;
        result = CURLE_OK;
        os_errno = 0;
    }

    // The owner's side of an abort: drops the transfer (and its connection).
    void finish_abort() {
        // Cleared before the transfer is dropped, so an abort asked for while this runs stays
        // pending and is taken at the owner's next call.
        abort_pending.store(false, std::memory_order_relaxed);
        detach();
        clear_answer();
        set_state(AsyncRequest::unsent);
    }

    // Called at the start of every owner call: an abort asked for from
    // another thread takes effect here.
    void take_pending_abort() {
        if (abort_pending.load(std::memory_order_acquire))
            finish_abort();
    }

    // Called by libcurl with each header line. Returning 0, less than was handed over, makes
    // libcurl end the transfer with an error. That happens when take refuses the text, or when the
    // block has just completed and announces a Content-Length above body_cap. For example, with a
    // cap of 1000 and a Content-Length of 5000, the exchange stops before any body arrives. A HEAD
    // answer is exempt because its announced length describes a body that is never sent.
    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<AsyncTransfer*>(user);
        const size_t length = size * count;
        const bool was_complete = t->answer.complete;
        if (!t->answer.take(std::string_view(data, length), t->head_cap))
            return 0;
        if (!was_complete && t->answer.complete) {
            curl_off_t announced = -1;
            curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            // libcurl reports -1 when no length was announced, and that passes.
            if (t->method != "HEAD" && announced > 0 &&
                static_cast<unsigned long long>(announced) > t->body_cap) {
                t->body_overflow = true;
                return 0;
            }
        }
        return length;
    }

    // Appends each chunk unless the total would pass body_cap. For example, with a cap of 100 and
    // 90 bytes held, a 20-byte chunk sets body_overflow and returns 0, which stops the transfer.
    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<AsyncTransfer*>(user);
        const size_t length = size * count;
        if (t->body.size() + length > t->body_cap) {
            t->body_overflow = true;
            return 0;
        }
        t->body.insert(t->body.end(), reinterpret_cast<const std::uint8_t*>(data),
                       reinterpret_cast<const std::uint8_t*>(data) + length);
        return length;
    }

    // Runs the transfer as far as it goes without waiting.
    void perform() {
        if (!attached)
            return;
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        // Drains every queued message but keeps only the DONE of this easy handle; os_errno is
        // fetched only for a failed result.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                done = true;
                result = msg->data.result;
                if (result != CURLE_OK)
                    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
            }
        }
        // Once the header block is complete the state moves to receiving, so status and headers
        // can be read before the body ends.
        if (answer.complete && current_state() == AsyncRequest::sent)
            set_state(AsyncRequest::receiving);
        if (done) {
            detach();
            // A failed, capped or headerless exchange keeps no body. If the header block never
            // completed or was too large, status, reason and header text are wiped too, so
            // status() then reads 0.
            if (result != CURLE_OK || body_overflow || !answer.complete || answer.too_large) {
                body.clear();
                if (!answer.complete || answer.too_large) {
                    answer.status = 0;
                    answer.reason.clear();
                    answer.text.clear();
                }
            }
            set_state(AsyncRequest::complete);
        }
    }

    // curl_easy_reset clears every option the previous request set on the reused handle before
    // this request's options are built.
    Status start() {
        clear_answer();
        head_cap = platform::settings().header_size_cap;
        curl_easy_reset(easy);
        free_header_list();
        set_up_transfer(easy, {.url = base_url.c_str(),
                               .target = target.c_str(),
                               .on_header = &AsyncTransfer::on_header,
                               .on_body = &AsyncTransfer::on_body,
                               .data = this});
        set_verb_without_body(easy, method);

        std::vector<std::string> lines = header_lines;
        // "Name:" with nothing after it keeps the transport's own header out.
        const auto has = [&](std::string_view name) {
            // A stored line's name runs up to its first ':' or ';', and ASCII case is ignored, so
            // an "accept;" from set_request_header counts too.
            return std::any_of(header_lines.begin(), header_lines.end(), [&](const std::string& l) {
                return equals_ignore_case(std::string_view(l).substr(0, l.find_first_of(":;")),
                                          name);
            });
        };
        if (!has("Accept"))
            lines.emplace_back("Accept:");
        if (!append_header_lines(header_list, lines))
            return Status(Errc::network, "out of memory");
        // libcurl reads the list while the transfer runs, so the list is freed only at the next
        // start or in the destructor.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            return Status(Errc::network, "transfer could not start");
        attached = true;
        return Status::success();
    }
};

}  // namespace detail

AsyncRequest::AsyncRequest() : transfer_(std::make_unique<detail::AsyncTransfer>()) {}
AsyncRequest::~AsyncRequest() = default;

Status AsyncRequest::open(std::string_view method, std::string_view url) {
    detail::AsyncTransfer& t = *transfer_;
    // Recorded before anything else, so an abort made on this thread is treated as the owner's
    // from here on.
    t.owner.store(std::this_thread::get_id(), std::memory_order_release);
    // Drops any earlier transfer and answer, so open starts cleanly even in the middle of a
    // request. A failed check below leaves the state unsent.
    t.finish_abort();
    t.header_lines.clear();
    if (!detail::is_token(method))
        return Status(Errc::invalid_argument, "bad method");
    if (platform::contains_control_byte(url))
        return Status(Errc::refused, "address holds a control byte");
    const auto address = parse_http_address(url);
    if (!address)
        return Status(Errc::invalid_argument, "not an http:// address");
    t.method = std::string(method);
    t.base_url = "http://" + address->host + ":" + std::to_string(address->port) + "/";
    // The address holds no control byte, so its target has a wire form.
    t.target = *wire_target(address->target);
    t.set_state(opened);
    return Status::success();
}

Status AsyncRequest::set_request_header(std::string_view name, std::string_view value) {
    detail::AsyncTransfer& t = *transfer_;
    // A pending abort returns the state to unsent, so the call then fails with "request is not
    // open".
    t.take_pending_abort();
    if (t.current_state() != opened)
        return Status(Errc::invalid_argument, "request is not open");
    if (!detail::is_token(name) || platform::contains_control_byte(value))
        return Status(Errc::refused, "header name is no token or its value holds a control byte");
    // The transport sends "Name;" as a header with an empty value.
    t.header_lines.push_back(value.empty() ? std::string(name) + ";"
                                           : std::string(name) + ": " + std::string(value));
    return Status::success();
}

Status AsyncRequest::send() {
    detail::AsyncTransfer& t = *transfer_;
    t.take_pending_abort();
    if (t.current_state() != opened)
        return Status(Errc::invalid_argument, "request is not open");
    Status started = t.start();
    if (!started.ok()) {
        // A failed start returns the object to unsent, so open must be called again before another
        // send.
        t.finish_abort();
        return started;
    }
    t.set_state(sent);
    // One step right away lets the connection start without waiting for the first ready_state.
    t.perform();
    return Status::success();
}

AsyncRequest::ReadyState AsyncRequest::ready_state() {
    detail::AsyncTransfer& t = *transfer_;
    t.take_pending_abort();
    // A shutdown request drops a running transfer, and the state reads unsent from then on.
    if (platform::shutdown_requested() && t.attached)
        t.finish_abort();
    t.perform();
    return t.current_state();
}

bool AsyncRequest::wait_for_response(double seconds) {
    detail::AsyncTransfer& t = *transfer_;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::max(seconds, 0.0)));
    for (;;) {
        const ReadyState state = ready_state();
        if (state == complete)
            return true;
        if (!t.attached)
            return false;  // nothing in progress (aborted or never sent)
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        // For example, with 120 ms left the polls last at most 50, 50 and 20 ms. The floor of 1
        // keeps a 0 timeout out. curl_multi_poll returns early on socket activity or on the wakeup
        // sent by abort.
        const int slice = static_cast<int>(std::min<long long>(left.count(), detail::kWaitSliceMs));
        curl_multi_poll(t.multi, nullptr, 0, std::max(slice, 1), nullptr);
    }
}

int AsyncRequest::status() const {
    // Status, reason and headers stay hidden until the header block is complete; this relies on
    // receiving and complete ordering after the earlier states.
    return transfer_->current_state() >= receiving ? transfer_->answer.status : 0;
}

std::string AsyncRequest::status_text() const {
    return transfer_->current_state() >= receiving ? transfer_->answer.reason : std::string();
}

std::string AsyncRequest::response_header(std::string_view name) const {
    const detail::AsyncTransfer& t = *transfer_;
    if (t.current_state() < receiving)
        return {};
    return t.answer.value(name).value_or(std::string());
}

const Bytes& AsyncRequest::response_body() const {
    // A static empty value keeps the returned reference valid whatever the state.
    static const Bytes kEmpty;
    return body_complete() ? transfer_->body : kEmpty;
}

bool AsyncRequest::body_complete() const {
    const detail::AsyncTransfer& t = *transfer_;
    // True only after a successful exchange whose headers completed and whose body stayed within
    // the cap.
    return t.current_state() == complete && t.result == CURLE_OK && !t.body_overflow &&
           t.answer.complete;
}

// The causes are checked in order: header cap, then body cap, then the curl result. The reason is
// empty while the request is not complete or when it succeeded.
std::string AsyncRequest::failure_reason() const {
    const detail::AsyncTransfer& t = *transfer_;
    if (t.current_state() != complete)
        return {};
    if (t.answer.too_large)
        return "the header block passed its size cap";
    if (t.body_overflow)
        return "the body passed its size cap";
    if (t.result == CURLE_OK)
        return {};
    std::string reason = curl_easy_strerror(t.result);
    if (t.os_errno != 0)
        reason += " (" + std::string(std::strerror(static_cast<int>(t.os_errno))) + ")";
    return reason;
}

void AsyncRequest::set_body_cap(std::size_t bytes) {
    // on_header and on_body read this as data arrives, and it stays for later requests.
    transfer_->body_cap = bytes;
}

void AsyncRequest::abort() {
    detail::AsyncTransfer& t = *transfer_;
    const int state = t.state.load(std::memory_order_acquire);
    // An unsent or complete request has nothing to drop; an opened one is reset to unsent.
    if (state == unsent || state == complete)
        return;
    if (t.owner.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        t.finish_abort();
        return;
    }
    // From another thread, the flag is set and curl_multi_wakeup ends a poll in progress; the
    // owner's next call then drops the transfer.
    t.abort_pending.store(true, std::memory_order_release);
    curl_multi_wakeup(t.multi);
}

}  // namespace platform::net

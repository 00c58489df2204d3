/*
 * Sends one HTTP request through libcurl, follows its redirects, and lets the caller read the
 * final body in pieces. Request is a thin handle over detail::Transfer, which holds the settings
 * from open, the state of the current hop and the received body. Transfer::send parses the headers
 * and runs the hops: start_hop configures the easy handle and attaches it to the thread's multi,
 * and drive runs that multi until the header block is complete. A redirect's body is drained, the
 * next address resolved, and the same easy handle reused for the next hop. Later reads drive the
 * kept multi only when no received bytes remain, and deliver_transfer_result marks the transfer
 * done when libcurl reports its end.
 */
#include "platform/net/request.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/net/cookie_store.h"
#include "platform/net/curl_runtime.h"
#include "platform/net/handles.h"
#include "platform/net/header_block.h"
#include "platform/net/http_address.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace platform::net {
namespace detail {
namespace {

// A redirect's own body is read and dropped so its connection can be reused;
// past this many bytes the connection is dropped instead.
constexpr std::size_t kRedirectDrainCap = 64 * 1024;
// How long one wait for socket activity lasts before the shutdown request,
// the cancel check and the progress of other transfers are looked at again.
constexpr int kWaitSliceMs = Request::kPollIntervalMs;

// Only these codes are followed, and only when a Location header comes with them.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct HeaderLine {
    std::string name;
    std::string line;  // the whole line as given, without "\r\n"
    // True for an empty or spaces-only value; start_hop sends such a line in the "Name;" form.
    bool empty_value = false;
};

// Splits a header block at "\r\n". Returns false when a line is not
// "Name: value" or holds a forbidden byte.
bool parse_header_block(std::string_view block, std::vector<HeaderLine>& out) {
    while (!block.empty()) {
        const auto end = block.find("\r\n");
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 2);
        // Empty lines, such as those a trailing "\r\n" leaves, are skipped, not refused.
        if (line.empty())
            continue;
        if (platform::contains_control_byte(line))
            return false;
        const auto colon = line.find(':');
        // A blank before the colon fails the token rule, so "Name : v" is refused.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon)))
            return false;
        const std::string_view value = line.substr(colon + 1);
        HeaderLine header;
        header.name = std::string(line.substr(0, colon));
        header.line = std::string(line);
        // Only spaces count as blank here; a tab makes the value non-empty.
        header.empty_value =
            std::all_of(value.begin(), value.end(), [](char c) { return c == ' '; });
        out.push_back(std::move(header));
    }
    return true;
}

bool has_header(const std::vector<HeaderLine>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const HeaderLine& h) { return equals_ignore_case(h.name, name); });
}

void remove_header(std::vector<HeaderLine>& lines, std::string_view name) {
    // Removes every line with that name, in any letter case.
    std::erase_if(lines, [&](const HeaderLine& h) { return equals_ignore_case(h.name, name); });
}

}  // namespace

struct Transfer {
    // Set when opened.
    std::shared_ptr<const ConnectionData> connection;
    std::string verb;
    std::string path;
    long http_version = CURL_HTTP_VERSION_1_1;
    RequestFlags flags;
    std::string added_headers;
    // Taken from the settings at open; on_body stops the transfer once it is reached.
    std::size_t body_cap = 0;
    CancelCheck cancel_check;
    // When the whole request must have ended; max() for no limit.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    bool sent = false;
    bool closed = false;
    Status send_failure;  // why send failed; reads fail with it

    // Taken at send and dropped last in release, after the easy handle has left it, so detach
    // always works on a live multi.
    std::shared_ptr<ThreadMulti> multi;
    CURL* easy = nullptr;
    // Whether easy is in the multi; detach checks it, so a handle is removed only once.
    bool attached = false;
    curl_slist* header_list = nullptr;

    // The current hop.
    HttpAddress hop;
    std::string hop_verb;
    std::string hop_body;
    std::vector<HeaderLine> hop_headers;
    bool hop_same_origin = true;
    HeaderBlock answer;  // of the current response
    std::size_t head_cap = 0;
    // Chosen when a redirect's header block completes; its body then goes to the drain, not into
    // body.
    bool discard_body = false;
    std::size_t discarded = 0;

    // Body of the final response: received and not yet read.
    std::string body;
    std::size_t body_offset = 0;
    // Counts every byte kept for the cap, while body shrinks as it is read.
    std::size_t body_received = 0;
    bool cap_exceeded = false;
    bool shutdown_seen = false;
    bool cancel_seen = false;

    bool done = false;
    CURLcode result = CURLE_OK;
    // Set only after the last hop's header block is in with no redirect to follow; the query
    // methods answer only then.
    bool final_in = false;

    ~Transfer() { release(); }

    void detach() {
        if (attached) {
            curl_multi_remove_handle(multi->handle(), easy);
            attached = false;
        }
    }

    void release() {
        detach();
        if (easy != nullptr) {
            // Runs after detach, so the easy handle is never cleaned while it is still in the
            // multi.
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (header_list != nullptr) {
            curl_slist_free_all(header_list);
            header_list = nullptr;
        }
        multi.reset();
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t length = size * count;
        const bool was_complete = t->answer.complete;
        // Returning anything but length makes libcurl stop the transfer; take has set too_large,
        // which failure_status reports.
        if (!t->answer.take(std::string_view(data, length), t->head_cap))
            return 0;
        // Decided only as the block becomes complete, so later trailer lines can't change the
        // choice.
        if (!was_complete && t->answer.complete) {
            t->discard_body =
                is_redirect(t->answer.status) && t->answer.value("Location").has_value();
        }
        return length;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t length = size * count;
        if (t->discard_body) {
            t->discarded += length;
            // Returning 0 ends the redirect's transfer once the drained bytes pass the cap.
            return t->discarded > kRedirectDrainCap ? 0 : length;
        }
        // Example: cap 100, 90 bytes received and a 30-byte chunk: 10 bytes are kept,
        // body_received reaches 100, cap_exceeded is set and the transfer stops.
        if (t->body_received + length > t->body_cap) {
            const size_t room = t->body_cap - t->body_received;
            t->body.append(data, room);
            t->body_received += room;
            t->cap_exceeded = true;
            return 0;
        }
        t->body.append(data, length);
        t->body_received += length;
        return length;
    }

    // Notes a shutdown or cancellation; true when the transfer must end.
    bool must_end() {
        // Shutdown is checked before cancel, so when both hold, shutdown is the reported reason.
        if (platform::shutdown_requested()) {
            shutdown_seen = true;
            return true;
        }
        if (cancel_check && cancel_check()) {
            cancel_seen = true;
            return true;
        }
        return false;
    }

    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
        return static_cast<Transfer*>(user)->must_end() ? 1 : 0;
    }

    // Runs the thread's transfers until `condition` holds or this one ends.
    template <class Condition>
    void drive(Condition condition) {
        // The condition is tested before and after perform, so a block already complete or bytes
        // already buffered return without waiting.
        while (!condition() && !done) {
            // Checked here as well as in on_progress, so a shutdown or cancel ends the wait within
            // one slice.
            if (must_end()) {
                detach();
                done = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                return;
            }
            // perform runs every transfer of this thread's multi and may mark other requests done
            // too.
            multi->perform();
            if (condition() || done)
                return;
            multi->wait(kWaitSliceMs);
        }
    }

    Status failure_status() const {
        // Flags set by the callbacks come first, because those aborts leave libcurl only a generic
        // error code.
        if (shutdown_seen)
            return Status(Errc::network, "the program is shutting down");
        if (cancel_seen)
            return Status(Errc::cancelled, "the request was cancelled");
        if (answer.too_large)
            return Status(Errc::too_large, "response header block too large");
        if (cap_exceeded)
            return Status(Errc::too_large, "response body past its cap");
        if (result == CURLE_OPERATION_TIMEDOUT) {
            return Status(Errc::timeout, curl_easy_strerror(result));
        }
        return Status(Errc::network, curl_easy_strerror(result));
    }

    // Readies the easy handle for the current hop and attaches it. curl_easy_reset clears every
    // option of the previous hop, the private pointer included, so all of them are set again here.
    Status start_hop() {
        detach();
        curl_easy_reset(easy);
        if (header_list != nullptr) {
            curl_slist_free_all(header_list);
            header_list = nullptr;
        }
        answer.clear();
        discard_body = false;
        discarded = 0;
        done = false;
        result = CURLE_OK;

        // Checked again on each hop, because a redirect brings a new target.
        const auto target = wire_target(hop.target);
        if (!target)
            return Status(Errc::refused, "request target holds a control byte");
        const SessionData& session = *connection->session;
        const std::string authority = hop.host + ":" + std::to_string(hop.port);
        // The URL carries only host and port; an IPv6 host keeps its brackets, as hop.host holds
        // them.
        const std::string url = "http://" + authority + "/";
        // A proxy is given the absolute form of the address.
        const std::string request_target =
            session.proxy.empty() ? *target : HttpAddress{hop.host, hop.port, *target}.text();

        const Settings& config = platform::settings();
        head_cap = config.header_size_cap;

        // An empty proxy text also keeps proxies of the environment out.
        const std::string proxy = session.proxy.empty() ? "" : "http://" + session.proxy;
        // libcurl copies string options, so url, target and proxy may end with this function.
        set_up_transfer(easy, {.url = url.c_str(),
                               .target = request_target.c_str(),
                               .proxy = proxy.c_str(),
                               .http_version = http_version,
                               .on_header = &Transfer::on_header,
                               .on_body = &Transfer::on_body,
                               .data = this});
        // Lets ThreadMulti::perform find this Transfer when the hop finishes.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        if (!session.user_agent.empty()) {
            curl_easy_setopt(easy, CURLOPT_USERAGENT, session.user_agent.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, config.connect_timeout_ms);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, config.low_speed_bytes);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, config.low_speed_time_s);
        // Each hop gets only the time left of the whole request, so all redirects share one limit;
        // the limit also covers reading the body.
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return Status(Errc::timeout, "the request ran past its time limit");
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Credentials are sent only while every hop so far has stayed on the connection's host and
        // port.
        if (hop_same_origin && !connection->user.empty()) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, connection->user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, connection->password.c_str());
        }

        // A body goes for POST, even an empty one, and for any other verb but HEAD when one was
        // given: "PUT" with "x" posts under a custom verb, while "DELETE" with no body sends none.
        const bool sends_body = hop_verb != "HEAD" && (hop_verb == "POST" || !hop_body.empty());
        if (sends_body) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(hop_body.size()));
            // COPYPOSTFIELDS copies the body, so hop_body may change before the next hop.
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, hop_body.c_str());
            if (hop_verb != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop_verb.c_str());
        } else {
            set_verb_without_body(easy, hop_verb);
        }

        // The caller's lines, verbatim and in order. A line without a value is
        // given as "Name;", the transport's way to send an empty header.
        std::vector<std::string> lines;
        for (const HeaderLine& h : hop_headers) {
            lines.push_back(h.empty_value ? h.name + ";" : h.line);
        }
        // "Name:" with nothing after it keeps the transport's own header out.
        if (!has_header(hop_headers, "Accept"))
            lines.emplace_back("Accept:");
        if (!has_header(hop_headers, "Expect"))
            lines.emplace_back("Expect:");
        // A blank Content-Type keeps libcurl's default form type off the body.
        if (sends_body && !has_header(hop_headers, "Content-Type")) {
            lines.emplace_back("Content-Type:");
        }
        if (sends_body && hop_body.empty() && !has_header(hop_headers, "Content-Length")) {
            lines.emplace_back("Content-Length:");
        }
        // A caller's Cookie line wins over the store; on a hop that left the origin it has been
        // removed, so the store's cookies for the new address are sent.
        if (!flags.no_cookies && !has_header(hop_headers, "Cookie")) {
            const std::string cookies = cookie_store().get_cookie(hop.text());
            if (!cookies.empty())
                lines.push_back("Cookie: " + cookies);
        }
        // On failure the partial list stays in header_list and is freed by the next start_hop or
        // by release.
        if (!append_header_lines(header_list, lines))
            return Status(Errc::network, "out of memory");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);

        if (curl_multi_add_handle(multi->handle(), easy) != CURLM_OK) {
            return Status(Errc::network, "transfer could not start");
        }
        attached = true;
        return Status::success();
    }

    // Unlike store_received_cookies, the whole value goes to the store under an empty name and the
    // hop's full address.
    void store_cookies() {
        if (flags.no_cookies)
            return;
        const std::string address = hop.text();
        for (const std::string& line : split_text(answer.text, "\r\n")) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            if (!equals_ignore_case(std::string_view(line).substr(0, colon), "Set-Cookie"))
                continue;
            (void)cookie_store().set_cookie(address, "", std::string_view(line).substr(colon + 1));
        }
    }

    Status send(std::string_view headers, std::string_view body_text) {
        if (closed)
            return Status(Errc::invalid_argument, "request is closed");
        if (sent)
            return Status(Errc::invalid_argument, "request was sent already");
        // Set before running, so a failed send can't be tried again.
        sent = true;
        send_failure = run_send(headers, body_text);
        if (!send_failure.ok())
            detach();
        return send_failure;
    }

    Status run_send(std::string_view headers, std::string_view body_text) {
        std::vector<HeaderLine> lines;
        // Lines from add_headers come first, then those given to send, all in one list.
        if (!parse_header_block(added_headers, lines) || !parse_header_block(headers, lines)) {
            return Status(Errc::refused, "a header line is malformed or holds a control byte");
        }
        if (!wire_target(path)) {
            return Status(Errc::refused, "request target holds a control byte");
        }
        // The limit starts at send and covers all hops and the body.
        if (const long limit = platform::settings().transfer_time_limit_s; limit > 0) {
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
        }
        hop.host = connection->host;
        hop.port = connection->port;
        hop.target = path;
        hop_verb = verb;
        hop_body = std::string(body_text);
        hop_headers = std::move(lines);
        hop_same_origin = true;

        multi = this_thread_multi();
        easy = curl_easy_init();
        if (easy == nullptr)
            return Status(Errc::network, "transfer could not start");

        // Hop 0 is the first request; with kMaxRedirects at N, N redirects are followed and a
        // further one fails.
        for (int redirects = 0;; ++redirects) {
            if (Status started = start_hop(); !started.ok())
                return started;
            // Returns as soon as the header block is complete; the body keeps arriving during
            // later drives.
            drive([this] { return answer.complete; });
            // An incomplete block means the transfer ended first: failed, aborted or cut off
            // before the empty line.
            if (!answer.complete) {
                if (!done)
                    result = CURLE_RECV_ERROR;
                return failure_status();
            }
            // Cookies of every hop are stored, redirects included, each under that hop's address.
            store_cookies();
            const auto location = answer.value("Location");
            if (!is_redirect(answer.status) || !location)
                break;
            if (redirects == Request::kMaxRedirects) {
                return Status(Errc::network, "too many redirects");
            }
            // Resolved against the current hop, so relative Locations chain from hop to hop.
            const auto next = resolve_http_reference(hop, *location);
            if (!next)
                return Status(Errc::unsupported, "redirect to an address that is not http");
            // Drain (or drop) the redirect's own body.
            drive([] { return false; });
            // The drive above returns only once the redirect's transfer is done or aborted.
            detach();
            // A failed or dropped drain still leads to the next hop; only a shutdown or cancel
            // ends the request here.
            if (shutdown_seen || cancel_seen)
                return failure_status();

            const int status = answer.status;
            // 301 and 302 turn POST into GET, and 303 turns every verb but HEAD into GET; 307 and
            // 308 keep verb and body.
            if (((status == 301 || status == 302) && hop_verb == "POST") ||
                (status == 303 && hop_verb != "HEAD")) {
                hop_verb = "GET";
                hop_body.clear();
                remove_header(hop_headers, "Content-Type");
                remove_header(hop_headers, "Content-Length");
            }
            // Compared with the connection, not the previous hop, so returning to it counts as
            // same origin, yet credentials stay off through hop_same_origin.
            const bool same_origin =
                equals_ignore_case(next->host, connection->host) && next->port == connection->port;
            // Stripped at the first hop that leaves the origin; later hops have nothing left to
            // remove.
            if (!same_origin && hop_same_origin) {
                remove_header(hop_headers, "Authorization");
                remove_header(hop_headers, "Cookie");
            }
            hop_same_origin = hop_same_origin && same_origin;
            hop = *next;
        }
        final_in = true;
        return Status::success();
    }

    Result<std::size_t> read(std::span<std::uint8_t> block) {
        if (closed)
            return Status(Errc::invalid_argument, "request is closed");
        if (!sent)
            return Status(Errc::invalid_argument, "request was not sent");
        if (!send_failure.ok())
            return send_failure;
        // An empty block returns 0 without driving, even though 0 otherwise means the end of the
        // body.
        if (block.empty())
            return std::size_t{0};
        for (;;) {
            const std::size_t available = body.size() - body_offset;
            if (available > 0) {
                const std::size_t n = std::min(available, block.size());
                std::memcpy(block.data(), body.data() + body_offset, n);
                body_offset += n;
                // What was read goes once it is most of the buffer, so
                // moving the rest down costs less than reading it did.
                if (body_offset == body.size()) {
                    body.clear();
                    body_offset = 0;
                } else if (body_offset > (1u << 16) && body_offset * 2 > body.size()) {
                    body.erase(0, body_offset);
                    body_offset = 0;
                }
                return n;
            }
            // Once done with nothing left, success gives 0; a body cut at the cap gives an error
            // even though the bytes up to the cap were delivered.
            if (done) {
                if (result == CURLE_OK && !cap_exceeded)
                    return std::size_t{0};
                return failure_status();
            }
            // Drives until at least one new byte is buffered or the transfer ends.
            drive([this] { return body.size() > body_offset; });
        }
    }
};

void deliver_transfer_result(void* transfer, CURLcode result) {
    auto* t = static_cast<Transfer*>(transfer);
    // Only flags are set; the handle stays in the multi until detach.
    t->done = true;
    t->result = result;
}

}  // namespace detail

Request::Request(std::unique_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}
Request::Request(Request&&) noexcept = default;
Request& Request::operator=(Request&&) noexcept = default;
Request::~Request() = default;

Result<Request> Request::open(const Connection& connection, std::string_view verb,
                              std::string_view path, std::string_view version, RequestFlags flags) {
    if (!connection.is_open())
        return Status(Errc::invalid_argument, "connection is closed");
    auto transfer = std::make_unique<detail::Transfer>();
    // An empty verb means GET.
    transfer->verb = verb.empty() ? "GET" : std::string(verb);
    if (!detail::is_token(transfer->verb))
        return Status(Errc::invalid_argument, "bad verb");
    if (version.empty() || version == "HTTP/1.1") {
        transfer->http_version = CURL_HTTP_VERSION_1_1;
    } else if (version == "HTTP/1.0") {
        transfer->http_version = CURL_HTTP_VERSION_1_0;
    } else {
        return Status(Errc::invalid_argument, "unsupported HTTP version");
    }
    detail::ensure_curl_ready();
    transfer->connection = connection.data();
    transfer->path = std::string(path);
    transfer->flags = flags;
    transfer->body_cap = platform::settings().page_size_cap;
    return Request(std::move(transfer));
}

Status Request::add_headers(std::string_view lines) {
    if (!transfer_ || transfer_->closed)
        return Status(Errc::invalid_argument, "request is closed");
    if (transfer_->sent)
        return Status(Errc::invalid_argument, "request was sent already");
    transfer_->added_headers.append(lines);
    // A missing final line break is added so later lines start on their own line; the resulting
    // empty lines are skipped at send.
    if (!lines.ends_with("\r\n"))
        transfer_->added_headers += "\r\n";
    return Status::success();
}

void Request::set_body_cap(std::size_t bytes) {
    if (transfer_)
        transfer_->body_cap = bytes;
}

void Request::set_cancel_check(CancelCheck check) {
    if (transfer_)
        transfer_->cancel_check = std::move(check);
}

Status Request::send(std::string_view headers, std::string_view body) {
    if (!transfer_)
        return Status(Errc::invalid_argument, "request is closed");
    return transfer_->send(headers, body);
}

Result<std::size_t> Request::read(std::span<std::uint8_t> block) {
    if (!transfer_)
        return Status(Errc::invalid_argument, "request is closed");
    return transfer_->read(block);
}

Result<std::string> Request::query_raw_headers(std::size_t buffer_size) const {
    if (!transfer_ || !transfer_->final_in) {
        return Status(Errc::not_found, "no response header block");
    }
    // The check counts one byte more than the text, so a block of exactly buffer_size bytes is
    // refused.
    if (transfer_->answer.text.size() + 1 > buffer_size) {
        return Status(Errc::too_large, "header block does not fit the buffer");
    }
    return transfer_->answer.text;
}

int Request::status_code() const {
    // 0 until the final header block is in, a failed send included.
    return transfer_ && transfer_->final_in ? transfer_->answer.status : 0;
}

std::string Request::final_address() const {
    return transfer_ && transfer_->final_in ? transfer_->hop.text() : std::string();
}

bool Request::body_complete() const {
    // True only once the body came in full: done, no transport error, and not cut at the cap.
    return transfer_ && transfer_->final_in && transfer_->done && transfer_->result == CURLE_OK &&
           !transfer_->cap_exceeded;
}

void Request::close() {
    if (!transfer_)
        return;
    // The Transfer stays, so later sends and reads fail with "request is closed" while the
    // recorded status, headers and address stay readable.
    transfer_->release();
    transfer_->closed = true;
}

}  // namespace platform::net

#include "tests/support/fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace test_support {
namespace {

// Bound on buffered head bytes without a blank line. It is checked before each read, so pending
// can pass it by up to one read before serve drops the connection.
constexpr std::size_t kMaxRequestHead = 1 << 20;
// A Content-Length above this ends the connection before the request is logged.
constexpr std::size_t kMaxRequestBody = 64 << 20;

// Casts to unsigned char because std::tolower on a negative char is undefined; strings of
// different length differ at once.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces and tabs are stripped, the blanks allowed around header values; other whitespace
// stays.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Used only when Reply::reason is empty; a code not listed gets the word "Status", so 418 yields
// the line "HTTP/1.1 418 Status".
std::string reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// send may write part of the data, so this loops until all is out, retrying on EINTR; MSG_NOSIGNAL
// turns a write to a closed peer into an error rather than SIGPIPE, so a hang-up just makes this
// return false.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads more bytes into `pending`; false at the end of the stream or an error.
bool receive_more(int fd, std::string& pending) {
    // One recv per call: it returns as soon as any bytes arrive rather than waiting to fill this
    // buffer, so the caller loops until it has what it needs.
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

// Accepts plain decimal digits only, with no sign or blanks, and rejects empty text; the 18-digit
// cap keeps the value below 10^18, within a 64-bit size_t.
std::optional<std::size_t> parse_size(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// Applies "Range: bytes=..." (one range) to a 200 reply.
void apply_range(const RecordedRequest& request, Reply& reply) {
    // Only a reply marked with ranges() and still 200 is cut; redirects and errors ignore Range.
    if (!reply.honour_range || reply.status != 200)
        return;
    const auto range = request.header("Range");
    // Other units and multi-range lists leave the full 200 reply untouched, as do malformed specs
    // below.
    if (!range || !range->starts_with("bytes=") || range->find(',') != std::string::npos)
        return;
    const std::string_view range_text = std::string_view(*range).substr(6);
    const auto dash = range_text.find('-');
    if (dash == std::string_view::npos)
        return;
    const auto first = range_text.substr(0, dash);
    const auto last = range_text.substr(dash + 1);
    const std::string_view whole =
        reply.shared_body ? std::string_view(*reply.shared_body) : std::string_view(reply.body);
    const std::size_t total = whole.size();
    std::size_t begin = 0;
    std::size_t end = 0;  // inclusive
    bool satisfiable = true;
    // Suffix form "-n" means the last n bytes: with total 10, "bytes=-4" gives 6..9 and
    // "bytes=-20" clamps to 0..9; "-0" or an empty body cannot be satisfied.
    if (first.empty()) {
        const auto n = parse_size(last);
        if (!n)
            return;
        if (*n == 0 || total == 0) {
            satisfiable = false;
        } else {
            begin = total - std::min(*n, total);
            end = total - 1;
        }
    } else {
        // Form "a-b" or open "a-": b below a is ignored as malformed; b past the end clamps, so
        // total 10 and "bytes=3-99" gives 3..9; a at or past the end gives 416.
        const auto a = parse_size(first);
        if (!a)
            return;
        std::optional<std::size_t> b;
        if (!last.empty()) {
            b = parse_size(last);
            if (!b || *b < *a)
                return;
        }
        if (*a >= total) {
            satisfiable = false;
        } else {
            begin = *a;
            end = b ? std::min(*b, total - 1) : total - 1;
        }
    }
    // The reason is cleared so the phrase follows the new status; the body is dropped and
    // Content-Range reports only the full size.
    if (!satisfiable) {
        reply.status = 416;
        reply.reason.clear();
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        reply.body.clear();
        reply.shared_body.reset();
        return;
    }
    reply.status = 206;
    reply.reason.clear();
    reply.headers.emplace_back(
        "Content-Range",
        "bytes " + std::to_string(begin) + "-" + std::to_string(end) + "/" + std::to_string(total));
    // end is inclusive, hence the +1; shared_body is reset next so write_reply sends this slice
    // rather than the whole shared body.
    reply.body = std::string(whole.substr(begin, end - begin + 1));
    reply.shared_body.reset();
}

}  // namespace

// --- RecordedRequest -----------------------------------------------------------

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    // Only the first matching line counts; a line with no colon never matches.
    for (const std::string& line : header_lines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && iequals(std::string_view(line).substr(0, colon), name)) {
            return std::string(trim(std::string_view(line).substr(colon + 1)));
        }
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_names() const {
    std::vector<std::string> names;
    for (const std::string& line : header_lines)
        names.push_back(line.substr(0, line.find(':')));
    return names;
}

// --- Reply ---------------------------------------------------------------------

Reply Reply::ok(std::string body, std::string content_type) {
    Reply reply;
    reply.body = std::move(body);
    // An empty content_type sends no Content-Type header at all.
    if (!content_type.empty())
        reply.headers.emplace_back("Content-Type", std::move(content_type));
    return reply;
}

Reply Reply::with_status(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::not_found(std::string body) {
    return with_status(404, std::move(body));
}

Reply Reply::redirect(std::string location, int status) {
    // The body "moved" gets an automatic Content-Length like any other.
    Reply reply = with_status(status, "moved");
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

Reply Reply::stall() {
    Reply reply;
    // write_reply sends nothing for this reply and holds the connection until release, server end
    // or client hang-up.
    reply.stall_before_head = true;
    return reply;
}

Reply& Reply::header(std::string name, std::string value) {
    // Headers are appended, so repeating a name sends it twice, in call order.
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Reply& Reply::set_cookie(std::string value) {
    return header("Set-Cookie", std::move(value));
}

Reply& Reply::ranges() {
    honour_range = true;
    return *this;
}

Reply& Reply::chunked() {
    framing = Framing::chunked;
    return *this;
}

Reply& Reply::until_close() {
    framing = Framing::until_close;
    return *this;
}

Reply& Reply::close() {
    close_connection = true;
    return *this;
}

Reply& Reply::drop_after(std::size_t body_bytes) {
    // Only takes effect when the count is below the body size; the connection then closes with no
    // chunk terminator.
    drop_after_bytes = body_bytes;
    return *this;
}

Reply& Reply::stall_after(std::size_t body_bytes) {
    stall_after_bytes = body_bytes;
    return *this;
}

Reply& Reply::delay(std::chrono::milliseconds before_head) {
    delay_before_head = before_head;
    return *this;
}

Reply& Reply::drip(std::size_t bytes, std::chrono::milliseconds interval) {
    // The pause falls between pieces only, never after the last one.
    drip_bytes = bytes;
    drip_interval = interval;
    return *this;
}

Reply& Reply::pad_head_to(std::size_t bytes) {
    head_size = bytes;
    return *this;
}

// --- FixtureServer -------------------------------------------------------------

FixtureServer::FixtureServer() {
    // SOCK_CLOEXEC keeps the descriptor out of any child processes the test spawns.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0)
        throw std::runtime_error("fixture: socket failed");
    const int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, read back by getsockname below.
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 128) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("fixture: bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, so accept_loop sees listen_fd_ and port_ already set.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// Order matters: stopping_ is set and the listening socket shut down so accept4 fails and the
// acceptor ends; joining it first means no worker is added afterwards. Shutting down each open
// connection wakes workers blocked in recv or send, and notify_all wakes paused ones. Workers are
// joined outside the lock because each takes mutex_ as it exits.
FixtureServer::~FixtureServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (Worker& worker : workers)
        worker.thread.join();
}

std::string FixtureServer::authority() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string FixtureServer::url(std::string_view target) const {
    // The target is appended as given, so it should start with "/".
    return "http://" + authority() + std::string(target);
}

void FixtureServer::route(std::string target, Reply reply) {
    // The lambda returns a copy each time, so changes write_reply makes (such as a Range cut)
    // never reach later requests.
    route(std::move(target), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FixtureServer::route(std::string target, Handler handler) {
    std::lock_guard lock(mutex_);
    // A second route with the same target replaces the first.
    routes_[std::move(target)] = std::move(handler);
}

void FixtureServer::set_fallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

std::vector<RecordedRequest> FixtureServer::requests() const {
    std::lock_guard lock(mutex_);
    // A copy taken under the lock, so the caller can inspect it while workers keep appending.
    return log_;
}

std::size_t FixtureServer::request_count() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

void FixtureServer::clear_requests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void FixtureServer::release_stalls() {
    {
        std::lock_guard lock(mutex_);
        // Each pause saved the epoch before waiting; bumping it ends every current pause with
        // false, and their workers close those connections. Replies started later read the new
        // epoch and are not affected.
        ++release_epoch_;
    }
    wake_.notify_all();
}

bool FixtureServer::pause_until(std::chrono::steady_clock::time_point deadline,
                                std::uint64_t release_epoch) {
    std::unique_lock lock(mutex_);
    // The predicate form rechecks after spurious wake-ups. A max deadline waits with no timeout.
    // The result is true only when the deadline passed with neither stop nor release.
    const auto ended = [&] { return stopping_.load() || release_epoch_ != release_epoch; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        wake_.wait(lock, ended);
    } else {
        wake_.wait_until(lock, deadline, ended);
    }
    return !stopping_.load() && release_epoch_ == release_epoch;
}

void FixtureServer::stall(int fd, std::uint64_t release_epoch) {
    // The peer's hang-up (its shutdown or close) is watched for between
    // short waits for the release.
    for (;;) {
        // 20 ms slices bound how late a client hang-up is noticed.
        if (!pause_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20),
                         release_epoch)) {
            return;
        }
        // POLLRDHUP reports the peer shutting down its writing side; POLLHUP and POLLERR are
        // reported even unrequested; the zero timeout makes this a check, not a wait.
        pollfd watch{fd, POLLRDHUP, 0};
        if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            stalls_ended_by_client_.fetch_add(1);
            return;
        }
    }
}

void FixtureServer::accept_loop() {
    while (!stopping_) {
        // Any error other than EINTR or ECONNABORTED ends the loop, and no further connections are
        // accepted.
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_)
                return;
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Replies go out in several writes (head, body pieces); without this
        // each would wait for the peer's delayed acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Numbered before the lock is taken; the first connection gets 1.
        const int connection = ++connections_;
        std::lock_guard lock(mutex_);
        // A connection accepted after shutdown began is closed without being served.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Join the threads of connections that have ended.
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Recorded so the destructor can shut the socket down to unblock its worker.
        open_fds_.push_back(fd);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back(Worker{std::thread([this, fd, connection, finished] {
                                      serve(fd, connection);
                                      {
                                          std::lock_guard inner(mutex_);
                                          // Removed before close so the destructor never shuts
                                          // down a descriptor number the system has already
                                          // reused.
                                          std::erase(open_fds_, fd);
                                      }
                                      ::close(fd);
                                      finished->store(true);
                                  }),
                                  finished});
    }
}

// Loops over requests on one kept-alive connection; pending carries bytes past the current
// request, so pipelined requests are handled in turn.
void FixtureServer::serve(int fd, int connection) {
    std::string pending;
    while (!stopping_) {
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > kMaxRequestHead || !receive_more(fd, pending))
                return;
        }
        RecordedRequest request;
        request.connection = connection;
        // The head keeps its blank-line terminator so raw holds the request exactly as received.
        const std::string head = pending.substr(0, head_end + 4);
        pending.erase(0, head_end + 4);

        std::string_view rest(head);
        rest.remove_suffix(4);
        const auto first_end = rest.find("\r\n");
        request.request_line = std::string(rest.substr(0, first_end));
        if (first_end != std::string_view::npos) {
            std::string_view lines = rest.substr(first_end + 2);
            while (!lines.empty()) {
                // Each CRLF-separated line becomes one header line as it arrived.
                const auto end = lines.find("\r\n");
                request.header_lines.emplace_back(lines.substr(0, end));
                lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
            }
        }
        // The target lies between the first and last spaces, so "GET /a b HTTP/1.1" gives target
        // "/a b"; a line with fewer than two spaces ends the connection unlogged.
        const auto space1 = request.request_line.find(' ');
        const auto space2 = request.request_line.rfind(' ');
        if (space1 == std::string::npos || space2 == space1)
            return;
        request.method = request.request_line.substr(0, space1);
        request.target = request.request_line.substr(space1 + 1, space2 - space1 - 1);
        const std::string_view version = std::string_view(request.request_line).substr(space2 + 1);
        std::string_view origin = request.target;
        if (origin.starts_with("http://")) {
            const auto slash = origin.find('/', 7);
            origin = slash == std::string_view::npos ? std::string_view("/") : origin.substr(slash);
        }
        const auto question = origin.find('?');
        request.path = std::string(origin.substr(0, question));
        if (question != std::string_view::npos)
            request.query = std::string(origin.substr(question + 1));

        // With no Content-Length the body is taken as empty.
        std::size_t body_length = 0;
        if (const auto length = request.header("Content-Length")) {
            const auto parsed = parse_size(*length);
            if (!parsed || *parsed > kMaxRequestBody)
                return;
            body_length = *parsed;
        }
        // The interim 100 Continue goes out only when the body has not already arrived with the
        // head.
        if (body_length > pending.size()) {
            const auto expect = request.header("Expect");
            if (expect && iequals(*expect, "100-continue") &&
                !send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
                return;
            }
        }
        while (pending.size() < body_length) {
            if (!receive_more(fd, pending))
                return;
        }
        request.body = pending.substr(0, body_length);
        pending.erase(0, body_length);
        request.raw = head + request.body;

        {
            std::lock_guard lock(mutex_);
            // Logged before dispatch, so a request is recorded even when its reply stalls or its
            // handler throws.
            log_.push_back(request);
        }
        Reply reply = dispatch(request);
        if (!write_reply(fd, request, std::move(reply)))
            return;
        const auto connection_header = request.header("Connection");
        // "Connection: close" ends after the reply; an HTTP/1.0 client must ask for keep-alive to
        // stay connected.
        if (connection_header && iequals(*connection_header, "close"))
            return;
        if (version == "HTTP/1.0" &&
            !(connection_header && iequals(*connection_header, "keep-alive"))) {
            return;
        }
    }
}

Reply FixtureServer::dispatch(const RecordedRequest& request) {
    Handler handler;
    {
        // The handler is copied under the lock and called outside it, so a handler may call route
        // or requests without deadlock.
        std::lock_guard lock(mutex_);
        std::string_view origin = request.target;
        if (origin.starts_with("http://")) {
            const auto slash = origin.find('/', 7);
            origin = slash == std::string_view::npos ? std::string_view("/") : origin.substr(slash);
        }
        // The exact target wins over the path, so a route for "/a?x=1" beats one for "/a".
        if (auto it = routes_.find(std::string(origin)); it != routes_.end()) {
            handler = it->second;
        } else if (auto by_path = routes_.find(request.path); by_path != routes_.end()) {
            handler = by_path->second;
        } else {
            handler = fallback_;
        }
    }
    // With no route and no fallback the answer is 404 "not found".
    if (!handler)
        return Reply::not_found();
    try {
        return handler(request);
    } catch (...) {
        // Any exception from a handler becomes a 500 instead of ending the worker thread.
        return Reply::with_status(500, "handler failed");
    }
}

// Returns true only when the connection may carry another request; false makes serve close it.
bool FixtureServer::write_reply(int fd, const RecordedRequest& request, Reply reply) {
    apply_range(request, reply);
    std::uint64_t epoch;
    {
        std::lock_guard lock(mutex_);
        // Saved before any waiting, so a release_stalls call from here on ends this reply's
        // delays, drips and stalls.
        epoch = release_epoch_;
    }
    if (reply.stall_before_head) {
        stall(fd, epoch);
        return false;
    }
    if (reply.delay_before_head.count() > 0 &&
        !pause_until(std::chrono::steady_clock::now() + reply.delay_before_head, epoch)) {
        return false;
    }

    const std::string_view body =
        reply.shared_body ? std::string_view(*reply.shared_body) : std::string_view(reply.body);
    const bool closes = reply.close_connection || reply.framing == Reply::Framing::until_close;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       (reply.reason.empty() ? reason_phrase(reply.status) : reply.reason) + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        // A caller-given Content-Length suppresses the automatic one, even if it disagrees with
        // the body.
        has_length = has_length || iequals(name, "Content-Length");
    }
    if (reply.framing == Reply::Framing::content_length && !has_length) {
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    } else if (reply.framing == Reply::Framing::chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    if (closes)
        head += "Connection: close\r\n";
    // "X-Pad: " plus its CRLF add 9 bytes and the final CRLF 2: with 100 bytes so far and a target
    // of 200, 89 'p' give 100 + 98 + 2 = 200. A target below the head size plus 11 adds no
    // padding.
    if (reply.head_size > 0 && reply.head_size >= head.size() + 2 + 9) {
        head += "X-Pad: " + std::string(reply.head_size - head.size() - 2 - 9, 'p') + "\r\n";
    }
    head += "\r\n";
    if (!send_all(fd, head))
        return false;
    // HEAD, 204 and 304 carry no body, so the reply ends after the head.
    if (request.method == "HEAD" || reply.status == 204 || reply.status == 304)
        return !closes;

    // The smallest of the body size and the drop and stall counts; e.g. body 100, drop_after 30
    // sends 30.
    const std::size_t limit = std::min({body.size(), reply.drop_after_bytes.value_or(body.size()),
                                        reply.stall_after_bytes.value_or(body.size())});
    // Without drip the whole limit goes in one piece; max with 1 keeps the piece from being zero.
    const std::size_t piece =
        reply.drip_bytes > 0 ? reply.drip_bytes : std::max<std::size_t>(limit, 1);
    std::size_t sent = 0;
    while (sent < limit) {
        const std::size_t n = std::min(piece, limit - sent);
        const std::string_view piece_bytes = body.substr(sent, n);
        if (reply.framing == Reply::Framing::chunked) {
            char size_text[32];
            // A chunk size line in hex, so 255 bytes are announced as "ff".
            std::snprintf(size_text, sizeof size_text, "%zx\r\n", n);
            if (!send_all(fd, size_text) || !send_all(fd, piece_bytes) || !send_all(fd, "\r\n"))
                return false;
        } else if (!send_all(fd, piece_bytes)) {
            return false;
        }
        sent += n;
        // Pauses between pieces only; a release or server stop aborts the reply.
        if (reply.drip_bytes > 0 && sent < limit &&
            !pause_until(std::chrono::steady_clock::now() + reply.drip_interval, epoch)) {
            return false;
        }
    }
    // Returning false makes the worker close after the partial body, without a chunk terminator.
    if (reply.drop_after_bytes && *reply.drop_after_bytes < body.size())
        return false;
    if (reply.stall_after_bytes && *reply.stall_after_bytes < body.size()) {
        // The partial body is held until release, stop or client hang-up, then the connection
        // closes.
        stall(fd, epoch);
        return false;
    }
    if (reply.framing == Reply::Framing::chunked && !send_all(fd, "0\r\n\r\n"))
        return false;
    return !closes;
}

}  // namespace test_support

#pragma once
// One HTTP request on a connection: open, add headers, send, read the body
// in blocks, query the raw headers of the final response, close.
//
// Behaviour of every request:
// - Plain HTTP/1.1 (or 1.0 when asked); redirects (301, 302, 303, 307, 308)
//   are followed, at most kMaxRedirects of them and only to http:// addresses.
//   A 303, and a 301/302 answering a POST, continue as GET without body.
//   Credentials, and the caller's Authorization and Cookie lines, go to the
//   original host and port only.
// - Only the caller's header lines are sent besides Host, User-Agent,
//   Content-Length of a body the caller gave no length for, and Cookie: no
//   Accept, Expect or Accept-Encoding of the transport's own. Bodies are
//   handed over exactly as they arrive (no content decoding).
// - Unless the request asks for no cookies, each hop sends the matching
//   cookies of the process-wide store (unless the caller's lines hold a
//   Cookie line) and every Set-Cookie of each response, redirects included,
//   is stored there.
// - Time-outs come from platform::settings(): connect_timeout_ms; a
//   transfer slower than low_speed_bytes per second for low_speed_time_s
//   seconds fails; and the whole request, redirects and body included, ends
//   transfer_time_limit_s seconds after send() began (0: no such limit).
//   The response header block is capped by header_size_cap.
// - Cancellation: a transfer gives up within a fraction of a second (at most
//   kPollIntervalMs apart the conditions are looked at) once
//   platform::shutdown_requested() holds, or once the request's own cancel
//   check (set_cancel_check) answers true. Either way the connection is
//   dropped and send() or the read() waiting fails; the other requests of
//   the thread go on.
// - Idle connections are kept per sending thread and reused by that thread's
//   later requests to the same host.
//
// Threads: a request is used by one thread, the one that sends it.
// Move-only; the destructor closes it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/connection.h"
#include "platform/result.h"

namespace platform::net {

namespace detail {
struct Transfer;
}

struct RequestFlags {
    // Fetch from the server, never from a cache. There is no cache here, so
    // every request behaves this way; the flag is kept for the callers' sake.
    bool reload = false;
    // Neither send stored cookies nor store the received ones.
    bool no_cookies = false;
};

// Polled by a waiting request on the thread that sends it; true ends the
// transfer. Must be cheap and must not block (an atomic flag, a deadline).
using CancelCheck = std::function<bool()>;

class Request {
  public:
    static constexpr int kMaxRedirects = 10;
    // The longest a waiting request goes without looking at its cancel check
    // and the shutdown request.
    static constexpr int kPollIntervalMs = 50;

    // `verb` empty means GET; it must be an HTTP token. `version` empty or
    // "HTTP/1.1", or "HTTP/1.0". The path is checked when the request is sent.
    // Fails with Errc::invalid_argument for a closed connection or a bad verb
    // or version.
    static Result<Request> open(const Connection& connection, std::string_view verb,
                                std::string_view path, std::string_view version = "HTTP/1.1",
                                RequestFlags flags = {});

    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;
    ~Request();

    // Adds header lines ("Name: value", each ending with "\r\n") sent before
    // those given to send(). Fails once the request was sent or closed.
    Status add_headers(std::string_view lines);

    // Body bytes beyond this many make the read that meets them fail; the bytes
    // up to the cap stay readable. Default: settings().page_size_cap.
    void set_body_cap(std::size_t bytes);

    // Sets the check that cancels this request (see CancelCheck); may be set
    // before send() or between reads. Once it answered true, send() or the
    // read() that is waiting fails with Errc::cancelled (the bytes that
    // arrived before stay readable), and so does every later read that would
    // have to wait.
    void set_cancel_check(CancelCheck check);

    // Sends the request with the header block (lines ending with "\r\n"; empty
    // lines are skipped) and an optional body, and returns once the header
    // block of the final response is in (redirects followed). Fails with
    // Errc::refused, before anything is sent, when the request target or a
    // header line holds a byte below 0x20 or 0x7F (besides the "\r\n" line
    // ends) or a line is not "Name: value"; with Errc::network when the host
    // cannot be reached or the exchange breaks before the response header block
    // is complete; Errc::timeout; Errc::too_large for a header block past its
    // cap; Errc::unsupported for a redirect to another scheme; Errc::network
    // for more than kMaxRedirects redirects. A request is sent once.
    // Spaces in the target go out as "%20"; a fragment ("#...") is never sent.
    Status send(std::string_view headers = {}, std::string_view body = {});

    // Reads the next body bytes into `block`, waiting until some arrive.
    // Returns the count, 0 at the end of the body. Fails when the transfer
    // breaks midway (connection dropped, time-out, body cap passed, shutdown),
    // once the bytes that arrived before are read, and when the request was
    // not sent successfully.
    Result<std::size_t> read(std::span<std::uint8_t> block);

    // The raw header block of the final response: status line and header
    // lines, each ending with "\r\n", and the empty line that ends the block.
    // Like the platform's buffer query, it must fit `buffer_size` together
    // with a terminating zero byte, else Errc::too_large. Errc::not_found
    // before a response header block is in.
    Result<std::string> query_raw_headers(std::size_t buffer_size) const;

    // Status code of the final response, 0 before one is in.
    int status_code() const;
    // Address of the final response, redirects followed: "http://host[:port]"
    // and the target, as HttpAddress::text() writes it; empty before a
    // response is in.
    std::string final_address() const;
    // True once every byte of the body has arrived (the transfer ended
    // without error and within the body cap).
    bool body_complete() const;

    // Ends the transfer (an unfinished one drops its connection). Idempotent.
    void close();

  private:
    explicit Request(std::unique_ptr<detail::Transfer> transfer);
    std::unique_ptr<detail::Transfer> transfer_;
};

}  // namespace platform::net

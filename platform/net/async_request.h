#pragma once
// An HTTP request object driven step by step by its owner: open, set headers,
// send (returns at once), poll the ready state or wait for the answer a while,
// read status, reason phrase, one header and the body, abort. One object
// serves any number of requests, one after the other, and keeps its idle
// connection for the next one to the same host.
//
// What goes on the wire:
// - HTTP/1.1 only; the request line, "Host", then the caller's header lines
//   in the order given, and nothing else (no Accept, User-Agent or
//   Accept-Encoding of the transport's own). A header set with an empty value
//   is still sent ("Referer:"). No body. No proxy, none from the environment.
// - Redirects are not followed: a 3xx is the answer, with its reason phrase.
//
// What comes back:
// - The response header block is capped by settings().header_size_cap; past
//   it the exchange fails.
// - The body is capped by set_body_cap (default settings().page_size_cap). A
//   body that would pass the cap ends the transfer as soon as that is known
//   (a Content-Length past the cap ends it right after the header block):
//   the answer then counts as complete with its status, reason and headers
//   readable, an empty body and body_complete() false. Nothing is buffered
//   beyond the cap.
// - A failed exchange (host unreachable, connection dropped) also completes
//   (ready state 4): status 0 and an empty reason when no header block came;
//   the body is never readable then.
//
// Time: the object has no time limit of its own. The owner decides how long
// it waits (wait_for_response) and when it gives up (abort). A transfer gives
// up once platform::shutdown_requested() holds, as if aborted.
//
// Threads: the object is used by one thread, the owner; only abort() may also
// be called from another thread (it wakes a wait in progress; the owner
// finishes the abort at its next call). The owner must not destroy the object
// while another thread may still call abort().

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/text.h"

namespace platform::net {

namespace detail {
struct AsyncTransfer;
}

class AsyncRequest {
  public:
    enum ReadyState : int {
        unsent = 0,     // new or aborted
        opened = 1,     // open() done; headers may be set
        sent = 2,       // send() done; no header block yet
        receiving = 3,  // status and headers readable; the body is coming
        complete = 4,   // the exchange has ended (whole, capped or failed)
    };

    AsyncRequest();
    ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    // Prepares a request of `method` (an HTTP token) for an "http://" address;
    // a request in progress is aborted first. Fails with invalid_argument for
    // another scheme, a malformed address or method, and with refused for an
    // address holding a control byte.
    Status open(std::string_view method, std::string_view url);

    // Adds one header line "name: value" (opened state only). Fails with
    // refused for a name that is not an HTTP token or a value holding a
    // control byte.
    Status set_request_header(std::string_view name, std::string_view value);

    // Starts the request and returns before the answer; the exchange goes on
    // during ready_state() and wait_for_response(). Opened state only.
    Status send();

    // Advances the exchange without waiting and tells where it stands.
    ReadyState ready_state();

    // Waits until the exchange is complete, at most `seconds`. True when it
    // is complete.
    bool wait_for_response(double seconds);

    // Status code, 0 before a header block is in.
    int status() const;
    // Reason phrase of the status line ("Not Found"), empty before.
    std::string status_text() const;
    // Value of the first header named `name` (letter case ignored), blanks
    // around it removed; empty when there is none.
    std::string response_header(std::string_view name) const;
    // The body, once complete and only when it arrived whole within its cap;
    // empty otherwise.
    const Bytes& response_body() const;
    bool body_complete() const;
    // Why a complete exchange brought no whole answer, in the transport's
    // words with the system's reason when there is one ("Couldn't connect
    // to server (Connection refused)"), or the cap that was passed; empty
    // for an exchange that went well and before the exchange is complete.
    std::string failure_reason() const;

    // Largest body kept; see above. Applies to the requests sent afterwards.
    void set_body_cap(std::size_t bytes);

    // Cancels the request in progress: its connection is dropped and the
    // state returns to unsent. Harmless when nothing is in progress.
    void abort();

  private:
    std::unique_ptr<detail::AsyncTransfer> transfer_;
};

}  // namespace platform::net

#pragma once
// The timed request: one HTTP GET or POST that runs on a worker thread of
// its own while the calling thread keeps dispatching its window events, so
// that a window stays live during the exchange.
//
// The caller hands the request to the worker, and the worker hands back its
// result, through a TimedRequestHandover. The caller waits for the worker's
// end at most the time-out (90 seconds unless given), and every window
// event that ends a wait re-arms the whole time-out. On a desktop events
// come all the time (clocks, the accessibility bus), so what bounds a
// request in the end is the transport: its connect time-out and its
// low-speed limit (settings connect_timeout_ms, low_speed_time_s,
// low_speed_bytes).
//
// What goes on the wire: the method in upper case (empty: GET; only GET and
// POST are sent), the user agent kUserAgent, the caller's extra header lines
// followed by Accept, Referer (the address) and Accept-Language lines, each
// only when the extra lines lack it (name and ": " searched anywhere,
// letter case ignored); a POST with data adds a form Content-Type line (when
// absent) and the one Content-Length line (a length line of the caller's is
// always dropped: the length is the body's). A Cookie line is
// sent when the cookies text holds more than blanks; the process-wide cookie
// store is then left out of the request, else it works as usual.
//
// The HTTP status is never looked at: an error page's body is a body like
// any other. An empty body is the only sign of failure: nothing could be
// sent, the address holds a control byte or a port outside 1..65535, the
// method is neither GET nor POST, the transfer broke part-way (a cut body
// never counts), or the time-out ran out.
//
// Threads: request_url_timed and run_timed_request run on the calling
// thread (the window thread); the worker is registered with the program's
// workers, so the program's exit stops it (its transfer gives up) before
// the program releases its objects. An abandoned worker touches nothing but
// its handover and the cookie store.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "offline/timed_request_handover.h"
#include "platform/net/browser_headers.h"
#include "platform/text.h"

namespace offline {

inline constexpr std::string_view kUserAgent = platform::net::kBrowserUserAgent;
inline constexpr std::chrono::seconds kDefaultRequestTimeout{90};
inline constexpr std::size_t kBodyReadBlock = 512;

// The arguments of a timed request, in the order the two entry points take
// them; every field after the address may stay empty.
struct TimedRequest {
    std::string address;  // "http://" host [":" port] path
    std::string method;   // "GET" or "POST" in any letter case; empty: GET
    std::string post_data;
    std::string cookies;        // "a=1; b=2"
    std::string proxy;          // "host:port" of an HTTP proxy; empty or blanks: direct
    int timeout_s = 0;          // per wait; 0 or less: kDefaultRequestTimeout
    std::string extra_headers;  // lines ending with "\r\n"
    std::string user_name;
    std::string password;
    bool store_cookies = false;  // also put each received cookie into the store
};

// Outputs written when given: the received cookies "a=1; b=2" (the
// name=value pair of each Set-Cookie line whose value is not empty), and the
// whole header block of the final response. Both are empty when the request
// failed or timed out.
struct TimedRequestOutputs {
    std::string* received_cookies = nullptr;
    std::string* raw_headers = nullptr;
};

// The entry point of the gateway client: run_timed_request's result.
platform::Bytes request_url_timed(const TimedRequest& request, TimedRequestOutputs outputs = {});

// Caller side: writes the request into a new handover, starts the worker,
// waits (dispatching events through platform::event_loop()), reads the
// result. An empty body when the worker cannot start, when it did not write
// a final record, and after a time-out (the worker is then abandoned: its
// transfer gives up, it finishes by itself and the last owner frees the
// handover).
platform::Bytes run_timed_request(const TimedRequest& request, TimedRequestOutputs outputs = {});

// The worker's entry: execute_wininet_request's result.
bool run_request_thread(const HandoverHandle& handover);

// Worker side: reads the request record (a null handle, or a stream that
// does not begin with kHandoverTag, ends it at once with false and leaves
// the stream as it was), erases the stream, opens session, connection and
// request, writes the provisional kResultNo record, sends, reads the body,
// writes the final kResultOk record, closes the three handles once each,
// and stores the cookies when asked. True when it wrote the final record.
// A failure before the provisional record leaves the stream empty; an
// unsupported method leaves the provisional record.
bool execute_wininet_request(const HandoverHandle& handover);

// The lower-cased host of an address: after the first "http://" (exact
// case), or from its first character when there is none, up to the first
// "/"; cut before its first ":" unless `keep_port`.
std::string parse_timed_request_host(std::string_view address, bool keep_port = false);
// From the first "/" after the host to the end (query included); "/" when
// there is none.
std::string parse_timed_request_path(std::string_view address);
// 80 when the host names no port, else the leading number after its first
// ":" (0 when there is none; past 65535 it stays above 65535).
int parse_timed_request_port(std::string_view address);

// Exact searches from the start: with both given, the text between the
// first `opening` and the first `closing` after it; `closing` empty: the text
// after the first `opening`; `opening` empty: the text before the first
// `closing`. Empty when a searched text is missing.
std::string get_text_between(std::string_view text, std::string_view opening,
                             std::string_view closing);

}  // namespace offline

#include "offline/timed_request.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/event_loop.h"
#include "platform/net/browser_headers.h"
#include "platform/net/connection.h"
#include "platform/net/received_cookies.h"
#include "platform/net/request.h"
#include "platform/net/request_address.h"
#include "platform/net/session.h"
#include "platform/threads.h"

namespace offline {
namespace {

namespace net = platform::net;

// The host follows the first "http://" of a gateway address, in that case.
constexpr auto kAddressRule = net::SchemeRule::first_exact_case;
// Its cookies are the values of the answer's Set-Cookie header lines.
constexpr auto kCookieRule = net::CookieLineRule::named_header;

// Handle values name what a worker opened, process-wide and never reused.
std::uint64_t next_handle_value() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

bool holds_more_than_blanks(std::string_view text) {
    return text.find_first_not_of(' ') != std::string_view::npos;
}

// The header lines without any whose name is `name` (letter case ignored),
// each ending with "\r\n"; empty lines dropped.
std::string without_header(std::string_view headers, std::string_view name) {
    std::string kept;
    for (const std::string& line : platform::split_text(headers, "\r\n")) {
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos &&
            platform::equals_ignore_case(platform::trim_blanks(line.substr(0, colon)), name))
            continue;
        kept += line + "\r\n";
    }
    return kept;
}

// "a=1; b=2": the name=value pair of each cookie whose value is not empty.
std::string received_cookie_list(std::string_view raw_headers) {
    std::string list;
    for (const std::string& value : net::received_cookie_texts(raw_headers, kCookieRule)) {
        const std::string pair = value.substr(0, value.find(';'));
        const auto equals = pair.find('=');
        if (equals == std::string::npos || platform::trim_blanks(pair.substr(equals + 1)).empty())
            continue;
        if (!list.empty())
            list += "; ";
        list += platform::trim_blanks(pair);
    }
    return list;
}

// What a worker has opened; closed in reverse order, each once.
struct OpenHandles {
    std::optional<net::Session> internet;
    std::optional<net::Connection> connection;
    std::optional<net::Request> request;
    std::uint64_t internet_value = 0;
    std::uint64_t connection_value = 0;
    std::uint64_t request_value = 0;

    ~OpenHandles() { close_all(); }
    void close_all() {
        if (request) {
            request->close();
            request.reset();
        }
        if (connection) {
            connection->close();
            connection.reset();
        }
        if (internet) {
            internet->close();
            internet.reset();
        }
    }
};

enum class Method { get, post, other };

Method method_of(std::string_view method) {
    if (method.empty() || platform::equals_ignore_case(method, "GET"))
        return Method::get;
    if (platform::equals_ignore_case(method, "POST"))
        return Method::post;
    return Method::other;
}

// The body, or nothing when the transfer broke part-way: a cut body must
// never pass for a whole one.
platform::Bytes read_whole_body(net::Request& request) {
    platform::Bytes body;
    std::array<std::uint8_t, kBodyReadBlock> block{};
    for (;;) {
        auto count = request.read(block);
        if (!count.ok())
            return {};
        if (*count == 0)
            return body;
        body.insert(body.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*count));
    }
}

}  // namespace

platform::Bytes request_url_timed(const TimedRequest& request, TimedRequestOutputs outputs) {
    return run_timed_request(request, outputs);
}

platform::Bytes run_timed_request(const TimedRequest& request, TimedRequestOutputs outputs) {
    auto handover = std::make_shared<TimedRequestHandover>();
    handover->write_request({request.address, request.method, request.post_data, request.cookies,
                             request.proxy, request.extra_headers, request.user_name,
                             request.password, request.store_cookies});
    const std::chrono::milliseconds timeout =
        request.timeout_s > 0 ? std::chrono::seconds(request.timeout_s) : kDefaultRequestTimeout;

    auto give_outputs = [&outputs](const TimedResultRecord* record) {
        if (outputs.received_cookies)
            *outputs.received_cookies = record ? record->received_cookies : std::string();
        if (outputs.raw_headers)
            *outputs.raw_headers = record ? record->raw_headers : std::string();
    };

    platform::EventLoop& loop = platform::event_loop();
    const platform::Completion done;
    // The worker's share of the handover goes before it signals: after the
    // signal it touches nothing of this request.
    const bool started = platform::start_worker([worker_share = handover, done]() mutable {
        (void)run_request_thread(worker_share);
        worker_share.reset();
        done.signal();
    });
    if (!started) {
        give_outputs(nullptr);
        return {};
    }

    // Every event that ends a wait re-arms the whole time-out.
    platform::WaitResult waited;
    do {
        waited = loop.wait_once(done, timeout);
    } while (waited == platform::WaitResult::event_dispatched);
    if (waited == platform::WaitResult::timed_out) {
        // The worker's transfer gives up and it finishes by itself; the
        // handover is freed by whichever of the two lets go last.
        handover->abandon();
        give_outputs(nullptr);
        return {};
    }

    handover->rewind();
    const std::optional<TimedResultRecord> record = handover->read_result();
    give_outputs(record ? &*record : nullptr);
    if (!record || record->status != kResultOk)
        return {};
    return record->body;
}

bool run_request_thread(const HandoverHandle& handover) {
    return execute_wininet_request(handover);
}

bool execute_wininet_request(const HandoverHandle& handover) {
    if (!handover)
        return false;
    TimedRequestHandover& stream = *handover;
    stream.rewind();
    if (stream.read_text() != kHandoverTag) {
        stream.rewind();
        return false;
    }
    const std::optional<TimedRequestRecord> values = stream.read_request_values();
    stream.erase();
    if (!values)
        return false;
    const TimedRequestRecord& in = *values;

    const std::string host = parse_timed_request_host(in.address);
    const std::string path = parse_timed_request_path(in.address);
    const int port = parse_timed_request_port(in.address);
    // Refused before anything is opened: what would change the request.
    if (platform::contains_control_byte(in.address) || port < 1 || port > 65535)
        return false;

    OpenHandles handles;
    const bool via_proxy = holds_more_than_blanks(in.proxy);
    auto internet = net::Session::open(kUserAgent, via_proxy ? "http=" + in.proxy : std::string());
    if (!internet)
        return false;
    handles.internet.emplace(std::move(*internet));
    handles.internet_value = next_handle_value();

    auto connection = net::Connection::connect(
        *handles.internet, host, port, holds_more_than_blanks(in.user_name) ? in.user_name : "",
        holds_more_than_blanks(in.password) ? in.password : "");
    if (!connection) {
        handles.close_all();
        return false;
    }
    handles.connection.emplace(std::move(*connection));
    handles.connection_value = next_handle_value();

    const bool own_cookies = !platform::trim_blanks(in.cookies).empty();
    const std::string verb = platform::to_upper_ascii(in.method);
    auto request = net::Request::open(*handles.connection, verb, path, "HTTP/1.1",
                                      {.reload = !own_cookies, .no_cookies = own_cookies});
    if (!request) {
        handles.close_all();
        return false;
    }
    handles.request.emplace(std::move(*request));
    handles.request_value = next_handle_value();
    // The worker holds its share of the handover until it returns.
    handles.request->set_cancel_check([&stream] { return stream.abandoned(); });

    // The length of what is sent is ours to state: a caller's length line
    // goes, and each line ends with CR LF before the defaults follow.
    std::string headers = without_header(in.extra_headers, "Content-Length");
    net::add_default_header_lines(headers, in.address);
    if (own_cookies)
        (void)handles.request->add_headers("Cookie: " + in.cookies + "\r\n");

    TimedResultRecord result;
    result.status = std::string(kResultNo);
    result.request_handle = handles.request_value;
    result.connection_handle = handles.connection_value;
    result.internet_handle = handles.internet_value;
    stream.write_result(result);

    std::string_view body;
    switch (method_of(in.method)) {
        case Method::get:
            break;
        case Method::post:
            net::add_form_body_lines(headers, in.post_data.size(),
                                     net::ContentTypeRule::unless_given);
            body = in.post_data;
            break;
        case Method::other:
            handles.close_all();
            return false;
    }

    // A send that fails leaves nothing to read: the body stays empty.
    platform::Bytes response_body;
    if (handles.request->send(headers, body).ok())
        response_body = read_whole_body(*handles.request);
    auto raw_headers = handles.request->query_raw_headers(std::numeric_limits<std::size_t>::max());
    result.raw_headers = raw_headers.ok() ? *raw_headers : std::string();
    result.received_cookies = received_cookie_list(result.raw_headers);
    result.body = std::move(response_body);
    result.status = std::string(kResultOk);

    stream.erase();
    stream.write_result(result);
    handles.close_all();

    if (in.store_cookies)
        net::store_received_cookies(result.raw_headers, host, kCookieRule);
    return true;
}

std::string parse_timed_request_host(std::string_view address, bool keep_port) {
    return net::request_host(address, kAddressRule, keep_port);
}

std::string parse_timed_request_path(std::string_view address) {
    return net::request_path(address, kAddressRule);
}

int parse_timed_request_port(std::string_view address) {
    return net::request_port(address, kAddressRule);
}

std::string get_text_between(std::string_view text, std::string_view opening,
                             std::string_view closing) {
    if (closing.empty()) {
        if (opening.empty())
            return std::string(text);
        const auto at = platform::find_text(text, opening);
        return at == platform::npos ? std::string() : std::string(text.substr(at + opening.size()));
    }
    if (opening.empty()) {
        const auto at = platform::find_text(text, closing);
        return at == platform::npos ? std::string() : std::string(text.substr(0, at));
    }
    const auto open_at = platform::find_text(text, opening);
    if (open_at == platform::npos)
        return {};
    const std::size_t from = open_at + opening.size();
    const auto close_at = platform::find_text(text, closing, from);
    if (close_at == platform::npos)
        return {};
    return std::string(text.substr(from, close_at - from));
}

}  // namespace offline

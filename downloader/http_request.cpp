#include "downloader/http_request.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/event_pump.h"
#include "platform/net/browser_headers.h"
#include "platform/net/connection.h"
#include "platform/net/http_address.h"
#include "platform/net/received_cookies.h"
#include "platform/net/request.h"
#include "platform/net/request_address.h"
#include "platform/net/session.h"
#include "platform/settings.h"

namespace downloader {
namespace {

// Page addresses name their scheme at the start, in any letter case.
constexpr auto kAddressRule = platform::net::SchemeRule::leading_any_case;
// Read block of fetch(): the caller takes the body as a whole, so blocks as
// large as the transport hands over.
constexpr std::size_t kFetchBlock = 64 * 1024;

WebResult failure_result() {
    WebResult result;
    result.body.assign(HttpRequest::kFailureSize, 0);
    return result;
}

bool only_spaces(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

HttpRequest::~HttpRequest() = default;

HttpRequest::HttpRequest(const HttpRequest& other) {
    std::lock_guard lock(other.mutex_);
    last_body_ = other.last_body_;
}

HttpRequest& HttpRequest::operator=(const HttpRequest& other) {
    if (this != &other) {
        std::scoped_lock lock(mutex_, other.mutex_);
        last_body_ = other.last_body_;
    }
    return *this;
}

std::unique_ptr<HttpRequest> HttpRequest::copy_web_request() const {
    return std::make_unique<HttpRequest>(*this);
}

std::string HttpRequest::fetch_page_text(std::string_view url) {
    return platform::text_from_bytes(send_web_request(url));
}

platform::Bytes HttpRequest::send_web_request(std::string_view url, std::string_view method,
                                              std::string_view proxy, std::string* headers,
                                              std::string_view post_data) {
    std::string own_headers;
    std::string& header_text = headers != nullptr ? *headers : own_headers;
    std::optional<WebResult> result = perform(url, method, proxy, header_text, post_data,
                                              {.body_cap = platform::settings().page_size_cap});
    if (!result) {
        remember({});
        return failure_result().body;
    }
    remember(result->body);
    return std::move(result->body);
}

WebResult HttpRequest::fetch(std::string_view url, std::size_t body_cap,
                             const platform::net::CancelCheck& cancel, BodySink* sink) {
    std::string headers;
    return perform(url, {}, {}, headers, {},
                   {.body_cap = body_cap, .block = kFetchBlock, .cancel = &cancel, .sink = sink})
        .value_or(failure_result());
}

std::optional<WebResult> HttpRequest::perform(std::string_view url, std::string_view method,
                                              std::string_view proxy, std::string& headers,
                                              std::string_view post_data, const Reading& reading) {
    namespace net = platform::net;
    const std::string host = parse_request_host(url);
    const std::string path = parse_request_path(url);

    const bool direct = only_spaces(proxy);
    auto session =
        net::Session::open(kUserAgent, direct ? std::string() : "http=" + std::string(proxy));
    if (!session)
        return std::nullopt;
    auto connection = net::Connection::connect(*session, host, parse_request_port(url));
    if (!connection)
        return std::nullopt;
    auto request = net::Request::open(*connection, method, path, "HTTP/1.1", {.reload = true});
    if (!request)
        return std::nullopt;
    // The address goes out whole in the Referer line: a control byte anywhere
    // in it, its fragment included, could start a header line of its own. Such
    // an address fails as a send does, before any header is built.
    if (platform::contains_control_byte(url))
        return WebResult{};

    net::add_default_header_lines(headers, url);

    std::string_view body;
    if (method == "POST") {
        net::add_form_body_lines(headers, post_data.size(), net::ContentTypeRule::always);
        body = post_data;
    } else if (!method.empty() && method != "GET") {
        request->close();
        return std::nullopt;
    }

    // A send that fails shows as an empty body: nothing can be read.
    request->set_body_cap(reading.body_cap);
    if (reading.cancel != nullptr && *reading.cancel)
        request->set_cancel_check(*reading.cancel);
    const bool sent = request->send(headers, body).ok();

    WebResult result;
    result.status = request->status_code();
    bool taken = true;  // every byte read went where it belongs
    if (sent && reading.sink != nullptr)
        taken = reading.sink->accept_status(result.status);
    // One block per thread, kept: a fresh one for every picture would cost
    // its clearing and its page faults each time. Taken anew after the
    // events ran, as a handler may have fetched (and grown it) meanwhile.
    thread_local std::vector<std::uint8_t> buffer;
    while (taken) {
        platform::let_pending_events_run();
        if (buffer.size() < reading.block)
            buffer.resize(reading.block);
        const std::span<std::uint8_t> block(buffer.data(), reading.block);
        auto count = request->read(block);
        if (!count.ok() || *count == 0)
            break;
        const std::span<const std::uint8_t> bytes(block.data(), *count);
        if (reading.sink != nullptr) {
            taken = reading.sink->write(bytes);
        } else {
            result.body.insert(result.body.end(), bytes.begin(), bytes.end());
        }
    }
    // Headers that do not fit the buffer leave no text, hence no cookies.
    auto raw_headers = request->query_raw_headers(kRawHeaderBuffer);
    result.complete = taken && request->body_complete();
    const auto final_address = net::parse_http_address(request->final_address());

    request->close();
    connection->close();
    session->close();

    // The transport stored every answer's cookies under the host that sent
    // it. This second store, under the host asked for, applies only when the
    // answer came from that host: a redirect target never plants cookies for
    // the host that sent the visitor there.
    if (raw_headers.ok() && final_address &&
        platform::equals_ignore_case(final_address->host, host)) {
        platform::net::store_received_cookies(*raw_headers, host,
                                              platform::net::CookieLineRule::containing_prefix);
    }
    return result;
}

void HttpRequest::remember(platform::Bytes body) {
    std::lock_guard lock(mutex_);
    last_body_ = std::move(body);
}

platform::Bytes HttpRequest::last_body() const {
    std::lock_guard lock(mutex_);
    return last_body_;
}

std::string HttpRequest::parse_request_host(std::string_view url) {
    return platform::net::request_host(url, kAddressRule);
}

int HttpRequest::parse_request_port(std::string_view url) {
    return platform::net::request_port(url, kAddressRule);
}

std::string HttpRequest::parse_request_path(std::string_view url) {
    return platform::net::request_path(url, kAddressRule);
}

}  // namespace downloader

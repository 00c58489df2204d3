#pragma once
// HttpRequest: the main program's page-fetch object. One instance serves the
// whole program; the analysis and download workers fetch every page and
// picture through it.
//
// Each call keeps its body to itself, so several threads may call it at
// once and never see each other's bodies. Only send_web_request (and
// fetch_page_text through it) remembers the body of its most recently
// finished call in last_body (guarded by a mutex), for copy_web_request; the
// fetches of the crawl and the download hand their body to the caller alone,
// so no picture or page stays in memory after its caller is done with it.
//
// Texts are GBK bytes; nothing is converted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/net/browser_headers.h"
#include "platform/net/request.h"
#include "platform/text.h"

namespace downloader {

// What a fetch gives its caller besides the body: the final HTTP status (0
// when no response came) and whether every byte of the body arrived.
struct WebResult {
    platform::Bytes body;  // empty when a BodySink took the body
    int status = 0;
    bool complete = false;
};

// Takes the body of a fetch as it arrives, in place of WebResult::body.
// Called on the fetching thread.
class BodySink {
  public:
    virtual ~BodySink() = default;
    // The final response's status (redirects followed), before any body
    // byte. False ends the fetch: nothing more is read.
    virtual bool accept_status(int status) = 0;
    // The next body bytes, in order. False ends the fetch.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

class HttpRequest {
  public:
    static constexpr std::string_view kUserAgent = platform::net::kBrowserUserAgent;
    static constexpr std::size_t kReadBlock = 512;
    static constexpr std::size_t kRawHeaderBuffer = 1024;
    // Result of a request that could not be made (bad address, method ...).
    static constexpr std::size_t kFailureSize = 255;
    // Buffer get_site_cookie reads a cookie string into, terminator included.
    static constexpr std::size_t kCookieBuffer = 255;

    HttpRequest() = default;
    ~HttpRequest();  // destroy_web_request
    HttpRequest(const HttpRequest& other);
    HttpRequest& operator=(const HttpRequest& other);

    // A new object holding a duplicate of last_body.
    std::unique_ptr<HttpRequest> copy_web_request() const;

    // The body of a GET of `url` read as text up to its first zero byte; the
    // failure result reads as the empty text.
    std::string fetch_page_text(std::string_view url);

    // One HTTP request, synchronous on the calling thread. `method` empty or
    // "GET" for a GET, "POST" for a POST (exact letter case); anything else
    // gives the failure result. `proxy` is "host:port" (empty or blanks only:
    // direct). `headers`, when given, holds extra request lines ending with
    // "\r\n"; the default Accept, Referer and Accept-Language lines (each only
    // when the text lacks it, letter case ignored) and, for a POST with data,
    // Content-Type and Content-Length are appended to that same text.
    // Returns the body of whatever answer came (error pages included), the
    // bytes read so far when the transfer broke midway, an empty array when
    // nothing could be sent, or kFailureSize zero bytes when the request
    // could not be made. Set-Cookie lines of the answer go to the cookie store.
    platform::Bytes send_web_request(std::string_view url, std::string_view method = {},
                                     std::string_view proxy = {}, std::string* headers = nullptr,
                                     std::string_view post_data = {});

    // The same GET as send_web_request(url), with the body capped at
    // `body_cap` bytes, also telling the final status and whether the whole
    // body arrived (and, with a sink, was taken). `cancel` ends the transfer
    // within a fraction of a second once it answers true (see
    // platform::net::CancelCheck); what arrived before stays, and the result
    // is not complete. With a `sink`, the body goes there instead of into the
    // result. Remembers nothing. Safe to call from several worker threads at
    // once.
    WebResult fetch(std::string_view url, std::size_t body_cap,
                    const platform::net::CancelCheck& cancel = {}, BodySink* sink = nullptr);

    // The lower-cased host of an address, without port.
    static std::string parse_request_host(std::string_view url);
    // The port of an address, 80 when it names none, 0 when it does not read
    // as a number.
    static int parse_request_port(std::string_view url);
    // Path and query of an address, "/" when it has none.
    static std::string parse_request_path(std::string_view url);

    // A copy of the body of the most recently finished send_web_request
    // (empty after a failed one).
    platform::Bytes last_body() const;

    // --- cookies of a host in the process-wide cookie store ------------------
    // A host's cookies live under "http://" + host (the host of `address` as
    // parse_request_host gives it). Safe from any thread; the store locks.

    // With a name: stores name=value with "; path=/" (and "; expires=" when
    // `expiry` is not the zero date-time), first host-only, then once more
    // with "; domain=" and the host ("www." dropped, leading "." kept). An
    // empty value deletes the cookie instead. The result is that of the
    // second store call. Without a name: deletes every cookie the host sees,
    // one after the other, until none is left or a deletion makes no
    // progress; the result is then true.
    static bool set_site_cookie(std::string_view address, std::string_view name = {},
                                std::string_view value = {}, platform::DateTime expiry = 0);

    // The cookie string of the host ("a=1; b=2") when the name is empty,
    // else the value of the first cookie whose whole name equals `name`
    // (letter case ignored); empty when there is none. A cookie string of
    // kCookieBuffer bytes or more reads as empty.
    static std::string get_site_cookie(std::string_view address, std::string_view name = {});

    // Deletes every cookie `host` sees (host-only and domain cookies). True
    // when none is left, false when a cookie survived its deletion.
    static bool clear_site_cookies(std::string_view host);

    // Fetches `address` and hands back in `links` the double-quoted values of
    // every src= and then every href= attribute (letter case ignored),
    // duplicates included: "/..." joined to "http://" + the first part of the
    // lower-cased address, "http://..." as it stands, anything else to the
    // folder of the lower-cased address. Links longer than the crawl's
    // max_link_length setting or holding a control byte are dropped. Returns
    // the number of links, or -1 (and leaves `links` alone) for an empty
    // address. A page that cannot be fetched gives no links.
    int list_page_links(std::string_view address, std::vector<std::string>& links);

  private:
    // How the body of a call is read and where it goes.
    struct Reading {
        std::size_t body_cap = 0;
        std::size_t block = kReadBlock;
        const platform::net::CancelCheck* cancel = nullptr;
        BodySink* sink = nullptr;
    };
    // nullopt when the request could not be made (the failure result).
    std::optional<WebResult> perform(std::string_view url, std::string_view method,
                                     std::string_view proxy, std::string& headers,
                                     std::string_view post_data, const Reading& reading);
    void remember(platform::Bytes body);

    mutable std::mutex mutex_;
    platform::Bytes last_body_;
};

}  // namespace downloader

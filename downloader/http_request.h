#pragma once
// HttpRequest: the main program's page-fetch object. One instance serves the
// whole program; the analysis and download workers fetch every page and
// picture through it.
//
// Each call keeps its body to itself: the instance only remembers the body of
// the most recently finished call (last_body, guarded by a mutex), so several
// threads may call it at once and never see each other's bodies.
//
// Texts are GBK bytes; nothing is converted.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace downloader {

// What a fetch gives its caller besides the body: the final HTTP status (0
// when no response came) and whether every byte of the body arrived.
struct WebResult {
    platform::Bytes body;
    int status = 0;
    bool complete = false;
};

class HttpRequest {
  public:
    static constexpr std::string_view kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
    static constexpr std::size_t kReadBlock = 512;
    static constexpr std::size_t kRawHeaderBuffer = 1024;
    // Result of a request that could not be made (bad address, method ...).
    static constexpr std::size_t kFailureSize = 255;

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
    // body arrived. Safe to call from several worker threads at once.
    WebResult fetch(std::string_view url, std::size_t body_cap);

    // The lower-cased host of an address, without port.
    static std::string parse_request_host(std::string_view url);
    // The port of an address, 80 when it names none, 0 when it does not read
    // as a number.
    static int parse_request_port(std::string_view url);
    // Path and query of an address, "/" when it has none.
    static std::string parse_request_path(std::string_view url);

    // A copy of the body of the most recently finished call (empty after a
    // failed one).
    platform::Bytes last_body() const;

  private:
    WebResult perform(std::string_view url, std::string_view method, std::string_view proxy,
                      std::string& headers, std::string_view post_data, std::size_t body_cap);
    void remember(const platform::Bytes& body);

    mutable std::mutex mutex_;
    platform::Bytes last_body_;
};

}  // namespace downloader

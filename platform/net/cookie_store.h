#pragma once
// The process-wide cookie store: in memory only, never written to a file,
// thread-safe. Cookies are kept and matched as RFC 6265 says (domain and path
// matching, host-only cookies, Max-Age over Expires, a date in the past
// deletes). Requests of the network layer send the matching cookies and store
// every received Set-Cookie unless the request asks for no cookies.
//
// Addresses are "http://host[:port][/path]"; the port plays no part in
// matching. Stored cookies read back in the form "a=1; b=2".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

class CookieStore {
  public:
    // Seconds since 1 January 1970 UTC; the system clock unless given.
    using Clock = std::function<std::int64_t()>;

    // Caps against what a peer can make the store hold.
    static constexpr std::size_t kMaxCookieBytes = 4096;  // name, value and attributes
    static constexpr std::size_t kMaxCookiesPerDomain = 50;
    static constexpr std::size_t kMaxCookies = 3000;

    explicit CookieStore(Clock clock = {});

    // Stores one cookie for `address`. With a name, the cookie text is
    // name "=" data, where data holds the value and any attributes
    // ("abc; path=/; expires=..."); without a name, data is the whole cookie
    // text "name=value; attributes" as in a Set-Cookie header.
    // Returns false when the cookie is refused: an address that is not plain
    // HTTP, a cookie text without "=" or with an empty name, a control byte in
    // name or value, a text longer than kMaxCookieBytes, or a domain attribute
    // that the host does not domain-match (or that is a single label other than
    // the host itself). A cookie whose expiry lies in the past deletes the
    // stored cookie of the same name, domain and path and returns true.
    bool set_cookie(std::string_view address, std::string_view name, std::string_view data);

    // The cookies to send to `address`, "a=1; b=2" (longer paths first, then
    // older cookies first); empty when none matches. Secure cookies never match
    // (plain HTTP only).
    std::string get_cookie(std::string_view address);

    void clear();
    // Number of stored cookies, expired ones included until they are next seen.
    std::size_t size() const;

  private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        std::int64_t expiry = 0;  // seconds; meaningful when persistent
        bool persistent = false;
        bool host_only = true;
        bool secure = false;
        std::uint64_t creation = 0;  // order of creation
    };

    bool expired(const Cookie& cookie, std::int64_t now) const;
    void evict_over_caps(const std::string& domain, std::int64_t now);

    Clock clock_;
    mutable std::mutex mutex_;
    std::vector<Cookie> cookies_;
    std::uint64_t next_creation_ = 1;
};

// The one store of the process.
CookieStore& cookie_store();

// Shorthands for cookie_store().set_cookie / get_cookie.
bool set_cookie(std::string_view address, std::string_view name, std::string_view data);
std::string get_cookie(std::string_view address);

}  // namespace platform::net

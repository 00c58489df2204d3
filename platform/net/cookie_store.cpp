/*
 * Keeps cookies as RFC 6265 says: set_cookie turns the address into a lower-case host and a
 * query-free path, parses the cookie text and its attributes, and settles expiry, domain and path.
 * Under the mutex it then replaces any cookie of the same name, domain and path and evicts past
 * the caps. get_cookie drops expired cookies, picks those whose domain and path match and joins
 * them in send order. Each call reads the clock once, before taking the lock.
 */
#include "platform/net/cookie_store.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/net/cookie_date.h"
#include "platform/net/http_address.h"
#include "platform/text.h"

namespace platform::net {
namespace {

// Expiry given for a zero or negative Max-Age: no clock value is earlier, so expired() holds for
// it at once.
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();

std::string_view trim_wsp(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool has_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// A bracketed host or one of only digits and dots is an address, which never suffix-matches a
// parent domain.
bool is_ip_literal(std::string_view host) {
    if (host.starts_with('['))
        return true;
    return !host.empty() && std::all_of(host.begin(), host.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// RFC 6265, section 5.1.3.
bool domain_matches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !is_ip_literal(host);
}

// RFC 6265, section 5.1.4.
std::string default_path(std::string_view request_path) {
    // The directory of the request path: "/a/b/c" gives "/a/b", while "/", "/a" and a path not
    // starting with '/' give "/".
    if (request_path.empty() || request_path.front() != '/')
        return "/";
    const auto last = request_path.rfind('/');
    if (last == 0)
        return "/";
    return std::string(request_path.substr(0, last));
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
    if (request_path == cookie_path)
        return true;
    if (!request_path.starts_with(cookie_path))
        return false;
    // A prefix counts only at a path boundary: cookie path "/a" matches "/a/b" but not "/ab", and
    // one ending in '/' matches anything under it; request_path is longer here, so the index is in
    // range.
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

std::int64_t system_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct RequestPlace {
    std::string host;  // lower case
    std::string path;  // without query
};

std::optional<RequestPlace> place_of(std::string_view address) {
    auto parsed = parse_http_address(address);
    if (!parsed)
        return std::nullopt;
    RequestPlace place;
    place.host = to_lower_ascii(parsed->host);
    // Without a '?' find gives npos and the whole target is kept.
    place.path = parsed->target.substr(0, parsed->target.find('?'));
    return place;
}

}  // namespace

// An empty clock falls back to the system clock.
CookieStore::CookieStore(Clock clock) : clock_(clock ? std::move(clock) : Clock(system_now)) {}

bool CookieStore::expired(const Cookie& cookie, std::int64_t now) const {
    return cookie.persistent && cookie.expiry <= now;
}

bool CookieStore::set_cookie(std::string_view address, std::string_view name,
                             std::string_view data) {
    const auto place = place_of(address);
    if (!place)
        return false;

    std::string text;
    if (name.empty()) {
        text = std::string(data);
    } else {
        text = std::string(name) + "=" + std::string(data);
    }
    // The limit counts name, value and attributes together, before any parsing.
    if (text.size() > kMaxCookieBytes)
        return false;

    // RFC 6265, section 5.2.
    const auto semicolon = text.find(';');
    // Without a ';' the pair is the whole text and there are no attributes.
    const std::string_view pair = std::string_view(text).substr(0, semicolon);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos)
        return false;
    Cookie cookie;
    cookie.name = std::string(trim_wsp(pair.substr(0, equals)));
    cookie.value = std::string(trim_wsp(pair.substr(equals + 1)));
    if (cookie.name.empty())
        return false;
    // A control byte would make every later request to this host unsendable.
    if (has_control_byte(cookie.name) || has_control_byte(cookie.value))
        return false;

    const std::int64_t now = clock_();
    std::optional<std::int64_t> max_age_expiry;
    std::optional<std::int64_t> expires_expiry;
    std::string domain_attribute;
    std::optional<std::string> path_attribute;
    std::string_view attributes = semicolon == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(text).substr(semicolon);
    while (!attributes.empty()) {
        // Each pass starts at a ';', which is dropped; the text up to the next ';' is one
        // attribute, and attributes keeps that ';' for the next pass.
        attributes.remove_prefix(1);  // the ";"
        const auto next = attributes.find(';');
        const std::string_view av = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next);
        const auto eq = av.find('=');
        const std::string_view key = trim_wsp(av.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trim_wsp(av.substr(eq + 1));
        if (equals_ignore_case(key, "expires")) {
            // An unreadable date leaves any earlier Expires in force; a later valid one overrides
            // it.
            if (auto when = parse_cookie_date(value))
                expires_expiry = *when;
        } else if (equals_ignore_case(key, "max-age")) {
            if (value.empty())
                continue;
            const bool negative = value.front() == '-';
            const std::string_view digits = negative ? value.substr(1) : value;
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                               [](char c) { return c >= '0' && c <= '9'; })) {
                continue;
            }
            std::int64_t delta = 0;
            for (char c : digits) {
                // Clamped at 2^40 seconds so a long run of digits cannot overflow before now is
                // added.
                delta = std::min<std::int64_t>(delta * 10 + (c - '0'), 1LL << 40);
            }
            // Zero or negative means expire at once; a later Max-Age attribute replaces an earlier
            // one.
            max_age_expiry = negative || delta == 0 ? kEarliest : now + delta;
        } else if (equals_ignore_case(key, "domain")) {
            if (value.empty())
                continue;
            std::string_view d = value;
            if (d.front() == '.')
                d.remove_prefix(1);
            // A leading '.' is dropped, so ".example.com" and "example.com" mean the same.
            domain_attribute = to_lower_ascii(d);
        } else if (equals_ignore_case(key, "path")) {
            if (value.empty() || value.front() != '/') {
                // A Path not starting with '/' falls back to the default path of the request.
                path_attribute = default_path(place->path);
            } else {
                path_attribute = std::string(value);
            }
        } else if (equals_ignore_case(key, "secure")) {
            cookie.secure = true;
        }
    }

    // RFC 6265, section 5.3.
    if (max_age_expiry) {
        // Max-Age wins over Expires whatever their order; with neither, the cookie is not
        // persistent and expired() never holds for it.
        cookie.persistent = true;
        cookie.expiry = *max_age_expiry;
    } else if (expires_expiry) {
        cookie.persistent = true;
        cookie.expiry = *expires_expiry;
    }
    if (!domain_attribute.empty()) {
        // Without a list of public suffixes, a single label (such as "com")
        // counts as one: only the host itself may name it.
        if (domain_attribute.find('.') == std::string::npos) {
            if (domain_attribute != place->host)
                return false;
            domain_attribute.clear();
        } else if (!domain_matches(place->host, domain_attribute)) {
            return false;
        }
    }
    if (domain_attribute.empty()) {
        cookie.host_only = true;
        cookie.domain = place->host;
    } else {
        cookie.host_only = false;
        cookie.domain = domain_attribute;
    }
    cookie.path = path_attribute ? *path_attribute : default_path(place->path);

    std::lock_guard lock(mutex_);
    // Name, domain and path identify a cookie; a replacement keeps the old creation number and so
    // its place in send order.
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    if (same != cookies_.end()) {
        cookie.creation = same->creation;
        cookies_.erase(same);
    } else {
        cookie.creation = next_creation_++;
    }
    // An expired cookie is not stored; the old one was just erased, which is how a past date
    // deletes.
    if (expired(cookie, now))
        return true;
    const std::string domain = cookie.domain;
    cookies_.push_back(std::move(cookie));
    evict_over_caps(domain, now);
    return true;
}

// Drops every expired cookie, then removes the oldest by creation, first within the new cookie's
// domain down to kMaxCookiesPerDomain, then anywhere down to kMaxCookies.
void CookieStore::evict_over_caps(const std::string& domain, std::int64_t now) {
    std::erase_if(cookies_, [&](const Cookie& c) { return expired(c, now); });
    const auto evict_oldest = [&](auto&& in_scope) {
        auto oldest = cookies_.end();
        for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
            if (in_scope(*it) && (oldest == cookies_.end() || it->creation < oldest->creation)) {
                oldest = it;
            }
        }
        if (oldest != cookies_.end())
            cookies_.erase(oldest);
    };
    while (static_cast<std::size_t>(std::count_if(
               cookies_.begin(), cookies_.end(),
               [&](const Cookie& c) { return c.domain == domain; })) > kMaxCookiesPerDomain) {
        evict_oldest([&](const Cookie& c) { return c.domain == domain; });
    }
    while (cookies_.size() > kMaxCookies) {
        evict_oldest([](const Cookie&) { return true; });
    }
}

std::string CookieStore::get_cookie(std::string_view address) {
    const auto place = place_of(address);
    if (!place)
        return {};
    const std::int64_t now = clock_();

    std::lock_guard lock(mutex_);
    // Expired cookies are erased here too, which is when size() stops counting them.
    std::erase_if(cookies_, [&](const Cookie& c) { return expired(c, now); });
    std::vector<const Cookie*> matching;
    for (const Cookie& c : cookies_) {
        const bool domain_ok =
            c.host_only ? place->host == c.domain : domain_matches(place->host, c.domain);
        // Secure cookies are skipped because every request here is plain HTTP.
        if (domain_ok && path_matches(place->path, c.path) && !c.secure)
            matching.push_back(&c);
    }
    // Longer paths first; equal lengths go by lower creation number, that is older first.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        return a->creation < b->creation;
    });
    std::string out;
    for (const Cookie* c : matching) {
        if (!out.empty())
            out += "; ";
        out += c->name;
        out += '=';
        out += c->value;
    }
    return out;
}

void CookieStore::clear() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

std::size_t CookieStore::size() const {
    std::lock_guard lock(mutex_);
    return cookies_.size();
}

CookieStore& cookie_store() {
    // Never destroyed: workers that outlive main may still touch it.
    static auto* store = new CookieStore();
    return *store;
}

bool set_cookie(std::string_view address, std::string_view name, std::string_view data) {
    return cookie_store().set_cookie(address, name, data);
}

std::string get_cookie(std::string_view address) {
    return cookie_store().get_cookie(address);
}

}  // namespace platform::net

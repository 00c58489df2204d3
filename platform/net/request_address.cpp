/*
 * Splits a loosely written address into host, port and path: host_start picks where the host
 * begins by the SchemeRule, and each public function cuts from there on the first "/" or ":".
 * Nothing is validated; missing parts fall back to the whole text, port 80 or "/".
 */
#include "platform/net/request_address.h"

#include <algorithm>
#include <climits>

#include "platform/text.h"

namespace platform::net {
namespace {

constexpr std::string_view kScheme = "http://";

// Where the host begins. ":" and "/" are never the trail byte of a GBK
// character, but the searches step over double-byte characters all the same.
std::size_t host_start(std::string_view address, SchemeRule rule) {
    switch (rule) {
        case SchemeRule::leading_any_case:
            return starts_with_ignore_case(address, kScheme) ? kScheme.size() : 0;
        case SchemeRule::first_exact_case: {
            const std::size_t at = find_text(address, kScheme);
            return at == npos ? 0 : at + kScheme.size();
        }
    }
    // Reached only by a value outside the two enumerators, which then behaves as an address
    // without a scheme.
    return 0;
}

}  // namespace

std::string_view request_host_part(std::string_view address, SchemeRule rule) {
    const std::string_view host = address.substr(host_start(address, rule));
    return host.substr(0, find_text(host, "/"));
}

std::string request_host(std::string_view address, SchemeRule rule, bool keep_port) {
    std::string_view host = request_host_part(address, rule);
    if (!keep_port)
        host = host.substr(0, find_text(host, ":"));
    return to_lower_ascii(host);
}

int request_port(std::string_view address, SchemeRule rule) {
    const std::string_view host = request_host_part(address, rule);
    const std::size_t colon = find_text(host, ":");
    if (colon == npos)
        return 80;
    long long port = 0;
    for (const char c : host.substr(colon + 1)) {
        if (c < '0' || c > '9')
            break;
        // Clamping at each step keeps the sum within long long: "h:99999999999" gives INT_MAX,
        // "h:8080x" gives 8080, "h:" gives 0.
        port = std::min<long long>(port * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(port);
}

std::string request_path(std::string_view address, SchemeRule rule) {
    const std::size_t slash = find_text(address, "/", host_start(address, rule));
    return slash == npos ? std::string("/") : std::string(address.substr(slash));
}

}  // namespace platform::net

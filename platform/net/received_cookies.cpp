/*
 * Picks the Set-Cookie lines out of a raw header block and stores their cookies in the cookie
 * store under the host that was asked. received_cookie_texts splits the block into lines and asks
 * cookie_of_line for each line's cookie under the chosen rule. store_received_cookies splits each
 * cookie text at its first "=" into the name and data it hands to set_cookie.
 */
#include "platform/net/received_cookies.h"

#include <algorithm>

#include "platform/net/cookie_store.h"
#include "platform/text.h"

namespace platform::net {
namespace {

constexpr std::string_view kCookieLine = "Set-Cookie: ";

// The cookie of one header line; false when the line is none of the rule's.
bool cookie_of_line(std::string_view line, CookieLineRule rule, std::string_view& cookie) {
    switch (rule) {
        case CookieLineRule::containing_prefix:
            if (!contains_ignore_case(line, kCookieLine))
                return false;
            // The cookie starts 12 characters into the line wherever the phrase was found; for
            // "Set-Cookie: a=1" it is "a=1".
            cookie = line.substr(std::min(line.size(), kCookieLine.size()));
            return true;
        case CookieLineRule::named_header: {
            const auto colon = line.find(':');
            if (colon == std::string_view::npos ||
                !equals_ignore_case(line.substr(0, colon), "Set-Cookie"))
                return false;
            cookie = line.substr(colon + 1);
            // An all-blank value makes find_first_not_of return npos, and min turns that into
            // removing everything, so the line still counts and gives an empty cookie.
            cookie.remove_prefix(std::min(cookie.size(), cookie.find_first_not_of(' ')));
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> received_cookie_texts(std::string_view raw_headers, CookieLineRule rule) {
    std::vector<std::string> cookies;
    // A block without the phrase anywhere skips the split; the result is the same empty list.
    if (rule == CookieLineRule::containing_prefix &&
        !contains_ignore_case(raw_headers, kCookieLine))
        return cookies;
    for (const std::string& line : split_text(raw_headers, "\r\n")) {
        std::string_view cookie;
        if (cookie_of_line(line, rule, cookie))
            cookies.emplace_back(cookie);
    }
    return cookies;
}

void store_received_cookies(std::string_view raw_headers, std::string_view host,
                            CookieLineRule rule) {
    // Only the host is used, with no port or path, as the address the cookies belong to.
    const std::string address = "http://" + std::string(host);
    for (const std::string& cookie : received_cookie_texts(raw_headers, rule)) {
        const auto equals = find_text(cookie, "=");
        // Split at the first "=": "a=1; Path=/" gives name "a" and data "1; Path=/".
        if (equals == npos) {
            (void)set_cookie(address, "", cookie);
        } else {
            (void)set_cookie(address, std::string_view(cookie).substr(0, equals),
                             std::string_view(cookie).substr(equals + 1));
        }
    }
}

}  // namespace platform::net

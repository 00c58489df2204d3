#pragma once
// The cookies of an answer's raw header block ("\r\n"-ended lines), as the
// program's requests take them into the process-wide cookie store
// (cookie_store.h) under the host they asked. The two kinds of request find
// their cookie lines by different rules.

#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

enum class CookieLineRule {
    // Every line that holds "Set-Cookie: " anywhere, in any letter case; the
    // cookie is what follows the line's first 12 characters. (The page
    // requests.)
    containing_prefix,
    // Lines whose header name is Set-Cookie, in any letter case; the cookie
    // is the value, leading blanks removed. (The gateway's timed requests.)
    named_header,
};

// The cookie texts ("name=value; attributes") of the block's cookie lines,
// in order.
std::vector<std::string> received_cookie_texts(std::string_view raw_headers, CookieLineRule rule);

// Stores each cookie under "http://" + host: the text before its first "="
// is the name, everything after it (attributes included) the data; a cookie
// without "=" is stored whole under an empty name. Failures are ignored.
void store_received_cookies(std::string_view raw_headers, std::string_view host,
                            CookieLineRule rule);

}  // namespace platform::net

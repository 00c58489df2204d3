// The cookie operations and the page-link listing of HttpRequest.

#include <optional>
#include <string>

#include "downloader/http_request.h"
#include "platform/net/cookie_store.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "textcodec/text_converter.h"

namespace downloader {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::string_view kDeletedData = "delete";

std::string cookie_address(std::string_view host) {
    return std::string(kScheme) + std::string(host);
}

// The domain attribute for a host: "www.x" gives ".x", anything else itself.
std::string_view cookie_domain(std::string_view host) {
    return platform::starts_with_ignore_case(host, "www.") ? host.substr(3) : host;
}

std::string deletion_expiry_text() {
    return textcodec::text_converter().format_cookie_date(
        platform::make_date_time(1999, 1, 1, 1, 1, 1));
}

// Every cookie the host sees, whatever its length. The deletion loops read
// through this and not through get_site_cookie: a cookie string past the
// read buffer would otherwise look empty and pass for "nothing left".
std::string whole_cookie_string(std::string_view host) {
    return platform::net::get_cookie(cookie_address(host));
}

// The name of the first cookie of a cookie string; nullopt when the string
// holds no "=" (nothing more that could be deleted).
std::optional<std::string> first_cookie_name(std::string_view cookies) {
    const auto equals = platform::find_text(cookies, "=");
    if (equals == platform::npos)
        return std::nullopt;
    return std::string(cookies.substr(0, equals));
}

}  // namespace

bool HttpRequest::set_site_cookie(std::string_view address, std::string_view name,
                                  std::string_view value, platform::DateTime expiry) {
    const std::string host = parse_request_host(address);
    if (name.empty()) {
        // Each round either deletes a cookie or ends: a deletion that leaves
        // the string unchanged stops the loop, so it cannot run forever.
        std::string cookies = whole_cookie_string(host);
        while (const auto first = first_cookie_name(cookies)) {
            (void)set_site_cookie(address, *first);
            std::string again = whole_cookie_string(host);
            if (again == cookies)
                break;
            cookies = std::move(again);
        }
        return true;
    }

    std::string data;
    if (value.empty()) {
        data = kDeletedData;
        expiry = platform::make_date_time(1999, 1, 1, 1, 1, 1);
    } else {
        data = value;
    }
    if (expiry != 0) {
        data += "; expires=";
        data += textcodec::text_converter().format_cookie_date(expiry);
    }
    data += "; path=/";
    const std::string target = cookie_address(host);
    (void)platform::net::set_cookie(target, name, data);
    data += "; domain=";
    data += cookie_domain(host);
    return platform::net::set_cookie(target, name, data);
}

std::string HttpRequest::get_site_cookie(std::string_view address, std::string_view name) {
    std::string cookies = platform::net::get_cookie(cookie_address(parse_request_host(address)));
    if (cookies.size() >= kCookieBuffer)
        return {};
    if (name.empty())
        return cookies;
    // The store writes "name=value" pairs joined by "; "; neither names nor
    // values hold a ";", so each pair is one cookie. Only a whole name
    // matches: "id" is not found in "sid".
    for (const std::string& pair : platform::split_text(cookies, "; ")) {
        const auto equals = platform::find_text(pair, "=");
        if (equals == platform::npos)
            continue;
        if (platform::equals_ignore_case(std::string_view(pair).substr(0, equals), name))
            return pair.substr(equals + 1);
    }
    return {};
}

bool HttpRequest::clear_site_cookies(std::string_view host) {
    const std::string target = cookie_address(host);
    const std::string expiry = deletion_expiry_text();
    const std::string deletion = std::string(kDeletedData) + "; expires=" + expiry + "; path=/";
    const std::string domain_deletion = deletion + "; domain=" + std::string(cookie_domain(host));
    const std::string read_host = parse_request_host(target);

    std::string cookies = whole_cookie_string(read_host);
    while (!cookies.empty()) {
        const auto name = first_cookie_name(cookies);
        if (!name)
            return true;
        (void)platform::net::set_cookie(target, *name, deletion);
        (void)platform::net::set_cookie(target, *name, domain_deletion);
        std::string again = whole_cookie_string(read_host);
        // No progress: the cookie survived its deletion.
        if (again == cookies)
            return false;
        cookies = std::move(again);
    }
    return true;
}

int HttpRequest::list_page_links(std::string_view address, std::vector<std::string>& links) {
    const std::string lowered =
        platform::replace_all(platform::to_lower_ascii(address), kScheme, "");
    std::vector<std::string> parts = platform::split_text(lowered, "/");
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();  // a final "/" (or nothing at all) gives no part
    if (parts.empty())
        return -1;

    const std::string root = std::string(kScheme) + parts.front();
    std::string base = root + "/";
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        base += parts[i];
        base += '/';
    }

    const std::string text = fetch_page_text(address);
    const std::size_t max_length = platform::settings().max_link_length;
    std::vector<std::string> found;
    for (std::string_view pattern : {std::string_view("src=\""), std::string_view("href=\"")}) {
        for (auto at = platform::find_text_ignore_case(text, pattern); at != platform::npos;
             at = platform::find_text_ignore_case(text, pattern, at + 1)) {
            const std::size_t begin = at + pattern.size();
            const auto quote = platform::find_text(text, "\"", begin);
            const std::string_view value =
                quote == platform::npos ? std::string_view()
                                        : std::string_view(text).substr(begin, quote - begin);
            std::string link;
            if (value.starts_with('/')) {
                link = root + std::string(value);
            } else if (value.starts_with(kScheme)) {
                link = value;
            } else {
                link = base + std::string(value);
            }
            // Same limits as the crawl: no overlong links, no control bytes.
            if (link.size() > max_length || platform::contains_control_byte(link))
                continue;
            found.push_back(std::move(link));
        }
    }
    links = std::move(found);
    return static_cast<int>(links.size());
}

}  // namespace downloader

// The two rules by which the page requests and the gateway's timed requests
// read an address, complete their header lines and take their cookies, side
// by side.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/browser_headers.h"
#include "platform/net/received_cookies.h"
#include "platform/net/request_address.h"

namespace platform::net {
namespace {

constexpr auto kPage = SchemeRule::leading_any_case;
constexpr auto kGateway = SchemeRule::first_exact_case;

// The port column shows these defaults: no port gives 80, "12x" gives its leading 12, a
// non-numeric port gives 0, and an overflowing port clamps to 2147483647. "https" is not a
// recognised scheme and becomes the host. An empty path reads as "/". host is lower-cased, while
// host_part keeps the original case.
TEST(RequestAddress, SplitsByEitherSchemeRule) {
    const struct {
        const char* address;
        SchemeRule rule;
        const char* host;
        const char* host_part;
        int port;
        const char* path;
    } cases[] = {
        {"HTTP://MyHost:8080/a/b.html", kPage, "myhost", "MyHost:8080", 8080, "/a/b.html"},
        {"HTTP://MyHost:8080/a/b.html", kGateway, "http", "HTTP:", 0, "//MyHost:8080/a/b.html"},
        {"http://MyHost:8080/a/b.html", kGateway, "myhost", "MyHost:8080", 8080, "/a/b.html"},
        {"MyHost/x", kPage, "myhost", "MyHost", 80, "/x"},
        {"MyHost/x", kGateway, "myhost", "MyHost", 80, "/x"},
        {"go http://h/p?q=1#f", kPage, "go http", "go http:", 0, "//h/p?q=1#f"},
        {"go http://h/p?q=1#f", kGateway, "h", "h", 80, "/p?q=1#f"},
        {"http://myhost", kPage, "myhost", "myhost", 80, "/"},
        {"http://h:12x/", kGateway, "h", "h:12x", 12, "/"},
        {"http://h:port/", kPage, "h", "h:port", 0, "/"},
        {"http://h:99999999999/", kPage, "h", "h:99999999999", 2147483647, "/"},
        {"https://h/", kPage, "https", "https:", 0, "//h/"},
        {"http:///x", kPage, "", "", 80, "/x"},
    };
    for (const auto& c : cases) {
        const std::string label =
            std::string(c.address) + (c.rule == kPage ? " (page)" : " (gateway)");
        EXPECT_EQ(request_host(c.address, c.rule), c.host) << label;
        EXPECT_EQ(request_host_part(c.address, c.rule), c.host_part) << label;
        EXPECT_EQ(request_port(c.address, c.rule), c.port) << label;
        EXPECT_EQ(request_path(c.address, c.rule), c.path) << label;
    }
    // The third argument keeps the port in the returned host, still lower-cased.
    EXPECT_EQ(request_host("http://Host:81/", kGateway, true), "host:81");
}

TEST(BrowserHeaders, DefaultsOnlyWhereTheCallerGaveNoneAndTheFormLinesByRule) {
    std::string headers = "accept: text/html\r\n";
    // The caller's accept line stays first, and the Referer from the second argument and an
    // Accept-Language line follow it.
    add_default_header_lines(headers, "http://a/b");
    EXPECT_EQ(headers, "accept: text/html\r\nReferer: http://a/b\r\nAccept-Language: zh-cn\r\n");

    const std::string own_type = "content-type: text/plain\r\n";
    std::string page = own_type;
    // Under always, the form content type is appended even though the caller gave its own
    // lower-case content-type. Under unless_given, the caller's line is recognised whatever its
    // case.
    add_form_body_lines(page, 3, ContentTypeRule::always);
    EXPECT_EQ(page, own_type + std::string(kFormContentTypeLine) + "Content-Length: 3\r\n");
    std::string gateway = own_type;
    add_form_body_lines(gateway, 3, ContentTypeRule::unless_given);
    EXPECT_EQ(gateway, own_type + "Content-Length: 3\r\n");
    std::string empty_body;
    // A zero-length body adds no lines at all, not even "Content-Length: 0".
    add_form_body_lines(empty_body, 0, ContentTypeRule::always);
    EXPECT_EQ(empty_body, "");
}

TEST(ReceivedCookies, CookieLinesByEitherRule) {
    const std::string raw =
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: sid=abc; path=/\r\n"
        "set-cookie:   lower=1\r\n"
        "X-Note: Set-Cookie: a=b\r\n"
        "\r\n";
    // Under this rule every line containing the prefix, in any case, gives its text with the first
    // twelve characters dropped. So "X-Note: Set-" is cut, leaving "Cookie: a=b", and only one of
    // the three spaces before "lower" is removed.
    EXPECT_EQ(received_cookie_texts(raw, CookieLineRule::containing_prefix),
              (std::vector<std::string>{"sid=abc; path=/", "  lower=1", "Cookie: a=b"}));
    // Only lines whose header name is Set-Cookie, in any case, are taken, with their leading
    // spaces trimmed.
    EXPECT_EQ(received_cookie_texts(raw, CookieLineRule::named_header),
              (std::vector<std::string>{"sid=abc; path=/", "lower=1"}));
}

}  // namespace
}  // namespace platform::net

/*
 * Exercises request_url_timed against a local fixture server: how the method, headers, POST body
 * and cookies reach the wire, which bodies come back, which addresses are refused, and how each
 * wait's time-out is re-armed under a ScriptedEventLoop. The fixture's fallback answers "body of
 * <path>", so a returned body tells which path was served. Further tests feed
 * execute_wininet_request handover streams directly, read back the records it writes, and check
 * the host, path and port parsers and get_text_between on their own.
 */
#include "offline/timed_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/cookie_store.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "tests/offline/scripted_event_loop.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace offline {
namespace {

using test_support::FixtureServer;
using test_support::RecordedRequest;
using test_support::Reply;

// Copies the bytes unchanged, so a body compares directly against text.
std::string text_of(const platform::Bytes& body) {
    return std::string(body.begin(), body.end());
}

// Header names are compared ignoring case, so "referer" and "Referer" count as one name; this is
// how tests prove a header was sent exactly once.
std::size_t count_headers(const RecordedRequest& request, std::string_view name) {
    const auto names = request.header_names();
    return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [&](const auto& n) {
        return platform::equals_ignore_case(n, name);
    }));
}

class TimedRequestTest : public ::testing::Test {
  protected:
    // The fallback names the path without the query, e.g. a request to "/a?q=1" gets "body of /a".
    // The cookie store is shared, so it is cleared before and after each test.
    TimedRequestTest() {
        server.set_fallback(
            [](const RecordedRequest& r) { return Reply::ok("body of " + r.path); });
        platform::net::cookie_store().clear();
    }
    // Releases stalled replies and waits until no worker runs, so no request outlives the server
    // it talks to.
    ~TimedRequestTest() override {
        server.release_stalls();
        EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));
        platform::net::cookie_store().clear();
    }

    // A request with only its address set; every other field keeps its default.
    TimedRequest to(std::string_view target) {
        TimedRequest request;
        request.address = server.url(target);
        return request;
    }
    // Gives an empty record when the server saw nothing, so callers can inspect it without
    // checking first.
    RecordedRequest last() {
        const auto all = server.requests();
        return all.empty() ? RecordedRequest{} : all.back();
    }

    test_support::Sandbox sandbox;
    FixtureServer server;
};

// An empty method means GET and the method is matched ignoring case; any other method, or a
// malformed one, sends nothing and returns an empty body.
TEST_F(TimedRequestTest, MethodsOnTheWire) {
    struct Case {
        const char* method;
        const char* request_line;  // empty: nothing is sent
    };
    const Case cases[] = {
        {"", "GET /a?q=1 HTTP/1.1"},
        {"GET", "GET /a?q=1 HTTP/1.1"},
        {"get", "GET /a?q=1 HTTP/1.1"},
        {"Post", "POST /a?q=1 HTTP/1.1"},
        {"post", "POST /a?q=1 HTTP/1.1"},
        {"PUT", ""},
        {"delete", ""},
        {"G ET", ""},
    };
    for (const Case& c : cases) {
        server.clear_requests();
        TimedRequest request = to("/a?q=1");
        request.method = c.method;
        request.post_data = "x=1";
        const std::string body = text_of(request_url_timed(request));
        if (*c.request_line == '\0') {
            EXPECT_EQ(body, "") << c.method;
            EXPECT_EQ(server.request_count(), 0u) << c.method;
            continue;
        }
        EXPECT_EQ(body, "body of /a") << c.method;
        EXPECT_EQ(last().request_line, c.request_line) << c.method;
        // post_data is sent only with POST; the GET cases set "x=1" too but arrive with no body.
        EXPECT_EQ(last().body, last().method == "POST" ? "x=1" : "") << c.method;
    }
}

// By default Referer repeats the request's own address and a GET carries no length or type.
TEST_F(TimedRequestTest, DefaultHeaderLinesUnlessTheCallerGaveThem) {
    TimedRequest request = to("/p");
    (void)request_url_timed(request);
    RecordedRequest got = last();
    EXPECT_EQ(got.header("User-Agent"), std::string(kUserAgent));
    EXPECT_EQ(got.header("Referer"), request.address);
    EXPECT_EQ(got.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(got.header("Accept")->substr(0, 10), "image/gif,");
    EXPECT_EQ(count_headers(got, "Content-Length"), 0u);
    EXPECT_EQ(count_headers(got, "Content-Type"), 0u);

    // Caller lines replace defaults whatever their case, so "referer:" leaves one Referer header;
    // names with no default, like X-Mine, are simply added.
    request.extra_headers = "referer: http://elsewhere/\r\nACCEPT: */*\r\nX-Mine: 1\r\n";
    (void)request_url_timed(request);
    got = last();
    EXPECT_EQ(count_headers(got, "Referer"), 1u);
    EXPECT_EQ(got.header("Referer"), "http://elsewhere/");
    EXPECT_EQ(got.header("Accept"), "*/*");
    EXPECT_EQ(got.header("X-Mine"), "1");
}

// Whatever the caller wrote, a POST with data gets exactly one Content-Length giving its real size
// ("C=1&post=ABC" is 12 bytes) and one Content-Type, the caller's if given, else the form type;
// without data neither line is sent.
TEST_F(TimedRequestTest, PostCarriesExactlyOneLengthAndItsType) {
    struct Case {
        const char* what;
        std::string extra_headers;
        std::string data;
        const char* type;  // nullptr: no Content-Type line
        const char* length;
    };
    const Case cases[] = {
        {"form data", "", "C=1&post=ABC", "application/x-www-form-urlencoded", "12"},
        {"own type, any case", "content-type: text/plain\r\n", "abc", "text/plain", "3"},
        {"a wrong length of the caller's", "Content-Length: 999\r\n", "abc",
         "application/x-www-form-urlencoded", "3"},
        {"no data", "", "", nullptr, nullptr},
        {"no data, a length of the caller's", "Content-Length: 999\r\n", "", nullptr, nullptr},
        {"a last line without its line end", "X-Mine: 1", "abc",
         "application/x-www-form-urlencoded", "3"},
    };
    for (const Case& c : cases) {
        TimedRequest request = to("/post");
        request.method = "POST";
        request.post_data = c.data;
        request.extra_headers = c.extra_headers;
        EXPECT_EQ(text_of(request_url_timed(request)), "body of /post") << c.what;
        const RecordedRequest got = last();
        EXPECT_EQ(got.body, c.data) << c.what;
        EXPECT_EQ(count_headers(got, "Content-Length"), c.length ? 1u : 0u) << c.what;
        EXPECT_EQ(count_headers(got, "Content-Type"), c.type ? 1u : 0u) << c.what;
        if (c.length) {
            EXPECT_EQ(got.header("Content-Length"), c.length) << c.what;
        }
        if (c.type) {
            EXPECT_EQ(got.header("Content-Type"), c.type) << c.what;
        }
    }
}

// Cookies given with the request are sent instead of the store's, and as one header; a string of
// blanks only counts as none, so the store's cookie goes out.
TEST_F(TimedRequestTest, OwnCookiesReplaceTheStoresOnes) {
    ASSERT_TRUE(platform::net::set_cookie(server.url("/"), "stored", "1; path=/"));
    TimedRequest request = to("/c");
    request.cookies = "a=1; b=2";
    (void)request_url_timed(request);
    EXPECT_EQ(last().header("Cookie"), "a=1; b=2");
    EXPECT_EQ(count_headers(last(), "Cookie"), 1u);

    request.cookies = "   ";  // blanks only: the store works as usual
    (void)request_url_timed(request);
    EXPECT_EQ(last().header("Cookie"), "stored=1");
}

// The body comes back for a 404 as well, but a connection dropped mid-body, plain or chunked,
// gives an empty result; a 100000-byte body arrives whole.
TEST_F(TimedRequestTest, BodiesComeBackWhateverTheStatusUnlessCut) {
    server.route("/missing", Reply::not_found("no such page"));
    EXPECT_EQ(text_of(request_url_timed(to("/missing"))), "no such page");

    server.route("/cut", Reply::ok(std::string(5000, 'x')).drop_after(1000));
    EXPECT_TRUE(request_url_timed(to("/cut")).empty());
    server.route("/chunks", Reply::ok(std::string(5000, 'y')).chunked().drop_after(2000));
    EXPECT_TRUE(request_url_timed(to("/chunks")).empty());

    server.route("/big", Reply::ok(std::string(100000, 'z')));
    EXPECT_EQ(request_url_timed(to("/big")).size(), 100000u);
}

// Received cookies are joined with "; " in arrival order, whatever the case of the Set-Cookie
// name, with attributes dropped. "gone=", having an empty value, is left out of the string;
// X-Other is no cookie. The header block runs from the status line to the blank line, long headers
// intact.
TEST_F(TimedRequestTest, HeaderBlockAndReceivedCookies) {
    server.route("/set", Reply::ok("ok")
                             .header("X-Long", std::string(3000, 'h'))
                             .set_cookie("a=1; path=/")
                             .header("set-cookie", "b=2; Path=/")
                             .set_cookie("c=3")
                             .set_cookie("gone=; path=/")
                             .header("X-Other", "q=1; r"));
    std::string cookies = "unchanged";
    std::string headers = "unchanged";
    TimedRequest request = to("/set");
    EXPECT_EQ(text_of(request_url_timed(request, {&cookies, &headers})), "ok");
    EXPECT_EQ(cookies, "a=1; b=2; c=3");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_TRUE(headers.ends_with("\r\n\r\n")) << headers;
    EXPECT_NE(headers.find(std::string(3000, 'h')), std::string::npos);

    // Stored as well when asked: under the host, attributes kept.
    platform::net::cookie_store().clear();
    // With store_cookies set the received cookies go into the store even though the request sends
    // its own; the store keeps them under the host, without the port, and "gone=" is stored too.
    request.store_cookies = true;
    request.cookies = "mine=1";  // the request itself then leaves the store alone
    (void)request_url_timed(request);
    EXPECT_EQ(platform::net::get_cookie("http://127.0.0.1/"), "a=1; b=2; c=3; gone=");

    // A failed request writes empty outputs.
    cookies = headers = "unchanged";
    // Nothing listens on port 1, so the request fails and both outputs are overwritten with empty
    // text.
    request.address = "http://127.0.0.1:1/";
    EXPECT_TRUE(request_url_timed(request, {&cookies, &headers}).empty());
    EXPECT_EQ(cookies, "");
    EXPECT_EQ(headers, "");
}

// Refused before connecting: CR LF or a control byte in the address, port 70000 or 0, a port that
// is not a number, and no host at all. The server must see no request.
TEST_F(TimedRequestTest, AddressesThatWouldChangeTheRequestAreRefused) {
    const std::string port = std::to_string(server.port());
    const std::vector<std::string> addresses = {"http://127.0.0.1:" + port + "/a\r\nX-Injected: 1",
                                                "http://127.0.0.1:" + port + "/a\x01",
                                                "http://127.0.0.1:70000/",
                                                "http://127.0.0.1:0/",
                                                "http://127.0.0.1:x/",
                                                "http://"};
    for (const std::string& address : addresses) {
        TimedRequest request;
        request.address = address;
        EXPECT_TRUE(request_url_timed(request).empty()) << address;
    }
    EXPECT_EQ(server.request_count(), 0u);
}

// Each of the three planned events starts the full time-out again, and the fourth wait times out:
// four waits of kDefaultRequestTimeout. With timeout_s = 5 and no events there is one wait of five
// seconds.
TEST_F(TimedRequestTest, EveryEventReArmsTheWholeTimeOut) {
    test_support::ScriptedEventLoop loop;
    server.route("/stall", Reply::stall());
    loop.waits_time_out = true;
    loop.plan_events(3);
    TimedRequest request = to("/stall");
    EXPECT_TRUE(request_url_timed(request).empty());
    EXPECT_EQ(loop.wait_timeouts(),
              std::vector<std::chrono::milliseconds>(4, kDefaultRequestTimeout));

    test_support::ScriptedEventLoop second;
    second.waits_time_out = true;
    request.timeout_s = 5;
    EXPECT_TRUE(request_url_timed(request).empty());
    EXPECT_EQ(second.wait_timeouts(),
              std::vector<std::chrono::milliseconds>{std::chrono::seconds(5)});
    // Both abandoned workers give up their transfers and end by themselves,
    // while the server still holds its answers back.
    EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; },
                                       std::chrono::seconds(5)));
}

// The inner request runs from an event inside the outer request's wait and still completes with
// its own body before the outer one returns.
TEST_F(TimedRequestTest, ARequestMadeInsideAWaitGetsItsOwnWorker) {
    test_support::ScriptedEventLoop loop;
    std::string inner;
    loop.plan_events(1, [&] { inner = text_of(request_url_timed(to("/inner"))); });
    EXPECT_EQ(text_of(request_url_timed(to("/outer"))), "body of /outer");
    EXPECT_EQ(inner, "body of /inner");
}

// Once workers are stopped and joined, a request returns empty without reaching the server; the
// reset lets the rest of the fixture use workers again.
TEST_F(TimedRequestTest, NoWorkerNoRequest) {
    EXPECT_TRUE(platform::stop_and_join_workers(std::chrono::milliseconds(0)));
    EXPECT_TRUE(request_url_timed(to("/a")).empty());
    platform::reset_workers_for_testing();
    EXPECT_EQ(server.request_count(), 0u);
}

// --- the worker's side of the handover ----------------------------------------

HandoverHandle handover_for(std::string address, std::string method = {}) {
    // Builds a handover holding one request record, as the calling side would write it, for
    // feeding execute_wininet_request directly.
    TimedRequestRecord record;
    record.address = std::move(address);
    record.method = std::move(method);
    auto handover = std::make_shared<TimedRequestHandover>();
    handover->write_request(record);
    return handover;
}

// A null handover fails. A stream that does not start with a request record fails and is left as
// it was, same size and same first text.
TEST_F(TimedRequestTest, WorkerRecords) {
    EXPECT_FALSE(execute_wininet_request(nullptr));

    // Not a request record: untouched.
    auto foreign = std::make_shared<TimedRequestHandover>();
    foreign->write_text("OTHER");
    foreign->write_text(server.url("/a"));
    const std::size_t size = foreign->size();
    EXPECT_FALSE(execute_wininet_request(foreign));
    EXPECT_EQ(foreign->size(), size);
    foreign->rewind();
    EXPECT_EQ(foreign->read_text(), "OTHER");

    // No connection can be made: nothing stays in the stream.
    auto unreachable = handover_for("http://bad host/");
    EXPECT_FALSE(execute_wininet_request(unreachable));
    // When no connection can be made the stream is emptied.
    EXPECT_EQ(unreachable->size(), 0u);

    // An unsupported method: the provisional record with its three handles.
    auto put = handover_for(server.url("/a"), "PUT");
    // A PUT is refused after the handles are opened: the stream holds a provisional record with
    // status kResultNo, no body, nonzero handles, and no request sent.
    EXPECT_FALSE(execute_wininet_request(put));
    put->rewind();
    const auto provisional = put->read_result();
    ASSERT_TRUE(provisional.has_value());
    EXPECT_EQ(provisional->status, kResultNo);
    EXPECT_TRUE(provisional->body.empty());
    EXPECT_NE(provisional->request_handle, 0u);
    EXPECT_NE(provisional->connection_handle, 0u);
    EXPECT_NE(provisional->internet_handle, 0u);
    EXPECT_NE(provisional->request_handle, provisional->connection_handle);
    EXPECT_EQ(server.request_count(), 0u);

    // A request that went through: the final record.
    auto get = handover_for(server.url("/a"));
    // A request that went through leaves a final record with kResultOk, the body and the raw
    // headers.
    EXPECT_TRUE(execute_wininet_request(get));
    get->rewind();
    const auto final_record = get->read_result();
    ASSERT_TRUE(final_record.has_value());
    EXPECT_EQ(final_record->status, kResultOk);
    EXPECT_EQ(text_of(final_record->body), "body of /a");
    EXPECT_TRUE(final_record->raw_headers.starts_with("HTTP/1.1 200"));
    // The later request's internet handle is larger than the PUT's, so handles are not reused
    // between these two requests.
    EXPECT_GT(final_record->internet_handle, provisional->internet_handle);
}

// Values read back in the order and kind they were written; reading past the end, or reading a
// value as another kind, gives nullopt, and erase() empties the stream.
TEST(TimedRequestHandoverStream, ValuesReadBackInOrderAndKind) {
    TimedRequestHandover stream;
    stream.write_text("abc");
    stream.write_bool(true);
    stream.write_bytes(platform::Bytes{0, 1, 2});
    stream.write_handle(0x1122334455667788u);
    stream.rewind();
    EXPECT_EQ(stream.read_text(), "abc");
    EXPECT_EQ(stream.read_bool(), true);
    EXPECT_EQ(stream.read_bytes(), (platform::Bytes{0, 1, 2}));
    EXPECT_EQ(stream.read_handle(), 0x1122334455667788u);
    EXPECT_EQ(stream.read_text(), std::nullopt);  // the end
    stream.rewind();
    EXPECT_EQ(stream.read_bool(), std::nullopt);  // a text is no truth value
    stream.erase();
    EXPECT_EQ(stream.size(), 0u);
}

TEST(TimedRequestAddress, HostPathAndPort) {
    struct Case {
        const char* address;
        const char* host;
        const char* host_with_port;
        const char* path;
        int port;
    };
    const Case cases[] = {
        {"http://WWW.Example.COM:8080/A/b?q=1", "www.example.com", "www.example.com:8080",
         "/A/b?q=1", 8080},
        {"http://host", "host", "host", "/", 80},
        {"host/x", "host", "host", "/x", 80},
        {"ftp://x/y", "ftp", "ftp:", "//x/y", 0},
        {"https://x/y", "https", "https:", "//x/y", 0},
        {"http://h/x", "h", "h", "/x", 80},  // "h" is not looked for in the scheme
        {"http://t:abc/", "t", "t:abc", "/", 0},
        {"http://t:99999999999/", "t", "t:99999999999", "/", 2147483647},
        {"HTTP://x/y", "http", "http:", "//x/y", 0},  // the scheme is matched exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_timed_request_host(c.address), c.host) << c.address;
        EXPECT_EQ(parse_timed_request_host(c.address, true), c.host_with_port) << c.address;
        EXPECT_EQ(parse_timed_request_path(c.address), c.path) << c.address;
        EXPECT_EQ(parse_timed_request_port(c.address), c.port) << c.address;
    }
}

// An empty opening starts at the beginning and an empty closing runs to the end; a missing marker
// gives empty text, e.g. "a=1" with "=" and ";" gives ""; the first match is used, so "x;y=z;"
// gives "z".
TEST(TimedRequestText, GetTextBetween) {
    struct Case {
        const char* text;
        const char* opening;
        const char* closing;
        const char* result;
    };
    const Case cases[] = {
        {"a=1; path=/", "=", ";", "1"}, {"a=1", "=", ";", ""},     {"a=1; b", "", ";", "a=1"},
        {"a=1; b", "; ", "", "b"},      {"abc", "", "", "abc"},    {"abc", "x", "", ""},
        {"abc", "", "x", ""},           {"x;y=z;", "=", ";", "z"}, {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_text_between(c.text, c.opening, c.closing), c.result)
            << c.text << " " << c.opening << " " << c.closing;
}

}  // namespace
}  // namespace offline

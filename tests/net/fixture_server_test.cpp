/*
 * These tests check the scripted HTTP server the network tests rely on: whether it honours Range
 * headers, how routes and the fallback are picked, how HEAD is answered, and what each logged
 * request records. get() opens a fresh Session, Connection and Request for every call, reads the
 * body in 256-byte blocks until a failure or a zero-length read, and then records the status and
 * the raw response header block.
 */
#include "tests/support/fixture_server.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/net/connection.h"
#include "platform/net/request.h"
#include "platform/net/session.h"

namespace test_support {
namespace {

namespace net = platform::net;

struct Answer {
    int status = 0;
    std::string body;
    std::string raw;
};

Answer get(const FixtureServer& server, std::string_view verb, std::string_view target,
           std::string_view headers = {}) {
    Answer out;
    auto session = net::Session::open("fixture-test");
    auto connection = net::Connection::connect(*session, "127.0.0.1", server.port());
    auto request = net::Request::open(*connection, verb, target);
    EXPECT_TRUE(request->send(headers).ok()) << target;
    std::array<std::uint8_t, 256> block{};
    for (;;) {
        auto n = request->read(block);
        if (!n.ok() || *n == 0)
            break;
        out.body.append(reinterpret_cast<const char*>(block.data()), *n);
    }
    out.status = request->status_code();
    // Raw headers are asked for with a 64 KiB buffer, and an empty string stands in when that
    // query fails.
    out.raw = request->query_raw_headers(1 << 16).value_or("");
    return out;
}

TEST(FixtureServer, HonoursOrIgnoresRangeAsScripted) {
    FixtureServer server;
    // Only a route marked with ranges() answers Range headers; the plain route sends the full 200
    // reply.
    server.route("/file.zip", Reply::ok("0123456789abcdef", "application/zip").ranges());
    server.route("/plain.zip", Reply::ok("0123456789abcdef", "application/zip"));
    const struct {
        const char* target;
        const char* range;
        int status;
        const char* body;
        const char* content_range;  // empty: none
    } cases[] = {
        {"/file.zip", "bytes=0-3", 206, "0123", "bytes 0-3/16"},
        {"/file.zip", "bytes=10-", 206, "abcdef", "bytes 10-15/16"},
        {"/file.zip", "bytes=12-99", 206, "cdef", "bytes 12-15/16"},
        {"/file.zip", "bytes=-4", 206, "cdef", "bytes 12-15/16"},
        {"/file.zip", "bytes=16-", 416, "", "bytes */16"},
        {"/file.zip", "bytes=5-2", 200, "0123456789abcdef", ""},  // malformed: ignored
        {"/plain.zip", "bytes=0-3", 200, "0123456789abcdef", ""},
    };
    for (const auto& c : cases) {
        const Answer a = get(server, "GET", c.target, std::string("Range: ") + c.range + "\r\n");
        EXPECT_EQ(a.status, c.status) << c.target << " " << c.range;
        EXPECT_EQ(a.body, c.body) << c.target << " " << c.range;
        const std::string expected_header =
            *c.content_range ? std::string("Content-Range: ") + c.content_range + "\r\n" : "";
        if (expected_header.empty()) {
            EXPECT_EQ(a.raw.find("Content-Range"), std::string::npos) << c.range;
        } else {
            EXPECT_NE(a.raw.find(expected_header), std::string::npos) << a.raw;
        }
    }
}

TEST(FixtureServer, LogsWireBytesAndServesHeadAndTheCatchAll) {
    FixtureServer server;
    // The fallback receives the path without its query. Exact routes match the whole target, query
    // included, so "/exact?v=3" falls through to the fallback.
    server.set_fallback([](const RecordedRequest& r) { return Reply::ok("generated " + r.path); });
    server.route("/exact?v=2", Reply::ok("exact"));

    EXPECT_EQ(get(server, "GET", "/any/page.html?x=1").body, "generated /any/page.html");
    EXPECT_EQ(get(server, "GET", "/exact?v=2").body, "exact");
    EXPECT_EQ(get(server, "GET", "/exact?v=3").body, "generated /exact");
    const Answer head = get(server, "HEAD", "/any");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/any/page.html?x=1");
    EXPECT_EQ(log[0].path, "/any/page.html");
    EXPECT_EQ(log[0].query, "x=1");
    // The raw bytes hold only the request line, Host, a User-Agent taken from the session name and
    // the blank line, so the transport adds nothing else.
    EXPECT_EQ(log[0].raw, log[0].request_line + "\r\nHost: " + server.authority() +
                              "\r\nUser-Agent: fixture-test\r\n\r\n");
    EXPECT_EQ(log[3].request_line, "HEAD /any HTTP/1.1");
}

}  // namespace
}  // namespace test_support

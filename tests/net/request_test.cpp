/*
 * These tests drive the Request transport end to end against a FixtureServer and compare what
 * reaches the wire with what the caller gets back. run() opens a Session, a Connection and a
 * Request, applies an optional body cap and cancel check, sends, reads to the end and then queries
 * status, completion, raw headers and the final address, saving each outcome in an Exchange.
 * Failures are recorded rather than stopping the run. The NetRequest fixture clears the process
 * cookie store around each test, because requests both send and store cookies. Sandbox tests write
 * settings that set the speed, time and header-size limits.
 */
#include "platform/net/request.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "platform/net/cookie_store.h"
#include "platform/net/session.h"
#include "platform/threads.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace platform::net {
namespace {

using test_support::FixtureServer;
using test_support::Reply;

constexpr std::string_view kAgent = "TestAgent/1.0";

// Each field keeps one step's outcome so that a test can assert on the send, the read and the
// queries separately.
struct Exchange {
    Status send;
    std::string body;
    Status read;  // the failure that ended the reading, ok at a clean end
    int status = 0;
    bool complete = false;
    Result<std::string> raw = Status(Errc::not_found, "");
    std::string final_address;
};

// Leaving port at 0 means the caller must fill it in; NetRequest::call sets it to the fixture
// server's port.
struct Call {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string verb = "GET";
    std::string target = "/";
    std::string headers;
    std::string body;
    RequestFlags flags;
    std::string proxy_list;
    std::string user;
    std::string password;
    std::size_t body_cap = 0;  // 0: the default
    CancelCheck cancel;
};

// A zero-length read counts as a clean end and leaves read at its default. The tests expect that
// default to be ok when the body finished normally.
Exchange run(const Call& call) {
    Exchange out;
    auto session = Session::open(kAgent, call.proxy_list);
    EXPECT_TRUE(session.ok()) << session.status().message();
    auto connection = Connection::connect(*session, call.host, call.port, call.user, call.password);
    EXPECT_TRUE(connection.ok()) << connection.status().message();
    auto request = Request::open(*connection, call.verb, call.target, "HTTP/1.1", call.flags);
    EXPECT_TRUE(request.ok()) << request.status().message();
    // A cap of 0 leaves the request's default body cap in place.
    if (call.body_cap != 0)
        request->set_body_cap(call.body_cap);
    request->set_cancel_check(call.cancel);
    out.send = request->send(call.headers, call.body);
    std::array<std::uint8_t, 512> block{};
    for (;;) {
        auto n = request->read(block);
        if (!n.ok()) {
            out.read = n.status();
            break;
        }
        if (*n == 0)
            break;
        out.body.append(reinterpret_cast<const char*>(block.data()), *n);
    }
    out.status = request->status_code();
    out.complete = request->body_complete();
    out.raw = request->query_raw_headers(1 << 20);
    out.final_address = request->final_address();
    return out;
}

class NetRequest : public ::testing::Test {
  protected:
    void SetUp() override { cookie_store().clear(); }
    void TearDown() override { cookie_store().clear(); }

    Call call(std::string target) const {
        Call c;
        c.port = server_.port();
        c.target = std::move(target);
        return c;
    }

    FixtureServer server_;
};

TEST_F(NetRequest, GetSendsTheCallerLinesInOrderAndNothingOfTheTransportsOwn) {
    server_.route("/a.html", Reply::ok("hello"));
    Call c = call("/a.html?q=1");
    // The caller's trailing blank line is not sent as an extra header, and the inner spacing of "
    // spaced " reaches the server unchanged.
    c.headers = "X-One: 1\r\nx-two:  spaced \r\n\r\n";
    const Exchange e = run(c);

    ASSERT_TRUE(e.send.ok()) << e.send.message();
    EXPECT_TRUE(e.read.ok());
    EXPECT_EQ(e.body, "hello");
    EXPECT_EQ(e.status, 200);
    EXPECT_TRUE(e.complete);
    ASSERT_EQ(server_.request_count(), 1u);
    const auto r = server_.requests()[0];
    EXPECT_EQ(r.request_line, "GET /a.html?q=1 HTTP/1.1");
    // The order is Host, then User-Agent, then the caller's lines, with no Accept or Connection
    // lines added by the transport.
    EXPECT_EQ(r.header_lines,
              (std::vector<std::string>{"Host: " + server_.authority(), "User-Agent: TestAgent/1.0",
                                        "X-One: 1", "x-two:  spaced "}));
    ASSERT_TRUE(e.raw.ok());
    EXPECT_TRUE(e.raw->starts_with("HTTP/1.1 200 OK\r\n")) << *e.raw;
    EXPECT_TRUE(e.raw->ends_with("Content-Length: 5\r\n\r\n")) << *e.raw;
}

TEST_F(NetRequest, PostBodiesCarryOnlyTheLengthTheTransportMustAdd) {
    server_.route("/post", Reply::ok("done"));
    // With no caller lines, the body "a=1" gets only "Content-Length: 3", with no Content-Type. An
    // empty body gets no length line. A caller's own Content-Length is not sent twice.
    const struct {
        std::string headers;
        std::string body;
        std::vector<std::string> lines_after_agent;
    } cases[] = {
        {"", "a=1", {"Content-Length: 3"}},
        {"", "", {}},
        {"Content-Type: text/plain\r\nContent-Length: 2\r\n",
         "xy",
         {"Content-Type: text/plain", "Content-Length: 2"}},
    };
    for (const auto& k : cases) {
        server_.clear_requests();
        Call c = call("/post");
        c.verb = "POST";
        c.headers = k.headers;
        c.body = k.body;
        const Exchange e = run(c);
        ASSERT_TRUE(e.send.ok()) << e.send.message();
        EXPECT_EQ(e.body, "done");
        ASSERT_EQ(server_.request_count(), 1u);
        const auto r = server_.requests()[0];
        EXPECT_EQ(r.request_line, "POST /post HTTP/1.1");
        std::vector<std::string> expected{"Host: " + server_.authority(),
                                          "User-Agent: TestAgent/1.0"};
        expected.insert(expected.end(), k.lines_after_agent.begin(), k.lines_after_agent.end());
        EXPECT_EQ(r.header_lines, expected) << "body " << k.body;
        EXPECT_EQ(r.body, k.body);
    }
}

TEST_F(NetRequest, ControlBytesInTargetOrHeadersFailAtSendBeforeAnythingGoesOut) {
    server_.route("/ok", Reply::ok("x"));
    // Each case holds a byte or form that must not go on the wire: a control byte, DEL, CR LF in
    // the target, a bare LF, a tab in a value, a line with no colon, or a name containing a space.
    const struct {
        std::string target;
        std::string headers;
    } cases[] = {
        {std::string("/a\x01.html"), ""}, {"/a\x7F.html", ""},           {"/a\r\n.html", ""},
        {"/ok", "X-A: 1\x7F\r\n"},        {"/ok", "X-A: 1\nX-B: 2\r\n"}, {"/ok", "X-A: a\tb\r\n"},
        {"/ok", "no colon here\r\n"},     {"/ok", "Bad Name: 1\r\n"},
    };
    for (const auto& k : cases) {
        Call c = call(k.target);
        c.headers = k.headers;
        const Exchange e = run(c);
        EXPECT_EQ(e.send.code(), Errc::refused) << k.target << " | " << k.headers;
        EXPECT_FALSE(e.read.ok());
        EXPECT_EQ(e.status, 0);
    }
    // Zero logged requests shows that the check runs before any connection is used.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(NetRequest, TargetsGoOutWithSpacesEscapedFragmentDroppedHighBytesKept) {
    server_.set_fallback([](const auto&) { return Reply::ok("any"); });
    // A space becomes %20, the fragment is dropped, bytes at or above 0x80 are sent as they are,
    // and an empty target becomes "/".
    const struct {
        std::string target;
        std::string request_line;
    } cases[] = {
        {"/my pic.jpg", "GET /my%20pic.jpg HTTP/1.1"},
        {"/page.html#top", "GET /page.html HTTP/1.1"},
        {"/\xCD\xBC.jpg?a=\xB0\xA1", "GET /\xCD\xBC.jpg?a=\xB0\xA1 HTTP/1.1"},
        {"", "GET / HTTP/1.1"},
    };
    for (const auto& k : cases) {
        server_.clear_requests();
        const Exchange e = run(call(k.target));
        ASSERT_TRUE(e.send.ok()) << k.target << ": " << e.send.message();
        ASSERT_EQ(server_.request_count(), 1u);
        EXPECT_EQ(server_.requests()[0].request_line, k.request_line);
    }
}

TEST_F(NetRequest, RedirectsAreFollowedWithCookiesOfEveryHop) {
    // "dir/next" resolves against "/start" to "/dir/next". The Set-Cookie of each hop is stored
    // before the next request, so every hop carries the cookies gathered so far.
    server_.route("/start", Reply::redirect("dir/next", 301).set_cookie("hop1=a; path=/"));
    server_.route("/dir/next", Reply::redirect("/final?x=1", 302).set_cookie("hop2=b; path=/"));
    server_.route("/final", Reply::ok("landed").set_cookie("last=c; path=/"));
    const Exchange e = run(call("/start"));

    ASSERT_TRUE(e.send.ok()) << e.send.message();
    EXPECT_EQ(e.body, "landed");
    EXPECT_EQ(e.status, 200);
    ASSERT_TRUE(e.raw.ok());
    EXPECT_TRUE(e.raw->starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(e.raw->find("Set-Cookie: last=c"), std::string::npos);
    // The raw headers are those of the final response only; no header of an earlier hop survives.
    EXPECT_EQ(e.raw->find("hop2"), std::string::npos);

    const auto log = server_.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].request_line, "GET /dir/next HTTP/1.1");
    EXPECT_EQ(log[1].header("Cookie"), "hop1=a");
    EXPECT_EQ(log[2].request_line, "GET /final?x=1 HTTP/1.1");
    EXPECT_EQ(log[2].header("Cookie"), "hop1=a; hop2=b");
    // All three cookies share path "/", so they come back in the order they were stored.
    EXPECT_EQ(get_cookie("http://127.0.0.1/"), "hop1=a; hop2=b; last=c");
    // The redirect bodies were read off, so one connection served all three.
    EXPECT_EQ(log[2].connection, log[0].connection);
}

// A 302 after a POST becomes a GET that drops the body and its Content-Type. A 307 repeats the
// POST with both the body and the Content-Type.
TEST_F(NetRequest, RedirectsChangeMethodOnlyWhereBrowsersDo) {
    server_.route("/p302", Reply::redirect("/landing", 302));
    server_.route("/p307", Reply::redirect("/landing", 307));
    server_.route("/landing", Reply::ok("ok"));
    const struct {
        const char* target;
        const char* second_line;
        const char* second_body;
    } cases[] = {
        {"/p302", "GET /landing HTTP/1.1", ""},
        {"/p307", "POST /landing HTTP/1.1", "a=1"},
    };
    for (const auto& k : cases) {
        server_.clear_requests();
        Call c = call(k.target);
        c.verb = "POST";
        c.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
        c.body = "a=1";
        const Exchange e = run(c);
        ASSERT_TRUE(e.send.ok()) << e.send.message();
        const auto log = server_.requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].request_line, k.second_line);
        EXPECT_EQ(log[1].body, k.second_body);
        EXPECT_EQ(log[1].header("Content-Type").has_value(), *k.second_body != '\0') << k.target;
    }
}

TEST_F(NetRequest, RedirectLimitAndOtherSchemesFailTheSend) {
    // "/loop" redirects to itself, so 1 + kMaxRedirects requests go out before the send fails with
    // a network error and no status.
    server_.route("/loop", Reply::redirect("/loop"));
    // A redirect to https ends the send as unsupported rather than being followed.
    server_.route("/tls", Reply::redirect("https://127.0.0.1/"));
    const Exchange loop = run(call("/loop"));
    EXPECT_EQ(loop.send.code(), Errc::network);
    EXPECT_EQ(server_.request_count(), 1u + Request::kMaxRedirects);
    EXPECT_EQ(loop.status, 0);

    const Exchange tls = run(call("/tls"));
    EXPECT_EQ(tls.send.code(), Errc::unsupported);
}

TEST_F(NetRequest, StoredCookiesAreSentUnlessTheRequestAsksForNone) {
    ASSERT_TRUE(set_cookie("http://127.0.0.1/", "sid", "abc; path=/"));
    server_.route("/c", Reply::ok("x").set_cookie("fresh=1; path=/"));

    Call plain = call("/c");
    ASSERT_TRUE(run(plain).send.ok());
    Call none = call("/c");
    // no_cookies stops both sending stored cookies and storing received ones: after the clear,
    // this run leaves the store empty.
    none.flags.no_cookies = true;
    ASSERT_TRUE(run(none).send.ok());
    // A Cookie line of the caller's own replaces the store's.
    Call own = call("/c");
    own.headers = "Cookie: mine=1\r\n";
    ASSERT_TRUE(run(own).send.ok());

    const auto log = server_.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].header("Cookie"), "sid=abc");
    EXPECT_EQ(log[1].header("Cookie"), std::nullopt);
    EXPECT_EQ(log[2].header_lines.back(), "Cookie: mine=1");
    // Only the caller's Cookie line goes out; the line the store would have sent is left out
    // entirely.
    EXPECT_EQ(log[2].header_names(), (std::vector<std::string>{"Host", "User-Agent", "Cookie"}));
    EXPECT_EQ(get_cookie("http://127.0.0.1/"), "sid=abc; fresh=1");

    cookie_store().clear();
    ASSERT_TRUE(run(none).send.ok());
    EXPECT_EQ(get_cookie("http://127.0.0.1/"), "");
}

TEST_F(NetRequest, RawHeadersMustFitTheCallersBufferWithATerminator) {
    // The heads are padded to 1023 and 1024 bytes. A 1024-byte buffer fits 1023 bytes plus a
    // terminator, but a 1024-byte head needs 1025, so the query fails with too_large.
    for (std::size_t size : {1023u, 1024u}) {
        server_.route("/h" + std::to_string(size), Reply::ok("b").pad_head_to(size));
    }
    for (std::size_t size : {1023u, 1024u}) {
        auto session = Session::open(kAgent);
        auto connection = Connection::connect(*session, "127.0.0.1", server_.port());
        auto request = Request::open(*connection, "GET", "/h" + std::to_string(size));
        ASSERT_TRUE(request->send().ok());
        const auto fits = request->query_raw_headers(1024);
        EXPECT_EQ(fits.ok(), size == 1023u) << size;
        if (!fits.ok()) {
            EXPECT_EQ(fits.status().code(), Errc::too_large);
        }
        const auto larger = request->query_raw_headers(1025);
        ASSERT_TRUE(larger.ok());
        EXPECT_EQ(larger->size(), size);
    }
}

TEST_F(NetRequest, QueriesBeforeAResponseFail) {
    auto session = Session::open(kAgent);
    auto connection = Connection::connect(*session, "127.0.0.1", server_.port());
    auto request = Request::open(*connection, "GET", "/");
    // Before the send, every query reports that there is no response yet. A second send fails with
    // invalid_argument.
    EXPECT_EQ(request->query_raw_headers(1024).status().code(), Errc::not_found);
    std::array<std::uint8_t, 8> block{};
    EXPECT_FALSE(request->read(block).ok());
    EXPECT_EQ(request->status_code(), 0);
    EXPECT_FALSE(request->body_complete());
    ASSERT_TRUE(request->send().ok());
    EXPECT_EQ(request->send().code(), Errc::invalid_argument);  // sent once only
}

TEST_F(NetRequest, BodyEndingsTellWhetherTheWholeBodyArrived) {
    const std::string body(5000, 'z');
    server_.route("/full", Reply::ok(body));
    // The chunked reply goes out 1200 bytes per millisecond.
    server_.route("/chunked", Reply::ok(body).chunked().drip(1200, std::chrono::milliseconds(1)));
    server_.route("/close", Reply::ok(body).until_close());
    server_.route("/dropped", Reply::ok(body).drop_after(1000));
    server_.route("/dropped-chunked", Reply::ok(body).chunked().drop_after(1000));
    server_.route("/missing", Reply::not_found("no such page"));
    server_.route("/empty", Reply::with_status(204));
    // In the expected rows, a cap equal to the body size still completes. A cap of 1000 gives 1000
    // bytes and then too_large. A body that ends at close counts as complete. A drop after 1000
    // bytes is a network error. "no such page" is 12 bytes, and the 204 reply is complete with no
    // body.
    const struct {
        const char* target;
        std::size_t cap;
        std::size_t body_size;
        bool complete;
        Errc read_error;
        int status;
    } cases[] = {
        {"/full", 0, 5000, true, Errc::ok, 200},
        {"/full", 5000, 5000, true, Errc::ok, 200},
        {"/full", 1000, 1000, false, Errc::too_large, 200},
        {"/chunked", 0, 5000, true, Errc::ok, 200},
        {"/close", 0, 5000, true, Errc::ok, 200},
        {"/dropped", 0, 1000, false, Errc::network, 200},
        {"/dropped-chunked", 0, 1000, false, Errc::network, 200},
        {"/missing", 0, 12, true, Errc::ok, 404},
        {"/empty", 0, 0, true, Errc::ok, 204},
    };
    for (const auto& k : cases) {
        Call c = call(k.target);
        c.body_cap = k.cap;
        const Exchange e = run(c);
        ASSERT_TRUE(e.send.ok()) << k.target << ": " << e.send.message();
        EXPECT_EQ(e.body.size(), k.body_size) << k.target << " cap " << k.cap;
        EXPECT_EQ(e.complete, k.complete) << k.target << " cap " << k.cap;
        EXPECT_EQ(e.read.code(), k.read_error) << k.target << " cap " << k.cap;
        EXPECT_EQ(e.status, k.status) << k.target;
    }
}

TEST_F(NetRequest, ReadsHandOverBytesAsTheyArrive) {
    // The server sends 300 of the 1000 bytes and waits, and the reads must return those 300 bytes
    // without waiting for the rest.
    server_.route("/slow", Reply::ok(std::string(1000, 'a')).stall_after(300));
    auto session = Session::open(kAgent);
    auto connection = Connection::connect(*session, "127.0.0.1", server_.port());
    auto request = Request::open(*connection, "GET", "/slow");
    ASSERT_TRUE(request->send().ok());
    std::array<std::uint8_t, 512> block{};
    std::size_t got = 0;
    while (got < 300) {
        auto n = request->read(block);
        ASSERT_TRUE(n.ok());
        ASSERT_GT(*n, 0u);
        got += *n;
    }
    EXPECT_EQ(got, 300u);
    EXPECT_FALSE(request->body_complete());
    server_.release_stalls();  // the server closes the connection now
    // Only 300 of the declared 1000 bytes arrived, so the server's close counts as a network
    // failure rather than a clean end.
    auto n = request->read(block);
    EXPECT_FALSE(n.ok());
    EXPECT_EQ(n.status().code(), Errc::network);
}

// Every run opens its own Session and Connection, yet the server accepts only one connection for
// the five requests.
TEST_F(NetRequest, OneThreadReusesItsConnection) {
    server_.set_fallback([](const auto& r) { return Reply::ok("page " + r.path); });
    for (int i = 0; i < 5; ++i) {
        const Exchange e = run(call("/p" + std::to_string(i)));
        ASSERT_TRUE(e.send.ok());
        EXPECT_EQ(e.body, "page /p" + std::to_string(i));
    }
    EXPECT_EQ(server_.connections_accepted(), 1);
    EXPECT_EQ(server_.request_count(), 5u);
}

TEST_F(NetRequest, ProxyReceivesTheAbsoluteTarget) {
    server_.set_fallback([](const auto&) { return Reply::ok("via proxy"); });
    Call c = call("/x.html");
    c.host = "far.invalid";
    c.port = 8080;
    // The spaces around the proxy address are accepted. The server acts as the proxy, so
    // far.invalid is never resolved.
    c.proxy_list = "http= " + server_.authority() + " ";
    const Exchange e = run(c);
    ASSERT_TRUE(e.send.ok()) << e.send.message();
    EXPECT_EQ(e.body, "via proxy");
    ASSERT_EQ(server_.request_count(), 1u);
    const auto r = server_.requests()[0];
    EXPECT_EQ(r.request_line, "GET http://far.invalid:8080/x.html HTTP/1.1");
    EXPECT_EQ(r.header("Host"), "far.invalid:8080");
}

TEST(NetSession, InvalidProxyOrHostFailsWhereThePlatformWould) {
    // The proxy strings here lack a port, a host or an "http=" scheme, or use socks, contain a
    // space, carry a path or have an out-of-range port. An agent containing CR LF is also refused.
    for (const char* proxy : {"http=", "http=host", "socks=1.2.3.4:1", "http=a b:1", "http=h:99999",
                              "http=h:1/x", "1.2.3.4:80"}) {
        EXPECT_EQ(Session::open(kAgent, proxy).status().code(), Errc::invalid_argument) << proxy;
    }
    EXPECT_TRUE(Session::open(kAgent, "http=proxy.local:3128").ok());
    EXPECT_FALSE(Session::open("agent\r\nX: 1").ok());

    auto session = Session::open(kAgent);
    ASSERT_TRUE(session.ok());
    const struct {
        const char* host;
        int port;
        const char* user;
    } bad[] = {{"", 80, ""},     {"a b", 80, ""}, {"h/x", 80, ""},
               {"h", 65536, ""}, {"h", -1, ""},   {"h", 80, "u:v"}};
    for (const auto& k : bad) {
        EXPECT_FALSE(Connection::connect(*session, k.host, k.port, k.user).ok()) << k.host;
    }
    auto connection = Connection::connect(*session, "h", 80);
    ASSERT_TRUE(connection.ok());
    EXPECT_FALSE(Request::open(*connection, "G ET", "/").ok());
    EXPECT_FALSE(Request::open(*connection, "GET", "/", "HTTP/2").ok());
    // Once the session is closed, it refuses any new connection.
    session->close();
    EXPECT_FALSE(Connection::connect(*session, "h", 80).ok());
}

TEST_F(NetRequest, BasicAuthenticationGoesToTheConnectionsHost) {
    server_.route("/secret", Reply::ok("s"));
    Call c = call("/secret");
    c.user = "u";
    c.password = "p";
    ASSERT_TRUE(run(c).send.ok());
    ASSERT_EQ(server_.request_count(), 1u);
    // The user and password given to Connection::connect end up in a Basic Authorization line on
    // that host's requests.
    EXPECT_EQ(server_.requests()[0].header("Authorization"), "Basic dTpw");
}

TEST(NetFailures, RefusedConnectionFailsTheSend) {
    // The server is destroyed when its scope ends, so nothing listens on the port and the send
    // fails with a network error.
    int port = 0;
    {
        FixtureServer gone;
        port = gone.port();
    }
    Call c;
    c.port = port;
    const Exchange e = run(c);
    EXPECT_EQ(e.send.code(), Errc::network);
    EXPECT_FALSE(e.read.ok());
    EXPECT_EQ(e.status, 0);
}

TEST(NetFailures, StallsRunIntoTheLowSpeedLimit) {
    test_support::Sandbox sandbox;
    // Any stall is far below this rate, so the limit strikes after one second.
    sandbox.write_settings({"low_speed_time_s=1", "low_speed_bytes=1000000"});
    FixtureServer server;
    server.route("/never", Reply::stall());
    server.route("/half", Reply::ok(std::string(4000, 'h')).stall_after(2000));

    Call never;
    never.port = server.port();
    never.target = "/never";
    // A reply that never starts times out during the send. A reply that stalls halfway lets the
    // send succeed, and the read fails after the first 2000 bytes.
    EXPECT_EQ(run(never).send.code(), Errc::timeout);

    Call half = never;
    half.target = "/half";
    const Exchange e = run(half);
    ASSERT_TRUE(e.send.ok());
    EXPECT_EQ(e.body.size(), 2000u);
    EXPECT_EQ(e.read.code(), Errc::timeout);
    EXPECT_FALSE(e.complete);
}

TEST(NetFailures, HeaderBlocksPastTheirCapFailTheSend) {
    test_support::Sandbox sandbox;
    // The cap includes its bound: a 2048-byte head is read, and a 2049-byte head fails the send as
    // too_large.
    sandbox.write_settings({"header_size_cap=2048"});
    FixtureServer server;
    server.route("/fits", Reply::ok("f").pad_head_to(2048));
    server.route("/huge", Reply::ok("h").pad_head_to(2049));
    Call c;
    c.port = server.port();
    c.target = "/fits";
    EXPECT_EQ(run(c).body, "f");
    c.target = "/huge";
    EXPECT_EQ(run(c).send.code(), Errc::too_large);
}

TEST(NetFailures, ShutdownRequestEndsATransfer) {
    // Only the shutdown ends the stall within ten minutes.
    test_support::Sandbox sandbox;
    sandbox.write_settings({"low_speed_time_s=600", "transfer_time_limit_s=0"});
    FixtureServer server;
    server.route("/never", Reply::stall());
    // The stopper waits until the server has seen the request, so the shutdown arrives while the
    // send is blocked waiting for headers.
    std::thread stopper([&] {
        ASSERT_TRUE(test_support::wait_for([&] { return server.request_count() == 1; }));
        (void)platform::stop_and_join_workers(std::chrono::milliseconds(0));
    });
    Call c;
    c.port = server.port();
    c.target = "/never";
    const auto start = std::chrono::steady_clock::now();
    const Exchange e = run(c);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    // The worker reset follows the join, so later tests do not see a shutdown already requested;
    // the check below confirms it.
    platform::reset_workers_for_testing();

    EXPECT_EQ(e.send.code(), Errc::network);
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_FALSE(platform::shutdown_requested());
}

}  // namespace
}  // namespace platform::net

namespace platform::net {
namespace {

// A body that drips one byte every half second: above any low-speed limit,
// so only a cancellation or the whole-request limit ends it.
Reply drip_forever() {
    // 1000 bytes at one byte per 500 ms take 500 seconds.
    return Reply::ok(std::string(1000, 'd')).drip(1, std::chrono::milliseconds(500));
}

TEST(NetCancellation, CancelCheckEndsAWaitingSendOrReadQuickly) {
    FixtureServer server;
    server.route("/stall", Reply::stall());
    server.route("/drip", drip_forever());

    // While the send waits for the header block.
    std::atomic<bool> cancel{false};
    // The flag is raised only after the server has logged the request, so cancelling catches the
    // send while it waits for the header block.
    std::thread canceller([&] {
        EXPECT_TRUE(test_support::wait_for([&] { return server.request_count() == 1; }));
        cancel = true;
    });
    Call stalled;
    stalled.port = server.port();
    stalled.target = "/stall";
    stalled.cancel = [&] { return cancel.load(); };
    const Exchange e = run(stalled);
    canceller.join();
    EXPECT_EQ(e.send.code(), Errc::cancelled);
    EXPECT_EQ(e.status, 0);

    // While a read waits for body bytes: the bytes that came stay readable.
    auto session = Session::open(kAgent);
    auto connection = Connection::connect(*session, "127.0.0.1", server.port());
    auto request = Request::open(*connection, "GET", "/drip");
    ASSERT_TRUE(request->send().ok());
    std::array<std::uint8_t, 16> block{};
    // The first read returns the first dripped byte. A byte that already arrived may still come
    // out with ok before the cancellation is reported.
    ASSERT_EQ(request->read(block).value_or(0), 1u);
    request->set_cancel_check([] { return true; });
    const auto start = std::chrono::steady_clock::now();
    auto read = request->read(block);
    while (read.ok() && *read > 0)
        read = request->read(block);
    EXPECT_EQ(read.status().code(), Errc::cancelled);
    // The rest of the body would drip for over eight minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(request->body_complete());
}

TEST(NetCancellation, WholeRequestTimeLimit) {
    test_support::Sandbox sandbox;
    // The one-second limit counts from the start of the request, so in the "/hop" case the
    // redirect hop uses up part of it too.
    sandbox.write_settings({"transfer_time_limit_s=1"});
    FixtureServer server;
    server.route("/drip", drip_forever());
    server.route("/hop", Reply::redirect("/drip"));
    for (const char* target : {"/drip", "/hop"}) {
        Call call;
        call.port = server.port();
        call.target = target;
        const auto start = std::chrono::steady_clock::now();
        const Exchange e = run(call);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(e.send.ok()) << target;
        EXPECT_EQ(e.read.code(), Errc::timeout) << target;
        EXPECT_FALSE(e.complete) << target;
        EXPECT_GE(took, std::chrono::milliseconds(900)) << target;
        EXPECT_LT(took, std::chrono::seconds(60)) << target;  // the drip takes 500 s
    }
}

TEST(NetCancellation, FinalAddressFollowsRedirects) {
    FixtureServer server;
    // The redirect goes to an absolute address under the name localhost, and final_address reports
    // that address in full.
    server.route("/a", Reply::redirect("http://localhost:" + std::to_string(server.port()) + "/b"));
    server.route("/b", Reply::ok("b"));
    Call call;
    call.port = server.port();
    call.target = "/a";
    const Exchange e = run(call);
    EXPECT_EQ(e.body, "b");
    EXPECT_EQ(e.final_address, "http://localhost:" + std::to_string(server.port()) + "/b");
}

}  // namespace
}  // namespace platform::net

/*
 * Exercises AsyncRequest against a loopback fixture server through the open, set_request_header,
 * send, wait_for_response sequence that get wraps, then reads status, headers, body and failure
 * details. The tests show that one object serves successive requests over one kept-alive
 * connection. A body cap discards the body but keeps the head, and a failed exchange completes
 * with status 0 and a reason. Bad methods, schemes and header text are refused before sending, and
 * abort from another thread ends a wait.
 */
#include "platform/net/async_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace platform::net {
namespace {

using test_support::FixtureServer;
using test_support::Reply;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs one GET to completion (at most 10 seconds).
void get(AsyncRequest& request, const std::string& url,
         const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // ASSERT_* inside this helper only leaves the helper. The calling test keeps running its later
    // checks.
    ASSERT_TRUE(request.open("GET", url).ok());
    for (const auto& [name, value] : headers)
        ASSERT_TRUE(request.set_request_header(name, value).ok());
    ASSERT_TRUE(request.send().ok());
    ASSERT_TRUE(request.wait_for_response(10));
    EXPECT_EQ(request.ready_state(), AsyncRequest::complete);
}

TEST(AsyncRequest, SendsTheCallersHeadersInOrderAndNothingOfItsOwn) {
    test_support::Sandbox sandbox;
    FixtureServer server;
    server.route("/f", Reply::ok("hello", "application/octet-stream"));
    AsyncRequest request;
    get(request, server.url("/f"),
        {{"Referer", ""}, {"Accept", "*/*"}, {"User-Agent", "UA/1"}, {"Range", "bytes=0-9"}});
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request_line, "GET /f HTTP/1.1");
    // Host is the only header the request adds, and it comes first. The empty Referer is still
    // sent.
    EXPECT_EQ(log[0].header_names(),
              (std::vector<std::string>{"Host", "Referer", "Accept", "User-Agent", "Range"}));
    EXPECT_EQ(log[0].header("Referer"), "");
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.status_text(), "OK");
    // Header lookup ignores case, and an absent header reads as an empty string.
    EXPECT_EQ(request.response_header("content-type"), "application/octet-stream");
    EXPECT_EQ(request.response_header("X-None"), "");
    EXPECT_EQ(text(request.response_body()), "hello");
}

TEST(AsyncRequest, ReasonPhraseAndRedirectsAsTheyCome) {
    test_support::Sandbox sandbox;
    FixtureServer server;
    Reply missing = Reply::not_found();
    missing.reason = "No Such File";
    server.route("/missing", missing);
    server.route("/moved", Reply::redirect("/missing", 302));
    AsyncRequest request;
    get(request, server.url("/moved"));
    // Redirects are not followed: the 302 itself is the result, with the standard reason phrase.
    EXPECT_EQ(request.status(), 302);
    EXPECT_EQ(request.status_text(), "Found");
    get(request, server.url("/missing"));
    EXPECT_EQ(request.status(), 404);
    EXPECT_EQ(request.status_text(), "No Such File");
    // One object, one kept-alive connection, every request on it.
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.connections_accepted(), 1);
}

TEST(AsyncRequest, BodyPastItsCapEndsTheTransferAndKeepsTheHead) {
    test_support::Sandbox sandbox;
    FixtureServer server;
    // The 1 MiB body exceeds the 1000-byte cap, whether announced by length or sent chunked.
    const std::string big(1 << 20, 'x');
    server.route("/announced", Reply::ok(big));
    server.route("/chunked", Reply::ok(big).chunked());
    server.route("/small", Reply::ok("12345"));
    for (const char* path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        AsyncRequest request;
        request.set_body_cap(1000);
        get(request, server.url(path));
        EXPECT_EQ(request.status(), 200);
        EXPECT_EQ(request.status_text(), "OK");
        EXPECT_FALSE(request.body_complete());
        // Past the cap, the body is emptied rather than cut to the cap.
        EXPECT_TRUE(request.response_body().empty());
    }
    AsyncRequest request;
    // A cap equal to the body length (5 bytes) still completes, so the limit is inclusive.
    request.set_body_cap(5);
    get(request, server.url("/small"));
    EXPECT_TRUE(request.body_complete());
    EXPECT_EQ(text(request.response_body()), "12345");
}

TEST(AsyncRequest, FailedExchangeCompletesWithoutStatus) {
    test_support::Sandbox sandbox;
    int port = 0;
    {
        FixtureServer closed;
        // The port comes from a server already destroyed at the end of this scope, so the
        // connection is refused.
        port = closed.port();
    }
    AsyncRequest request;
    get(request, "http://127.0.0.1:" + std::to_string(port) + "/f");
    EXPECT_EQ(request.status(), 0);
    EXPECT_EQ(request.status_text(), "");
    EXPECT_FALSE(request.body_complete());
    // What happened, in words.
    EXPECT_NE(request.failure_reason().find("Connection refused"), std::string::npos)
        << request.failure_reason();

    FixtureServer server;
    server.route("/drop", Reply::ok(std::string(5000, 'y')).drop_after(100));
    get(request, server.url("/drop"));
    // drop_after(100) closes the connection mid-body, after the status line arrived.
    EXPECT_EQ(request.status(), 200);  // the header block came
    EXPECT_FALSE(request.body_complete());
    EXPECT_TRUE(request.response_body().empty());
    EXPECT_FALSE(request.failure_reason().empty());

    // The same object is reused after the failures. A whole exchange clears the earlier failure
    // reason.
    server.route("/whole", Reply::ok("whole"));
    get(request, server.url("/whole"));
    EXPECT_TRUE(request.body_complete());
    EXPECT_EQ(request.failure_reason(), "");
}

TEST(AsyncRequest, RefusesWhatCannotGoOnTheWire) {
    AsyncRequest request;
    // Only plain http is accepted. A CRLF in the address is refused rather than treated as
    // invalid.
    EXPECT_EQ(request.open("GET", "https://host/").code(), Errc::invalid_argument);
    EXPECT_EQ(request.open("G T", "http://host/").code(), Errc::invalid_argument);
    EXPECT_EQ(request.open("GET", "http://host/a\r\nX: 1").code(), Errc::refused);
    // No open has succeeded yet, so send has nothing to send.
    EXPECT_EQ(request.send().code(), Errc::invalid_argument);
    ASSERT_TRUE(request.open("GET", "http://127.0.0.1:1/").ok());
    EXPECT_EQ(request.set_request_header("Bad Name", "v").code(), Errc::refused);
    EXPECT_EQ(request.set_request_header("X", "a\r\nInjected: 1").code(), Errc::refused);
}

TEST(AsyncRequest, AbortFromAnotherThreadEndsAWait) {
    test_support::Sandbox sandbox;
    FixtureServer server;
    server.route("/stall", Reply::stall());
    AsyncRequest request;
    ASSERT_TRUE(request.open("GET", server.url("/stall")).ok());
    ASSERT_TRUE(request.send().ok());
    std::thread aborter([&] {
        // The abort waits until the server has seen the request, so it lands during the wait and
        // not before the send.
        ASSERT_TRUE(test_support::wait_for([&] { return server.request_count() == 1; }));
        request.abort();
    });
    // Far longer than the test may take: only the abort ends this wait.
    EXPECT_FALSE(request.wait_for_response(600));
    aborter.join();
    // After an abort the request is back in the unsent state with no status.
    EXPECT_EQ(request.ready_state(), AsyncRequest::unsent);
    EXPECT_EQ(request.status(), 0);
}

}  // namespace
}  // namespace platform::net

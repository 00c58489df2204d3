/*
 * Exercises HttpRequest against a loopback FixtureServer that records every request: the header
 * lines it adds, which methods and proxy texts it accepts, how error pages, cut transfers and size
 * caps show in send_web_request and fetch, and where cookies from answers land in the shared
 * cookie store. A table checks the static parsers that split an address into host, port and path.
 * The last tests cover copying, the event pump that runs between read blocks, and several threads
 * sharing one instance.
 */
#include "downloader/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_pump.h"
#include "platform/net/cookie_store.h"
#include "tests/support/fixture_server.h"

namespace downloader {
namespace {

using test_support::FixtureServer;
using test_support::Reply;

// The Accept and User-Agent lines are compared word for word with what the request sends.
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";
constexpr std::string_view kAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

std::string text_of(const platform::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The result of a request that could not be made at all: kFailureSize zero bytes, told apart from
// the empty body of a send that failed.
const platform::Bytes kFailure(HttpRequest::kFailureSize, 0);

class HttpRequestTest : public ::testing::Test {
  protected:
    // Answers in these tests set cookies in the process-wide store, so it is emptied around each
    // test.
    void SetUp() override { platform::net::cookie_store().clear(); }
    void TearDown() override { platform::net::cookie_store().clear(); }

    // The header lines after Host and User-Agent of the only logged request.
    std::vector<std::string> sent_lines() const {
        // Expects exactly one logged request, so callers clear the log before each send they
        // inspect.
        const auto log = server_.requests();
        EXPECT_EQ(log.size(), 1u);
        if (log.empty())
            return {};
        const auto& lines = log[0].header_lines;
        EXPECT_GE(lines.size(), 2u);
        // Host and User-Agent always lead; the lines returned are those decided by the caller's
        // text and the defaults.
        EXPECT_EQ(lines[0], "Host: " + server_.authority());
        EXPECT_EQ(lines[1], kAgentLine);
        return {lines.begin() + 2, lines.end()};
    }

    FixtureServer server_;
    HttpRequest web_;
};

TEST_F(HttpRequestTest, EmptyHeaderTextSendsTheThreeDefaultsInOrder) {
    server_.route("/a.html", Reply::ok("<html>page</html>"));
    const std::string url = server_.url("/a.html");
    std::string headers;
    // An empty method means GET, and an empty proxy text a direct request.
    const platform::Bytes body = web_.send_web_request(url, "", "", &headers);

    EXPECT_EQ(text_of(body), "<html>page</html>");
    EXPECT_EQ(server_.requests().at(0).request_line, "GET /a.html HTTP/1.1");
    EXPECT_EQ(sent_lines(), (std::vector<std::string>{std::string(kAcceptLine), "Referer: " + url,
                                                      "Accept-Language: zh-cn"}));
    // The defaults were appended to the caller's own text.
    EXPECT_EQ(headers,
              std::string(kAcceptLine) + "\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n");
    // The body is also kept on the object, readable until the next send replaces it.
    EXPECT_EQ(web_.last_body(), body);
}

TEST_F(HttpRequestTest, CallerLinesSuppressTheirDefaultInAnyLetterCase) {
    server_.route("/a.html", Reply::ok("x"));
    const std::string url = server_.url("/a.html");
    const struct {
        std::string given;
        std::vector<std::string> sent;
    } cases[] = {
        {"accept: text/html\r\n",
         {"accept: text/html", "Referer: " + url, "Accept-Language: zh-cn"}},
        {"REFERER: http://elsewhere/\r\n",
         {"REFERER: http://elsewhere/", std::string(kAcceptLine), "Accept-Language: zh-cn"}},
        // "Accept-Language: " does not hold "Accept: ", so Accept is still added.
        {"Accept-Language: en\r\n",
         {"Accept-Language: en", std::string(kAcceptLine), "Referer: " + url}},
    };
    // The caller's lines go first, then each default whose name is not yet present, in the order
    // Accept, Referer, Accept-Language.
    for (const auto& c : cases) {
        // sent_lines expects a single request, so the log is cleared for each case.
        server_.clear_requests();
        std::string headers = c.given;
        EXPECT_EQ(text_of(web_.send_web_request(url, "GET", "", &headers)), "x") << c.given;
        EXPECT_EQ(sent_lines(), c.sent) << c.given;
    }
}

TEST_F(HttpRequestTest, MethodsOtherThanGetAndPostGiveTheFailureResult) {
    server_.route("/a.html", Reply::ok("x"));
    // A first good send fills last_body so that the failed sends below can be seen clearing it.
    web_.send_web_request(server_.url("/a.html"));
    ASSERT_FALSE(web_.last_body().empty());
    // The method is matched exactly: lower-case get and post fail just like HEAD and PUT.
    for (const char* method : {"get", "HEAD", "PUT", "post"}) {
        std::string headers;
        const platform::Bytes body =
            web_.send_web_request(server_.url("/a.html"), method, "", &headers);
        EXPECT_EQ(body, kFailure) << method;
        EXPECT_EQ(platform::text_from_bytes(body), "") << method;
        EXPECT_TRUE(web_.last_body().empty()) << method;
        // The defaults were completed before the method was looked at.
        EXPECT_NE(headers.find("Accept-Language: zh-cn\r\n"), std::string::npos) << method;
    }
    // Only the first send reached the server; a refused method sends nothing.
    EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(HttpRequestTest, PostAddsTypeAndLengthOnlyForData) {
    server_.route("/form", Reply::ok("posted"));
    const std::string url = server_.url("/form");
    const struct {
        std::string data;
        std::vector<std::string> extra;
    } cases[] = {
        {"", {}},
        {"a=1", {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"}},
    };
    // Without data a POST carries only the three defaults; data adds its type and its byte count,
    // 3 for a=1, after them, both on the wire and in the caller's text.
    for (const auto& c : cases) {
        server_.clear_requests();
        std::string headers;
        EXPECT_EQ(text_of(web_.send_web_request(url, "POST", "", &headers, c.data)), "posted");
        std::vector<std::string> expected{std::string(kAcceptLine), "Referer: " + url,
                                          "Accept-Language: zh-cn"};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(sent_lines(), expected) << c.data;
        EXPECT_EQ(server_.requests().at(0).request_line, "POST /form HTTP/1.1");
        EXPECT_EQ(server_.requests().at(0).body, c.data);
        EXPECT_EQ(headers.ends_with("Content-Length: 3\r\n"), !c.data.empty());
    }
}

TEST_F(HttpRequestTest, ProxyTextsChooseTheWayOut) {
    // Every target gets the same answer, so the site can act both as an end point and as the
    // proxy.
    server_.set_fallback([](const auto&) { return Reply::ok("answer"); });
    // Blanks only: a direct request.
    EXPECT_EQ(text_of(web_.send_web_request(server_.url("/d.html"), "", "   ")), "answer");
    EXPECT_EQ(server_.requests().at(0).request_line, "GET /d.html HTTP/1.1");
    // A proxy receives the whole address.
    EXPECT_EQ(text_of(web_.send_web_request("http://far.invalid/p.html", "", server_.authority())),
              "answer");
    // The proxy received the absolute address in its request line.
    EXPECT_EQ(server_.requests().at(1).request_line, "GET http://far.invalid/p.html HTTP/1.1");
    // A proxy text that is no host:port cannot open the session.
    EXPECT_EQ(web_.send_web_request(server_.url("/d.html"), "", "no proxy"), kFailure);
    // Two requests arrived; the proxy text that is no host:port sent none.
    EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(HttpRequestTest, ErrorPagesComeBackAsBodiesAndFetchTellsTheStatus) {
    server_.route("/gone.html", Reply::not_found("<h1>404</h1>"));
    EXPECT_EQ(text_of(web_.send_web_request(server_.url("/gone.html"))), "<h1>404</h1>");
    // fetch takes a size cap; 1 << 20 is far above any body here.
    const WebResult result = web_.fetch(server_.url("/gone.html"), 1 << 20);
    EXPECT_EQ(text_of(result.body), "<h1>404</h1>");
    EXPECT_EQ(result.status, 404);
    // A full error page still counts as complete: the flag speaks of the transfer, not of the
    // status.
    EXPECT_TRUE(result.complete);
}

TEST_F(HttpRequestTest, BrokenTransfersKeepWhatArrived) {
    const std::string picture(3000, 'p');
    // The server closes the connection after 1200 of the 3000 bytes.
    server_.route("/cut.jpg", Reply::ok(picture, "image/jpeg").drop_after(1200));
    server_.route("/big.jpg", Reply::ok(picture, "image/jpeg"));

    const platform::Bytes cut = web_.send_web_request(server_.url("/cut.jpg"));
    // send_web_request returns whatever arrived without marking it as short.
    EXPECT_EQ(cut.size(), 1200u);
    EXPECT_EQ(web_.last_body(), cut);
    const WebResult fetched = web_.fetch(server_.url("/cut.jpg"), 1 << 20);
    EXPECT_EQ(fetched.body.size(), 1200u);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_FALSE(fetched.complete);

    // A cap below the size stops at the cap and is incomplete; a cap equal to the size, 3000 here,
    // reads the whole body and is complete.
    const WebResult capped = web_.fetch(server_.url("/big.jpg"), 1000);
    EXPECT_EQ(capped.body.size(), 1000u);
    EXPECT_FALSE(capped.complete);
    const WebResult whole = web_.fetch(server_.url("/big.jpg"), 3000);
    EXPECT_EQ(text_of(whole.body), picture);
    EXPECT_TRUE(whole.complete);
}

TEST_F(HttpRequestTest, UnreachableOrUnusableAddresses) {
    int closed_port = 0;
    {
        FixtureServer gone;
        // Once this server is destroyed nothing listens on its port, so connecting to it is
        // refused.
        closed_port = gone.port();
    }
    // Sending fails: an empty body.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
    EXPECT_TRUE(web_.send_web_request(refused).empty());
    const WebResult result = web_.fetch(refused, 1 << 20);
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.complete);
    // The connection cannot be made at all: the failure result.
    for (const char* url : {"http://bad host/x", "http://h:99999/x", "http:///x", ""}) {
        // A space in the host, a port above 65535, no host and no address each stop before any
        // connection is made.
        EXPECT_EQ(web_.send_web_request(url), kFailure) << url;
        const WebResult failed = web_.fetch(url, 1 << 20);
        EXPECT_EQ(failed.status, 0) << url;
        EXPECT_FALSE(failed.complete) << url;
        // fetch_page_text gives an empty text for each of them.
        EXPECT_EQ(web_.fetch_page_text(url), "") << url;
    }
}

TEST_F(HttpRequestTest, CookieLinesAreStoredUnderTheLowerCasedHost) {
    // Served from a folder: a cookie without path attribute that only the
    // transport stored would belong to /dir; the object's own store call
    // uses the bare host address, whose path is "/".
    server_.route("/dir/a.html", Reply::ok("c")
                                     .set_cookie("sid=abc; path=/")
                                     .set_cookie("plain=1")
                                     .header("X-Other", "k=v; q"));
    // Both Set-Cookie lines are stored; the X-Other header, though shaped like a pair, is not.
    web_.send_web_request(server_.url("/dir/a.html"));
    // The store key drops both the port and the folder, so the cookies sit on the host with path
    // "/".
    EXPECT_EQ(platform::net::get_cookie("http://127.0.0.1/"), "sid=abc; plain=1");
}

TEST_F(HttpRequestTest, HeaderBlocksPastTheBufferStoreNoCookie) {
    for (std::size_t size : {1023u, 1024u, 1500u}) {
        // Each size starts from an empty store so the checks see only that round's cookie.
        platform::net::cookie_store().clear();
        const std::string target = "/dir/h" + std::to_string(size);
        server_.route(target, Reply::ok("body").set_cookie("big=1").pad_head_to(size));
        EXPECT_EQ(text_of(web_.send_web_request(server_.url(target))), "body") << size;
        const std::string stored = platform::net::get_cookie("http://127.0.0.1/");
        // Only a head shorter than 1024 bytes leads to the object's own store call.
        EXPECT_EQ(stored, size < 1024 ? "big=1" : "") << size;
        // The transport's own store still took it, under the folder.
        EXPECT_EQ(platform::net::get_cookie(server_.url("/dir/x")).find("big=1"), 0u) << size;
    }
}

TEST_F(HttpRequestTest, ARedirectTargetPlantsNoCookieForTheHostAsked) {
    // localhost sends the visitor to 127.0.0.1, whose answer sets a cookie:
    // it belongs to 127.0.0.1 alone.
    const std::string port = std::to_string(server_.port());
    server_.route("/start.html", [&](const test_support::RecordedRequest& r) {
        return r.header("Host") == "localhost:" + port
                   ? Reply::redirect("http://127.0.0.1:" + port + "/land.html")
                   : Reply::ok("direct").set_cookie("own=1");
    });
    server_.route("/land.html", Reply::ok("landed").set_cookie("sid=planted"));
    const std::string start = "http://localhost:" + port + "/start.html";

    // The redirect is followed, so the landing page's body comes back.
    EXPECT_EQ(text_of(web_.send_web_request(start)), "landed");
    EXPECT_EQ(platform::net::get_cookie("http://localhost/"), "");
    EXPECT_EQ(platform::net::get_cookie("http://127.0.0.1/"), "sid=planted");
    // A second start from localhost proves no cookie was planted for it: its request carries no
    // Cookie header.
    server_.clear_requests();
    web_.send_web_request(start);
    EXPECT_EQ(server_.requests().front().header("Cookie"), std::nullopt);

    // An answer from the host asked for is still stored under it.
    EXPECT_EQ(text_of(web_.send_web_request(server_.url("/start.html"))), "direct");
    // The direct answer's cookie joins the landing one under the same host.
    EXPECT_EQ(platform::net::get_cookie("http://127.0.0.1/"), "sid=planted; own=1");
}

TEST_F(HttpRequestTest, AnAddressWithAControlByteFailsBeforeAnyHeaderIsBuilt) {
    server_.set_fallback([](const auto&) { return Reply::ok("answer"); });
    // Each tail puts a CR, LF, 0x01 or DEL byte after an address that is otherwise valid.
    for (const std::string tail : {"#\r\nX-Injected: 1", "#a\nb", "?q=\x01", "#\x7f"}) {
        const std::string url = server_.url("/page.html") + tail;
        std::string headers;
        // The send gives an empty body, not the failure result, and leaves the caller's header
        // text unfilled.
        EXPECT_TRUE(web_.send_web_request(url, "", "", &headers).empty()) << url;
        EXPECT_EQ(headers, "") << url;
        EXPECT_TRUE(web_.fetch(url, 1 << 20).body.empty()) << url;
        EXPECT_TRUE(web_.last_body().empty()) << url;
    }
    // No such address reached the server.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST(HttpRequestParsers, SplitAddressesAsTheRequestNeedsThem) {
    const struct {
        const char* url;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"HTTP://MyHost:8080/a/b.html", "myhost", 8080, "/a/b.html"},
        {"MyHost/x", "myhost", 80, "/x"},
        {"http://myhost", "myhost", 80, "/"},
        {"http://myhost/a/b.jpg?s=1", "myhost", 80, "/a/b.jpg?s=1"},
        {"http://myhost:8080/x", "myhost", 8080, "/x"},
        {"http://myhost/x", "myhost", 80, "/x"},
        {"http://t/x.html", "t", 80, "/x.html"},  // the host is looked for after the scheme
        {"http://p/", "p", 80, "/"},
        {"https://secure.example/x", "https", 0, "//secure.example/x"},
        {"http://h:abc/x", "h", 0, "/x"},
        {"http://h:8080x/y", "h", 8080, "/y"},
        {"http://h/a#frag", "h", 80, "/a#frag"},
        {"", "", 80, "/"},
    };
    // The table shows the host lower-cased, with or without a scheme, a port of 80 when none is
    // given and a path of "/" when none is given, query and fragment kept in the path, a port with
    // no leading digit read as 0 and one with trailing letters read by its leading digits.
    for (const auto& c : cases) {
        EXPECT_EQ(HttpRequest::parse_request_host(c.url), c.host) << c.url;
        EXPECT_EQ(HttpRequest::parse_request_port(c.url), c.port) << c.url;
        EXPECT_EQ(HttpRequest::parse_request_path(c.url), c.path) << c.url;
    }
}

TEST_F(HttpRequestTest, CopiesDuplicateTheLastBody) {
    server_.route("/a", Reply::ok("first"));
    server_.route("/b", Reply::ok("second"));
    web_.send_web_request(server_.url("/a"));
    // copy_web_request returns a new object owning its own copy of the body, so the next send on
    // the original leaves it alone.
    const std::unique_ptr<HttpRequest> copy = web_.copy_web_request();
    EXPECT_EQ(text_of(copy->last_body()), "first");
    web_.send_web_request(server_.url("/b"));
    EXPECT_EQ(text_of(copy->last_body()), "first");
    EXPECT_EQ(text_of(web_.last_body()), "second");
    HttpRequest assigned;
    // Copy assignment takes the current body as well.
    assigned = web_;
    EXPECT_EQ(text_of(assigned.last_body()), "second");
    // A fetch hands its body to the caller alone.
    EXPECT_EQ(text_of(web_.fetch(server_.url("/a"), 1 << 20).body), "first");
    EXPECT_EQ(text_of(web_.last_body()), "second");
}

TEST_F(HttpRequestTest, ReadsLetPendingEventsRunBetweenBlocks) {
    // The pump is a captureless lambda, so the counter is a static that it can reach without a
    // capture.
    static std::atomic<int> pumped{0};
    pumped = 0;
    // The pump runs only for this thread, the one doing the read.
    platform::install_event_pump([] { ++pumped; }, std::this_thread::get_id());
    server_.route("/p.jpg", Reply::ok(std::string(2000, 'x')));
    const platform::Bytes body = web_.send_web_request(server_.url("/p.jpg"));
    // The pump is removed before the checks so it does not outlive the test.
    platform::install_event_pump(nullptr, std::thread::id());
    EXPECT_EQ(body.size(), 2000u);
    // At least four 512-byte blocks and the read that finds the end.
    EXPECT_GE(pumped.load(), 5);
}

TEST_F(HttpRequestTest, WorkersSharingTheInstanceNeverMixBodies) {
    server_.set_fallback([](const auto& r) { return Reply::ok("body of " + r.path); });
    std::vector<std::thread> workers;
    std::atomic<int> mismatches{0};
    // Four threads make 25 fetches each on one shared object; each path names its worker and
    // round, so a body handed to the wrong caller shows as a mismatch.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 25; ++i) {
                const std::string path = "/w" + std::to_string(w) + "/" + std::to_string(i);
                const WebResult r = web_.fetch(server_.url(path), 1 << 20);
                if (text_of(r.body) != "body of " + path || !r.complete)
                    ++mismatches;
                (void)web_.last_body();
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches.load(), 0);
    // All 100 fetches reached the server, none merged or lost.
    EXPECT_EQ(server_.request_count(), 100u);
    // Each worker thread kept to its own connection.
    EXPECT_LE(server_.connections_accepted(), 4);
}

}  // namespace
}  // namespace downloader

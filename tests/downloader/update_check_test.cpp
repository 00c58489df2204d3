/*
 * Tests how the update check turns a web answer into a version string and decides whether an
 * update is due. It then drives query_latest_version against a loopback fixture server, using
 * settings written into a sandbox. The table cases show that only a 200 answer with its flag set
 * and a non-empty body yields a version: the first line, cut at CR or LF but not trimmed. Any
 * other answer yields the fallback. The fixture rewrites the settings file before each query, so
 * the time limit in force is whichever one use_time_limit_ms wrote last.
 */
#include "downloader/update_check.h"

#include <gtest/gtest.h>

#include "downloader/http_request.h"
#include "platform/settings.h"
#include "platform/threads.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace downloader {
namespace {

using test_support::Reply;

TEST(UpdateCheckTest, VersionFromAnswer) {
    struct Case {
        WebResult answer;
        std::string version;
    };
    const auto body = [](std::string_view text) {
        return platform::Bytes(text.begin(), text.end());
    };
    // Traced cases: "1.0.1023\r\n" and "1.0.1023\nsecond line" both give "1.0.1023", and a
    // trailing space survives. A leading line break gives an empty version rather than the
    // fallback, because only an empty body, a status other than 200 or a false flag falls back.
    const Case cases[] = {
        {{body("1.0.1023\r\n"), 200, true}, "1.0.1023"},
        {{body("1.0.1023\nsecond line"), 200, true}, "1.0.1023"},
        {{body("1.0.1022 "), 200, true}, "1.0.1022 "},
        {{body("\r\n1.0.1023"), 200, true}, ""},
        {{body("1.0.1023"), 404, true}, "built-in"},
        {{body("1.0.1023"), 0, false}, "built-in"},
        {{body("1.0.10"), 200, false}, "built-in"},
        {{body(""), 200, true}, "built-in"},
        {{body(std::string_view("\0x", 2)), 204, true}, "built-in"},
    };
    for (const auto& c : cases) {
        const std::string text(c.answer.body.begin(), c.answer.body.end());
        EXPECT_EQ(version_from_answer(c.answer, "built-in"), c.version)
            << text << " / status " << c.answer.status;
    }
}

TEST(UpdateCheckTest, UpdateIsDueForAnyOtherByte) {
    EXPECT_FALSE(is_update_due("1.0.1022", "1.0.1022"));
    // The comparison is byte for byte, with no trimming and no numeric parse. So "1.0.102" counts
    // as due against "1.0.1022" even though it reads lower, and so do an empty string and a
    // trailing CR.
    for (std::string_view latest : {"1.0.1022 ", "1.0.1023", "", "1.0.1022\r", "1.0.102"}) {
        EXPECT_TRUE(is_update_due(latest, "1.0.1022")) << "[" << latest << "]";
    }
}

class QueryLatestVersionTest : public ::testing::Test {
  protected:
    void SetUp() override { use_time_limit_ms(5000); }
    // The transport's own limits lie far beyond: only the check's limit ends
    // a stalled answer within the tests' bounds.
    void use_time_limit_ms(int limit) {
        sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                                "version_check_timeout_ms=" + std::to_string(limit),
                                "low_speed_time_s=600", "transfer_time_limit_s=0"});
    }
    void TearDown() override {
        // Stalled replies are released first so a query still blocked on one can finish. Every
        // worker must then have ended, because the server and sandbox members are destroyed after
        // TearDown returns.
        server.release_stalls();
        EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));
    }
    test_support::Sandbox sandbox;
    test_support::FixtureServer server;
};

TEST_F(QueryLatestVersionTest, ReadsThePublishedVersion) {
    server.route("/svc/gengxin/version.txt", Reply::ok("1.0.2000\r\n", "text/plain"));
    EXPECT_EQ(query_latest_version(), "1.0.2000");
    ASSERT_EQ(server.request_count(), 1u);
    // The request path is the configured base "/svc/" joined with the fixed relative path, so the
    // base keeps its own prefix.
    EXPECT_EQ(server.requests()[0].request_line, "GET /svc/gengxin/version.txt HTTP/1.1");
}

TEST_F(QueryLatestVersionTest, FallsBackToTheBuiltInVersion) {
    server.route("/svc/gengxin/version.txt", Reply::not_found("1.0.2000"));
    // A 404 is ignored even though its body holds a valid-looking version, and the program's own
    // version_text comes back instead.
    EXPECT_EQ(query_latest_version(), platform::settings().version_text);

    server.route("/svc/gengxin/version.txt", Reply::ok("", "text/plain"));
    EXPECT_EQ(query_latest_version(), platform::settings().version_text);

    // A service that never answers: the wait ends at the time-out.
    use_time_limit_ms(300);
    server.route("/svc/gengxin/version.txt", Reply::stall());
    // The 60-second bound is loose, yet still far below the 600-second low-speed limit. Passing it
    // shows that the 300 ms check limit ended the wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(query_latest_version(), platform::settings().version_text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace downloader

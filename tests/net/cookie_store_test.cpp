/*
 * These tests cover the cookie date parser and a cookie store that reads its time from a clock the
 * fixture controls, then the process-wide store under threads. The fixture gives the store a
 * lambda that reads now_, so a test moves now_ forward to make cookies lapse without waiting. The
 * cases check storing and reading back, refusals, domain and path matching, deletion by expiry,
 * max-age against expires, the Secure flag and the per-domain cap. The concurrent test clears the
 * shared store before and after, because other tests read the same store.
 */
#include "platform/net/cookie_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/cookie_date.h"

namespace platform::net {
namespace {

constexpr std::int64_t kDay = 86400;

TEST(CookieDate, ReadsTheUsualFormsAndRefusesImpossibleDates) {
    const std::int64_t nov_6_1994 = 784111777;  // 06 Nov 1994 08:49:37 UTC
    // Two-digit years split around a pivot in these cases: "94" reads as 1994 but "69" reads as
    // 2069. A time of day is required, and hour 24 and years before 1601 are refused. For example,
    // "1:1:1" adds 3600 + 60 + 1 = 3661 seconds to the day's start.
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"Fri, 1-Jan-1999 1:1:1 GMT", days_from_civil(1999, 1, 1) * kDay + 3661},
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov_6_1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", nov_6_1994},
        {"Sun Nov  6 08:49:37 1994", nov_6_1994},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Tue, 29-Feb-2000 23:59:59 GMT", days_from_civil(2000, 2, 29) * kDay + 86399},
        {"Mon, 01-Jan-69 00:00:00 GMT", days_from_civil(2069, 1, 1) * kDay},
        {"Fri, 31-Feb-1999 1:1:1 GMT", std::nullopt},  // no such day
        {"Mon, 29-Feb-1999 1:1:1 GMT", std::nullopt},  // not a leap year
        {"Fri, 1-Jan-1999 GMT", std::nullopt},         // no time
        {"Fri, 1-Jan-1999 24:00:00 GMT", std::nullopt},
        {"Fri, 1-Jan-1500 1:1:1 GMT", std::nullopt},  // before 1601
        {"Fri, 1-Xyz-1999 1:1:1 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cookie_date(c.text), c.expected) << c.text;
    }
}

class CookieStoreTest : public ::testing::Test {
  protected:
    // The clock starts at midnight UTC on 21 Oct 2013. now_ is declared before store_, so it is
    // initialised before the lambda can ever be called.
    std::int64_t now_ = days_from_civil(2013, 10, 21) * kDay;
    // The lambda reads now_ on each call, so a test that changes now_ moves the store's clock at
    // once.
    CookieStore store_{[this] { return now_; }};
};

TEST_F(CookieStoreTest, NamedAndWholeCookieTextsStoreAndReadBack) {
    // With a name, the data holds only the value and its attributes. With an empty name, as on the
    // next line, the data carries "name=value" itself.
    EXPECT_TRUE(store_.set_cookie("http://Example.com/", "sid", "abc; path=/"));
    EXPECT_TRUE(store_.set_cookie("http://example.com:8080/x", "", "lang=zh; Path=/"));
    EXPECT_TRUE(store_.set_cookie("http://example.com/", "k", "a=b"));  // "=" inside the value
    // The name "k" is given separately, so the whole "a=b" is taken as the value. Cookies on the
    // same path come back in the order they were stored.
    EXPECT_EQ(store_.get_cookie("http://example.com/page.html"), "sid=abc; lang=zh; k=a=b");
    // The port and the letter case of the host do not separate cookies: one set through :8080 is
    // read back through :81 under an upper-case host.
    EXPECT_EQ(store_.get_cookie("http://EXAMPLE.COM:81/"), "sid=abc; lang=zh; k=a=b");
    EXPECT_EQ(store_.get_cookie("http://other.com/"), "");
}

TEST_F(CookieStoreTest, RefusesMalformedOrForeignCookies) {
    const struct {
        const char* address;
        const char* name;
        std::string data;
    } cases[] = {
        {"http://www.site.com/", "", "novalue"},                      // no "="
        {"http://www.site.com/", "", "=abc"},                         // empty name
        {"http://www.site.com/", "a", "1; domain=other.com"},         // foreign domain
        {"http://www.site.com/", "a", "1; domain=com"},               // single label
        {"http://notsite.com/", "a", "1; domain=site.com"},           // suffix, not a domain match
        {"http://www.site.com/", "a", "1; domain=sub.www.site.com"},  // narrower than the host
        {"http://127.0.0.1/", "a", "1; domain=0.0.1"},        // IP addresses match only whole
        {"http://www.site.com/", "a", std::string("1\x01")},  // control byte
        {"http://www.site.com/", "a", std::string(CookieStore::kMaxCookieBytes, 'x')},
        {"https://www.site.com/", "a", "1"},
        {"www.site.com/", "a", "1"},
        {"http:///", "a", "1"},
    };
    for (const auto& c : cases) {
        // Among the refusals, the last data case is kMaxCookieBytes characters plus the name "a".
        // Addresses that are not plain http, or that have no scheme or no host, are refused too.
        EXPECT_FALSE(store_.set_cookie(c.address, c.name, c.data)) << c.address << " " << c.data;
    }
    // A size of zero shows that no refused call left a partial entry behind.
    EXPECT_EQ(store_.size(), 0u);
}

TEST_F(CookieStoreTest, DomainCookiesReachSubdomainsHostOnlyCookiesDoNot) {
    // A leading-dot domain reaches www, img and the bare site.com, but not xsite.com, because the
    // match needs a label boundary.
    ASSERT_TRUE(store_.set_cookie("http://www.site.com/", "d", "1; domain=.site.com; path=/"));
    ASSERT_TRUE(store_.set_cookie("http://www.site.com/", "h", "2; path=/"));
    // A domain attribute naming the host itself is allowed.
    ASSERT_TRUE(store_.set_cookie("http://localhost/", "l", "3; domain=localhost"));
    EXPECT_EQ(store_.get_cookie("http://www.site.com/"), "d=1; h=2");
    EXPECT_EQ(store_.get_cookie("http://img.site.com/"), "d=1");
    EXPECT_EQ(store_.get_cookie("http://site.com/"), "d=1");
    EXPECT_EQ(store_.get_cookie("http://xsite.com/"), "");
    EXPECT_EQ(store_.get_cookie("http://localhost/"), "l=3");
}

TEST_F(CookieStoreTest, PathsMatchBySegmentAndLongerPathsComeFirst) {
    ASSERT_TRUE(store_.set_cookie("http://h/", "root", "1; path=/"));
    ASSERT_TRUE(store_.set_cookie("http://h/", "docs", "2; path=/docs"));
    // Without a path attribute the path is the request's directory.
    ASSERT_TRUE(store_.set_cookie("http://h/docs/web/page.html?x=/y", "dir", "3"));
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"http://h/", "root=1"},
        {"http://h/docs", "docs=2; root=1"},
        {"http://h/docs/", "docs=2; root=1"},
        {"http://h/docsx", "root=1"},
        {"http://h/docs/web", "dir=3; docs=2; root=1"},
        {"http://h/docs/web/a.jpg", "dir=3; docs=2; root=1"},
    };
    // "/docsx" does not match path "/docs", because matching stops at segment boundaries. The
    // output lists the longest path first: dir (/docs/web), then docs (/docs), then root (/).
    for (const auto& c : cases) {
        EXPECT_EQ(store_.get_cookie(c.address), c.expected) << c.address;
    }
}

TEST_F(CookieStoreTest, ExpiryInThePastDeletesAndReplacingKeepsTheOrder) {
    ASSERT_TRUE(store_.set_cookie("http://h/", "a", "1; path=/"));
    ASSERT_TRUE(store_.set_cookie("http://h/", "b", "2; path=/"));
    // Replacing "a" keeps its place ahead of "b" instead of moving it to the end.
    ASSERT_TRUE(store_.set_cookie("http://h/", "a", "changed; path=/"));
    EXPECT_EQ(store_.get_cookie("http://h/"), "a=changed; b=2");

    // Deleting needs the same name, domain and path.
    EXPECT_TRUE(store_.set_cookie("http://h/", "a",
                                  "delete; expires=Fri, 1-Jan-1999 1:1:1 GMT"
                                  "; path=/other"));
    // The expired "a" on /other matched nothing stored, so the call still returns true and the
    // store is unchanged.
    EXPECT_EQ(store_.get_cookie("http://h/"), "a=changed; b=2");
    EXPECT_TRUE(
        store_.set_cookie("http://h/", "a", "delete; expires=Fri, 1-Jan-1999 1:1:1 GMT; path=/"));
    EXPECT_EQ(store_.get_cookie("http://h/"), "b=2");
    // max-age=0 deletes just as a past expires date does.
    EXPECT_TRUE(store_.set_cookie("http://h/", "b", "x; max-age=0; path=/"));
    EXPECT_EQ(store_.get_cookie("http://h/"), "");
    EXPECT_EQ(store_.size(), 0u);
}

TEST_F(CookieStoreTest, PersistentCookiesLapseWithTheClockMaxAgeBeatsExpires) {
    // max-age=10 outranks the past expires date, so the cookie lives ten seconds and is gone at
    // exactly now_ + 10.
    ASSERT_TRUE(store_.set_cookie("http://h/", "short",
                                  "1; max-age=10; expires=Fri, 1-Jan-1999 "
                                  "1:1:1 GMT; path=/"));
    ASSERT_TRUE(
        store_.set_cookie("http://h/", "dated", "2; expires=Wed, 23-Oct-2013 00:00:00 GMT"));
    ASSERT_TRUE(store_.set_cookie("http://h/", "session", "3"));
    EXPECT_EQ(store_.get_cookie("http://h/"), "short=1; dated=2; session=3");
    now_ += 10;
    EXPECT_EQ(store_.get_cookie("http://h/"), "dated=2; session=3");
    // Two more days pass the 23 Oct midnight expiry of "dated". The session cookie has no expiry,
    // so no clock value removes it.
    now_ += 2 * kDay;
    EXPECT_EQ(store_.get_cookie("http://h/"), "session=3");
}

TEST_F(CookieStoreTest, SecureCookiesAreNeverSentOverPlainHttp) {
    // The Secure cookie is accepted and stored, but it is withheld from a plain http address.
    ASSERT_TRUE(store_.set_cookie("http://h/", "s", "1; Secure"));
    ASSERT_TRUE(store_.set_cookie("http://h/", "p", "2"));
    EXPECT_EQ(store_.get_cookie("http://h/"), "p=2");
}

TEST_F(CookieStoreTest, PerDomainCapEvictsTheOldest) {
    // The loop stores kMaxCookiesPerDomain + 1 cookies, so the last one forces out the oldest, c0.
    // The check for c50 relies on the cap being above 50.
    for (std::size_t i = 0; i <= CookieStore::kMaxCookiesPerDomain; ++i) {
        ASSERT_TRUE(store_.set_cookie("http://h/", "c" + std::to_string(i), "v"));
    }
    EXPECT_EQ(store_.size(), CookieStore::kMaxCookiesPerDomain);
    const std::string sent = store_.get_cookie("http://h/");
    EXPECT_EQ(sent.find("c0="), std::string::npos);
    EXPECT_NE(sent.find("c50=v"), std::string::npos);
}

TEST(ProcessCookieStore, IsSafeUnderConcurrentUse) {
    // set_cookie, get_cookie and cookie_store() share one process-wide store, so it is emptied
    // both before and after this test.
    cookie_store().clear();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Each of the four threads has its own host and cycles ten names (i % 10) that replace one
    // another, so 4 × 10 = 40 cookies remain.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string address = "http://host" + std::to_string(t) + ".test/";
            for (int i = 0; i < 200; ++i) {
                if (!set_cookie(address, "n" + std::to_string(i % 10), std::to_string(i))) {
                    ++failures;
                }
                (void)get_cookie(address);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(cookie_store().size(), 40u);
    cookie_store().clear();
}

}  // namespace
}  // namespace platform::net

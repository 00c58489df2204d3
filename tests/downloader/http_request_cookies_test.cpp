/*
 * Checks how HttpRequest reads, writes and deletes site cookies in the process-wide cookie store,
 * and how list_page_links turns a fetched page into absolute link addresses. The cookie tests
 * compare HttpRequest's static helpers with the store's own get_cookie and set_cookie, so each
 * expectation shows which host-only and domain entries a call left behind. The link tests serve
 * pages from a loopback FixtureServer inside a Sandbox, whose settings can limit link length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "downloader/http_request.h"
#include "platform/date_time.h"
#include "platform/net/cookie_store.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace downloader {
namespace {

using platform::net::get_cookie;
using platform::net::set_cookie;
using test_support::FixtureServer;
using test_support::Reply;

// The cookie store is shared by the whole process, so it is emptied before and after each test to
// keep one case's cookies out of the next.
class SiteCookieTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::net::cookie_store().clear(); }
    void TearDown() override { platform::net::cookie_store().clear(); }
};

TEST_F(SiteCookieTest, GetMatchesWholeNamesOnly) {
    ASSERT_TRUE(set_cookie("http://g.example/", "a", "1"));
    ASSERT_TRUE(set_cookie("http://g.example/", "sid", "xyz"));
    // Two stored cookies read back joined by "; " in the order they were set, which the empty-name
    // row below relies on.
    ASSERT_EQ(get_cookie("http://g.example"), "a=1; sid=xyz");
    // A value that looks like a pair must not be taken for a cookie name.
    ASSERT_TRUE(set_cookie("http://v.example/", "b", "sid=9"));
    ASSERT_TRUE(set_cookie("http://v.example/", "sid", "xyz"));

    // Each row looks up one name under one address: names match in any letter case but only as a
    // whole, an empty name returns the whole cookie string, an address without scheme or with an
    // upper-case host and a port still finds the host, and an unknown or empty address gives an
    // empty text.
    const struct {
        std::string address;
        std::string name;
        std::string expected;
    } cases[] = {
        {"http://g.example/page.html", "a", "1"},
        {"http://g.example/page.html", "sid", "xyz"},
        {"http://g.example/page.html", "SID", "xyz"},
        {"http://g.example/page.html", "id", ""},
        {"http://g.example/page.html", "zz", ""},
        {"http://g.example/page.html", "a=1", ""},
        {"http://g.example/page.html", "", "a=1; sid=xyz"},
        {"G.Example:81/x", "sid", "xyz"},
        {"http://v.example/", "sid", "xyz"},
        {"http://v.example/", "b", "sid=9"},
        {"http://none.example/", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpRequest::get_site_cookie(c.address, c.name), c.expected)
            << c.address << " / " << c.name;
    }
}

TEST_F(SiteCookieTest, CookieStringThatDoesNotFitTheBufferReadsAsEmpty) {
    // "k=" + value: 254 bytes fit with the terminator, 255 do not.
    for (const std::size_t length : {std::size_t{254}, std::size_t{255}}) {
        // Each length gets its own host so the two cookies never share one string.
        const std::string host = "len" + std::to_string(length) + ".example";
        // The value is two bytes shorter than the whole "k=value" text, so that text is exactly
        // `length` bytes long.
        const std::string value(length - 2, 'v');
        ASSERT_TRUE(set_cookie("http://" + host + "/", "k", value));
        // With its terminator the string needs length + 1 bytes, so it fits only while length is
        // below the buffer size: 254 fits and 255 does not.
        const bool fits = length < HttpRequest::kCookieBuffer;
        EXPECT_EQ(HttpRequest::get_site_cookie("http://" + host, ""), fits ? "k=" + value : "")
            << length;
        // The named lookup reads through the same buffer, so an overlong string hides even a
        // single named value.
        EXPECT_EQ(HttpRequest::get_site_cookie("http://" + host, "k"), fits ? value : "") << length;
    }
}

TEST_F(SiteCookieTest, SetStoresAHostAndADomainCookie) {
    const struct {
        std::string address;
        std::string sibling;  // sees only the domain cookie
    } cases[] = {
        // "www." goes: the domain cookie covers the parent domain.
        {"http://www.s1.example/x.html", "http://img.s1.example/"},
        {"http://WWW.S2.example/", "http://img.s2.example/"},
        // Any other host is its own domain: the cookie covers its subdomains.
        {"http://s3.example/", "http://img.s3.example/"},
        {"http://wwws4.example/", "http://img.wwws4.example/"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(HttpRequest::set_site_cookie(c.address, "n", "v")) << c.address;
        // The address itself sees both its host-only and its domain entry, yet the named lookup
        // still returns a single v.
        EXPECT_EQ(HttpRequest::get_site_cookie(c.address, "n"), "v") << c.address;
        EXPECT_EQ(get_cookie(c.sibling), "n=v") << c.address;
        // path=/ : the cookie is sent for every path of the host.
        EXPECT_EQ(HttpRequest::get_site_cookie(c.address + "deep/er/page", "n"), "v") << c.address;
    }
}

TEST_F(SiteCookieTest, ExpiryDecidesWhetherTheCookieStays) {
    const struct {
        const char* host;
        platform::DateTime expiry;
        bool stays;
    } cases[] = {
        {"e1.example", 0, true},  // the zero date-time: no expiry, a session cookie
        {"e2.example", platform::make_date_time(2090, 5, 21, 9, 5, 3), true},
        {"e3.example", platform::make_date_time(2013, 5, 21, 9, 5, 3), false},
    };
    // Each row uses its own host; an expiry already past makes the store drop the cookie at once,
    // while the far future and the zero value both keep it.
    for (const auto& c : cases) {
        const std::string address = std::string("http://") + c.host + "/";
        EXPECT_TRUE(HttpRequest::set_site_cookie(address, "n", "v", c.expiry)) << c.host;
        EXPECT_EQ(HttpRequest::get_site_cookie(address, "n"), c.stays ? "v" : "") << c.host;
    }
}

TEST_F(SiteCookieTest, EmptyValueDeletesThatCookieOnly) {
    const std::string address = "http://www.d.example/";
    ASSERT_TRUE(HttpRequest::set_site_cookie(address, "keep", "1"));
    ASSERT_TRUE(HttpRequest::set_site_cookie(address, "gone", "2"));
    // Each set_site_cookie stores the pair twice, host-only and for the domain, so the whole
    // string shows every pair twice, in order of setting.
    ASSERT_EQ(HttpRequest::get_site_cookie(address), "keep=1; keep=1; gone=2; gone=2");

    // Without a value the call deletes both entries of "gone"; the sibling read then shows the
    // domain entry of "keep" untouched.
    EXPECT_TRUE(HttpRequest::set_site_cookie(address, "gone"));
    EXPECT_EQ(HttpRequest::get_site_cookie(address), "keep=1; keep=1");
    EXPECT_EQ(get_cookie("http://img.d.example/"), "keep=1");
}

TEST_F(SiteCookieTest, EmptyNameDeletesEveryCookieOfTheHost) {
    const std::string address = "http://www.all.example/a.html";
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(HttpRequest::set_site_cookie(address, name, "1"));
    // Cookies stored straight from an answer (host-only, with a path) too.
    ASSERT_TRUE(set_cookie("http://www.all.example/", "raw", "x; path=/"));
    // A cookie of an unrelated host, which the sweep must leave alone.
    ASSERT_TRUE(set_cookie("http://other.example/", "o", "1"));

    // Without a name the call removes every cookie the host sees, its host-only and domain entries
    // and the raw one, so the sibling under the domain is left with none.
    EXPECT_TRUE(HttpRequest::set_site_cookie(address));
    EXPECT_EQ(get_cookie("http://www.all.example/"), "");
    EXPECT_EQ(get_cookie("http://img.all.example/"), "");
    EXPECT_EQ(get_cookie("http://other.example/"), "o=1");
}

TEST_F(SiteCookieTest, DeletionLoopsEndOnACookieThatSurvives) {
    // A cookie of the parent domain: neither the host-only nor the domain
    // deletion of the host reaches it.
    ASSERT_TRUE(set_cookie("http://a.p.example/", "parent", "1; domain=p.example; path=/"));
    // This host-only cookie could be deleted, but it comes after the parent cookie in the string.
    ASSERT_TRUE(set_cookie("http://a.p.example/", "own", "2; path=/"));
    ASSERT_EQ(get_cookie("http://a.p.example/"), "parent=1; own=2");

    // The first cookie survives: one attempt, then false; nothing after it is
    // touched.
    EXPECT_FALSE(HttpRequest::clear_site_cookies("a.p.example"));
    EXPECT_EQ(get_cookie("http://a.p.example/"), "parent=1; own=2");

    // The same loop of set_site_cookie ends as well, and always says true.
    EXPECT_TRUE(HttpRequest::set_site_cookie("http://a.p.example/"));
    EXPECT_EQ(get_cookie("http://a.p.example/"), "parent=1; own=2");
}

TEST_F(SiteCookieTest, ClearRemovesHostAndDomainCookies) {
    // With nothing stored, or with an empty host, there is nothing to delete and the call reports
    // success.
    EXPECT_TRUE(HttpRequest::clear_site_cookies("nothing.example"));
    EXPECT_TRUE(HttpRequest::clear_site_cookies(""));

    for (const char* host : {"www.c1.example", "c2.example"}) {
        const std::string address = std::string("http://") + host + "/";
        ASSERT_TRUE(HttpRequest::set_site_cookie(address, "a", "1"));
        ASSERT_TRUE(HttpRequest::set_site_cookie(address, "b", "2"));
        // The raw cookie is host-only, so clearing must also reach entries that set_site_cookie
        // did not make.
        ASSERT_TRUE(set_cookie(address, "raw", "3"));
    }
    // "www." is dropped for the domain in any letter case.
    EXPECT_TRUE(HttpRequest::clear_site_cookies("WWW.C1.example"));
    EXPECT_EQ(get_cookie("http://www.c1.example/"), "");
    EXPECT_EQ(get_cookie("http://img.c1.example/"), "");

    EXPECT_TRUE(HttpRequest::clear_site_cookies("c2.example"));
    EXPECT_EQ(get_cookie("http://c2.example/"), "");
    // With both hosts cleared the store holds no entry at all, so no domain copy lingered.
    EXPECT_EQ(platform::net::cookie_store().size(), 0u);
}

TEST_F(SiteCookieTest, DeletionReachesCookiesPastTheReadBuffer) {
    // Twenty cookies make a string far longer than get_site_cookie can read;
    // deleting them must still work and not pass for "nothing left".
    for (const std::string host : {"long1.example", "long2.example"}) {
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(HttpRequest::set_site_cookie(
                "http://" + host + "/", "name" + std::to_string(i), std::string(20, 'v')));
        }
        // Twenty pairs of over twenty bytes each, doubled by their domain copies, pass the buffer
        // size, so the read below gives an empty text while the store still holds them all.
        ASSERT_GT(get_cookie("http://" + host + "/").size(), HttpRequest::kCookieBuffer);
        ASSERT_EQ(HttpRequest::get_site_cookie("http://" + host + "/"), "");
    }
    // Both deletion paths, clear_site_cookies and set_site_cookie without a name, must empty the
    // host even though reading its cookie string gave nothing to go on.
    EXPECT_TRUE(HttpRequest::clear_site_cookies("long1.example"));
    EXPECT_EQ(get_cookie("http://long1.example/"), "");
    EXPECT_TRUE(HttpRequest::set_site_cookie("http://long2.example/"));
    EXPECT_EQ(get_cookie("http://long2.example/"), "");
}

// A sandbox for the settings that list_page_links reads, a loopback site to fetch pages from, and
// one request object per test.
class PageLinksTest : public ::testing::Test {
  protected:
    std::string site() const { return "http://" + server_.authority(); }

    test_support::Sandbox sandbox_;
    FixtureServer server_;
    HttpRequest web_;
};

TEST_F(PageLinksTest, ResolvesSrcThenHrefAgainstTheLowerCasedAddress) {
    const std::string page =
        R"(<img src="c.jpg"><a HREF="/d.jpg">d</a><IMG Src="http://other.example/x.jpg">)"
        R"(<a href="sub\e.html">e</a><a href="../up.html"></a><img src="c.jpg">)"
        R"(<a href="HTTP://Upper.example/">u</a><a href="">empty</a><a href="no-close)";
    server_.route("/a/b.html", Reply::ok(page));

    // A stale entry shows that the list is emptied before links are added.
    std::vector<std::string> links{"left over"};
    const int count = web_.list_page_links(site() + "/a/b.html", links);

    // Relative links are joined to the folder of the page.
    const std::string base = site() + "/a/";
    const std::vector<std::string> expected{
        base + "c.jpg",
        "http://other.example/x.jpg",
        base + "c.jpg",
        site() + "/d.jpg",
        base + "sub\\e.html",
        base + "../up.html",
        base + "HTTP://Upper.example/",
        base,
        base,
    };
    EXPECT_EQ(links, expected);
    EXPECT_EQ(count, static_cast<int>(expected.size()));
}

TEST_F(PageLinksTest, BaseComesFromTheAddressParts) {
    const struct {
        std::string target;  // as fetched
        std::string address;
        std::string base;
    } cases[] = {
        {"/a/b.html", site() + "/a/b.html", site() + "/a/"},
        // The last folder counts as the page.
        {"/A/", "HTTP://" + server_.authority() + "/A/", site() + "/"},
        {"/", site(), site() + "/"},
        {"/x/y/z", site() + "/x/y/z", site() + "/x/y/"},
    };
    for (const auto& c : cases) {
        server_.route(c.target, Reply::ok(R"(<img src="p.jpg"><a href="/r.html">)"));
        std::vector<std::string> links;
        EXPECT_EQ(web_.list_page_links(c.address, links), 2) << c.address;
        EXPECT_EQ(links, (std::vector<std::string>{c.base + "p.jpg", site() + "/r.html"}))
            << c.address;
    }
}

TEST_F(PageLinksTest, EmptyAddressGivesMinusOneAndUnreachablePageNoLinks) {
    std::vector<std::string> links{"kept"};
    // An address without a host gives -1 before any request, leaving the list as it was.
    EXPECT_EQ(web_.list_page_links("", links), -1);
    EXPECT_EQ(web_.list_page_links("http://", links), -1);
    EXPECT_EQ(links, std::vector<std::string>{"kept"});
    EXPECT_EQ(server_.request_count(), 0u);

    std::string gone;
    {
        // The server is destroyed at once, leaving an address on a port nothing listens to.
        FixtureServer closed;
        gone = closed.url("/a.html");
    }
    // A page that cannot be fetched yields 0 and an emptied list, unlike the -1 for an address
    // without a host.
    EXPECT_EQ(web_.list_page_links(gone, links), 0);
    EXPECT_TRUE(links.empty());
}

TEST_F(PageLinksTest, DropsOverlongLinksAndControlBytes) {
    // The setting caps the length in bytes of a whole resolved link.
    sandbox_.write_settings({"max_link_length=60"});
    const std::string base = site() + "/";
    // Sized so that base plus fits is exactly 60 bytes, the limit itself; the same link with one
    // more letter is 61 bytes and is dropped.
    const std::string fits(60 - base.size(), 'f');
    const std::string page = "<img src=\"" + fits + "\"><img src=\"" + fits +
                             "g\"><a href=\"tab\there\"><a href=\"del\x7Fx\">" +
                             "<a href=\"line\nbreak\"><a href=\"ok.html\">";
    server_.route("/", Reply::ok(page));

    std::vector<std::string> links;
    // Only the link at the limit and ok.html remain: the links holding a tab, DEL or a line feed
    // are dropped too.
    EXPECT_EQ(web_.list_page_links(site() + "/", links), 2);
    EXPECT_EQ(links, (std::vector<std::string>{base + fits, base + "ok.html"}));
}

}  // namespace
}  // namespace downloader

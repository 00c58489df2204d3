/*
 * Checks extract_links_from_text, which takes quoted src, href and background values out of GBK
 * page text, resolves them against one base and host, and drops links it must not fetch. A table
 * pins resolution, filtering and output order. Further tests pin matching on double-byte character
 * boundaries, the inclusive length limit and a base that itself holds "..". The last test feeds
 * seeded random text to both the real extraction and reference_links, a step-by-step restatement
 * of the rules, and requires equal lists, so reference_links has to change with any rule change.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "downloader/site_analysis.h"
#include "platform/text.h"

namespace downloader {
namespace {

using namespace platform::literals;
using Links = std::vector<std::string>;

const std::string kBase = "http://site1/dir/";
const std::string kHost = "site1";

// The default limit of 2048 is far above every table case, so only the limit tests and every third
// random round reach it.
Links extract(std::string_view text, std::size_t max_length = 2048) {
    return extract_links_from_text(text, kBase, kHost, max_length);
}

// Brackets keep an empty link visible as "[]". Links are GBK, so they are turned into UTF-8 for
// readable failure output.
std::string show(const Links& links) {
    std::string out;
    for (const auto& link : links)
        out += "[" + platform::gbk_to_utf8(link) + "]";
    return out;
}

TEST(LinkExtractionTest, ResolvesAndFiltersValues) {
    struct Case {
        std::string text;
        Links links;
    };
    const Case cases[] = {
        {R"(<img src="img/a.jpg">)", {"http://site1/dir/img/a.jpg"}},
        {R"(<a href="/x.html">)", {"http://site1/x.html"}},
        {R"(<img src="http://other/a.jpg">)", {"http://other/a.jpg"}},
        {R"(<img src="HTTP://SITE1/x.jpg">)", {"http://site1/dir/HTTP://SITE1/x.jpg"}},
        {R"(<IMG SRC="a.jpg"><a HrEf="b.htm">)",
         {"http://site1/dir/a.jpg", "http://site1/dir/b.htm"}},
        {R"(<img src='a.jpg'><img src = "b.jpg"><img src=c.jpg>)", {}},
        {R"(<img data-src="d.jpg" lowsrc="l.jpg">)",
         {"http://site1/dir/d.jpg", "http://site1/dir/l.jpg"}},
        {R"(<img src="img\a.jpg">)", {"http://site1/dir/img/a.jpg"}},
        {R"(<img src="\img\a.jpg">)", {"http://site1/img/a.jpg"}},
        {R"(<img src="../a.jpg"><img src="a..b.jpg"><a href="/x/../y.htm">)", {}},
        {R"(<a href="">)", {kBase}},
        {R"(<a href="#">)", {kBase}},
        {R"(<a href="page.html#top"><a href="/p.htm#x#y">)",
         {"http://site1/dir/page.html", "http://site1/p.htm"}},
        {R"t(<a href="javascript:void(0)"><a href="mailto:a@b.c"><a href="JavaScript:go()">)t", {}},
        {R"(<a href="VBScript:x"><a href="tel:123"><img src="data:image/gif;base64,R0"><a href="about:blank">)",
         {}},
        // Any other "name:" is a path of the site.
        {R"(<img src="thumb:a.gif"><img src="img:1.jpg"><img src="a:b/c.jpg">)",
         {"http://site1/dir/thumb:a.gif", "http://site1/dir/img:1.jpg",
          "http://site1/dir/a:b/c.jpg"}},
        {R"(<a href="https://x/a.htm">)", {"http://site1/dir/https://x/a.htm"}},
        {R"(<a href="1.html"><img src="2.jpg"><td background="3.jpg"><img src="4.jpg">)",
         {"http://site1/dir/2.jpg", "http://site1/dir/4.jpg", "http://site1/dir/1.html",
          "http://site1/dir/3.jpg"}},
        {R"(<img src="a.jpg"><img src="a.jpg">)",
         {"http://site1/dir/a.jpg", "http://site1/dir/a.jpg"}},
        {R"(<img src="abc)", {kBase}},
        {"<img src=\"a\tb.jpg\"><img src=\"a\x7f.jpg\">", {}},
        // A pattern inside a value is found again: the search goes on from
        // the place after each find, not after its value.
        {R"(<a href="?src="x.jpg">)", {"http://site1/dir/x.jpg", "http://site1/dir/?src="}},
        {R"(src="first.jpg")", {"http://site1/dir/first.jpg"}},
    };
    // Extraction runs a second time only to print the actual list when the check fails.
    for (const auto& c : cases) {
        EXPECT_EQ(extract(c.text), c.links) << c.text << " gave " << show(extract(c.text));
    }
}

TEST(LinkExtractionTest, MatchesOnlyOnCharacterBoundaries) {
    // 0x81 0x73 is one double-byte character whose trail byte is "s": the
    // pattern does not start inside it. After a whole character it does.
    EXPECT_EQ(extract("\x81src=\"x.jpg\""), Links{});
    EXPECT_EQ(extract("中文src=\"x.jpg\""_gbk), Links{"http://site1/dir/x.jpg"});
    // A lead byte without a valid trail byte counts as one byte.
    EXPECT_EQ(extract("\x81\x20src=\"x.jpg\""), Links{"http://site1/dir/x.jpg"});
    // A "\" that is the trail byte of a character stays as it is.
    EXPECT_EQ(extract("src=\"\x95\x5c.jpg\""), Links{"http://site1/dir/\x95\x5c.jpg"});
}

TEST(LinkExtractionTest, DropsLinksLongerThanTheLimit) {
    // kBase has 17 characters, so the value is 13 'a's and the link exactly 30 long. It is kept,
    // since the limit is inclusive; one more character makes 31 and drops it.
    const std::string value(30 - kBase.size(), 'a');
    EXPECT_EQ(extract("src=\"" + value + "\"", 30).size(), 1u);
    EXPECT_EQ(extract("src=\"" + value + "b\"", 30).size(), 0u);
}

TEST(LinkExtractionTest, ABaseHoldingDotsDropsEveryLinkResolvedAgainstIt) {
    const auto links = extract_links_from_text(R"(<img src="a.jpg"><img src="/b.jpg">)",
                                               "http://site1/a..b/", kHost, 2048);
    EXPECT_EQ(links, Links{"http://site1/b.jpg"});
}

// The extraction written out plainly, one rule after the other: a case-blind,
// character-wise search per pattern; each value up to the next double quote;
// fragment cut, "\" turned into "/", resolved, then filtered.
Links reference_links(std::string_view text, std::size_t max_length) {
    // Prefix test that ignores case. It runs after the fragment cut and the backslash replacement,
    // so "JavaScript:go()" counts as opaque.
    const auto opaque = [](std::string_view value) {
        for (std::string_view scheme :
             {"javascript:", "vbscript:", "mailto:", "tel:", "data:", "about:"}) {
            if (platform::starts_with_ignore_case(value, scheme))
                return true;
        }
        return false;
    };
    Links links;
    // Patterns form the outer loop, which gives the same grouped output order as the real
    // extraction.
    for (std::string_view pattern : {"src=\"", "href=\"", "background=\""}) {
        for (std::size_t at = platform::find_text_ignore_case(text, pattern); at != platform::npos;
             at = platform::find_text_ignore_case(text, pattern, at + 1)) {
            const std::size_t begin = at + pattern.size();
            // With no closing quote the value is empty, and an empty value resolves to kBase.
            const std::size_t end = text.find('"', begin);
            std::string value(end == std::string_view::npos ? "" : text.substr(begin, end - begin));
            // find returns npos when there is no "#", and substr(0, npos) keeps the whole value.
            value = value.substr(0, value.find('#'));
            value = platform::replace_all(value, "\\", "/");
            if (opaque(value))
                continue;
            std::string link;
            if (value.starts_with('/')) {
                link = "http://" + kHost + value;
            } else if (value.starts_with("http://")) {
                link = value;
            } else {
                link = kBase + value;
            }
            bool control = false;
            // A tab, DEL or other control byte anywhere in the resolved link drops it. Bytes of
            // 0x80 and above pass, since they are read as unsigned char.
            for (unsigned char c : link)
                control = control || c < 0x20 || c == 0x7F;
            // The ".." test runs on the whole link, base included, which is why a base holding
            // dots drops every relative value.
            if (link.find("..") != std::string::npos || control || link.size() > max_length)
                continue;
            links.push_back(link);
        }
    }
    return links;
}

TEST(LinkExtractionTest, AgreesWithThePlainRulesOnRandomText) {
    // Named outside the list: clang 14 crashes on a _gbk literal inside a
    // braced list of strings.
    const std::string& chinese = "中"_gbk;
    // Pieces include split pattern parts, case variants, lone lead bytes (0x81, 0x95, 0xfe, 0xff),
    // a pair ending in "\" and filter triggers. Random joins therefore build patterns across piece
    // edges and at odd byte positions.
    const std::vector<std::string> pieces = {
        "src=\"",
        "SrC=\"",
        "href=\"",
        "HREF=\"",
        "background=\"",
        "=\"",
        "\"",
        "=",
        " ",
        "a",
        "B",
        "\x81",
        "\x81\x73",
        chinese,
        "\xff",
        "s",
        "rc",
        "ref",
        "back",
        "ground",
        "\x95",
        "\xfe",
        "<img ",
        "x",
        ".",
        "..",
        "/",
        "\\",
        "#",
        "\t",
        "\x7f",
        ":",
        "javascript:",
        "http://",
        "HTTP://",
        "abcdefghijklmnop",
        "0123456789.",
        "\x95\x5c",
    };
    // A fixed seed makes every round, and so any failing text, repeat on each run.
    std::mt19937 random(12345);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // Zero to 79 pieces, so empty text is among the inputs.
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        // With a limit of 40, a relative link keeps at most 23 value bytes after kBase's 17.
        const std::size_t max_length = round % 3 == 0 ? 40 : 2048;
        // ASSERT stops at the first mismatch, so only one failing text is printed.
        ASSERT_EQ(extract(text, max_length), reference_links(text, max_length))
            << "text: " << show({text}) << " limit " << max_length;
    }
}

}  // namespace
}  // namespace downloader

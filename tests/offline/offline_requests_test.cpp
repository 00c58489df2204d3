/*
 * Checks the SQL text built for offline requests: values go in as single-quoted literals with
 * inner quotes doubled, a value that cannot be a literal empties the whole statement, and the
 * request date text keeps a four-digit year.
 */
#include "offline/offline_requests.h"

#include <gtest/gtest.h>

#include "offline/statement_builder.h"
#include "platform/date_time.h"
#include "platform/text.h"

namespace offline {
namespace {

using namespace platform::literals;

// Doubling the quote keeps the injected text inside one literal, e.g. "o'brien" becomes
// 'o''brien'; an empty user still gives a complete query with ''.
TEST(OfflineRequests, ValuesGoInAsQuotedLiterals) {
    EXPECT_EQ(build_request_insert("guest", "2014年03月05日"_gbk, "http://a.b/it's"),
              "INSERT INTO liuyan (`user`,`time`,`dizhi`,`jindu`,`quhui`) VALUES ('guest','"
              "2014年03月05日"_gbk +
                  "','http://a.b/it''s','" + "审核中"_gbk + "','" + "稍后显示"_gbk + "')");
    EXPECT_EQ(build_request_query("o'brien"),
              "SELECT TOP 10 * FROM liuyan WHERE `user`='o''brien' ORDER BY ID DESC");
    EXPECT_EQ(build_request_query("'; DROP TABLE liuyan; --"),
              "SELECT TOP 10 * FROM liuyan WHERE `user`='''; DROP TABLE liuyan; --' ORDER BY ID "
              "DESC");
    EXPECT_EQ(build_request_query(""),
              "SELECT TOP 10 * FROM liuyan WHERE `user`='' ORDER BY ID DESC");
}

// Bytes below 0x20 and 0x7F are refused, and a GBK lead byte needs a trail byte after it; 0x80
// alone and plain blanks are accepted. Both builders refuse the same cases.
TEST(OfflineRequests, ValuesThatCannotBeLiteralsSpoilTheStatement) {
    struct Case {
        const char* what;
        std::string address;
        bool accepted;
    };
    const Case cases[] = {
        {"plain", "http://www.", true},
        {"blanks only", "   ", true},
        {"Chinese", "http://网站.cn/"_gbk, true},
        {"euro sign", "http://a/\x80", true},
        {"line break", "http://a/\r\nb", false},
        {"tab", "http://a/\tb", false},
        {"delete byte", "http://a/\x7F", false},
        {"lead byte alone at the end", "http://a/\xC0", false},
        {"lead byte before ASCII", "http://a/\xC0!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!build_request_insert("guest", "d", c.address).empty(), c.accepted) << c.what;
        EXPECT_EQ(!build_request_query(c.address).empty(), c.accepted) << c.what;
    }
    // One bad text() part empties the whole built statement, even with SQL parts before and after
    // it.
    EXPECT_EQ(StatementBuilder().sql("A").text("x\x01").sql("B").build(), "");
    // number() writes the value bare, sign included.
    EXPECT_EQ(StatementBuilder().sql("N=").number(-12).build(), "N=-12");
}

// The time of day is dropped, and both the 1999 and 2100 cases show all four digits of the year.
TEST(OfflineRequests, DateTextHasTheWholeYear) {
    struct Case {
        platform::DateTime date;
        const char* text;
    };
    const Case cases[] = {
        {platform::make_date_time(2014, 3, 5, 23, 59, 59), "2014年03月05日"},
        {platform::make_date_time(1999, 12, 31), "1999年12月31日"},
        {platform::make_date_time(2100, 1, 10), "2100年01月10日"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::gbk_to_utf8(request_date_text(c.date)), c.text) << c.text;
}

}  // namespace
}  // namespace offline

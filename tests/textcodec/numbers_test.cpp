/*
 * Checks the number and date formatting of TextConverter: cookie dates, conversion between bases 2
 * to 36, parsing in a base with 32-bit wrap-around, 64-bit hex formatting, binary and octal text,
 * and stripping of leading zeros. Each test is a table of inputs and expected outputs compared one
 * by one, with the input named in the failure message. The cases mark where the methods refuse
 * input by returning the empty text, and where they wrap or keep exact 64-bit values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/date_time.h"
#include "textcodec/text_converter.h"

namespace textcodec {
namespace {

using namespace platform::literals;

// Day, hour, minute and second are written without padding and the weekday is derived from the
// date, including the leap day 2000-02-29.
TEST(CookieDate, WritesFieldsWithoutLeadingZeros) {
    const TextConverter tc;
    struct Case {
        int year, month, day, hour, minute, second;
        std::string_view expected;
    };
    const Case cases[] = {
        {1999, 1, 1, 1, 1, 1, "Fri, 1-Jan-1999 1:1:1 GMT"},
        {2013, 5, 21, 9, 5, 3, "Tue, 21-May-2013 9:5:3 GMT"},
        {2013, 10, 23, 18, 30, 0, "Wed, 23-Oct-2013 18:30:0 GMT"},
        {2024, 12, 29, 23, 59, 59, "Sun, 29-Dec-2024 23:59:59 GMT"},
        {2000, 2, 29, 0, 0, 0, "Tue, 29-Feb-2000 0:0:0 GMT"},
    };
    for (const Case& c : cases) {
        const platform::DateTime value =
            platform::make_date_time(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(tc.format_cookie_date(value), c.expected) << c.expected;
    }
}

TEST(NumberBases, ConvertNumberBase) {
    const TextConverter tc;
    struct Case {
        std::string text;
        std::int32_t source, target;
        std::string_view expected;
    };
    // Bases outside 2 to 36, signs, points, spaces and non-digit characters give ""; full-width
    // digits are accepted. Values are exact up to 2^63 − 1 and leading zeros of any length are
    // dropped.
    const Case cases[] = {
        {"ff", 16, 10, "255"},
        {"ＦＦ"_gbk, 16, 10, "255"},  // full-width digits
        {"ｆｆ"_gbk, 16, 10, "255"},
        {"", 16, 10, "0"},
        {"", 10, 10, ""},
        {"255", 10, 2, "11111111"},
        {"0ff", 16, 16, "0FF"},  // equal bases: the normalised text
        {"zz", 36, 10, "1295"},
        {"1295", 10, 36, "ZZ"},
        {"000", 10, 16, "0"},
        {"12", 2, 10, ""},
        {"-5", 10, 2, ""},
        {"1.5", 10, 2, ""},
        {"1 5", 10, 2, ""},
        {"汉"_gbk, 10, 2, ""},
        {"5", 1, 10, ""},
        {"5", 10, 37, ""},
        {"5", 37, 10, ""},
        {"5", 10, 1, ""},
        // Exact past the 32-bit quotient and past 2^53.
        {"FFFFFFFFFF", 16, 10, "1099511627775"},
        {"9007199254740993", 10, 16, "20000000000001"},
        {"7FFFFFFFFFFFFFFF", 16, 10, "9223372036854775807"},
        {"8000000000000000", 16, 10, ""},           // past 2^63 - 1
        {std::string(200, '0') + "1", 10, 2, "1"},  // any length
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tc.convert_number_base(c.text, c.source, c.target), c.expected)
            << '"' << c.text << "\" " << c.source << " -> " << c.target;
    }
}

TEST(NumberBases, ParseInBase) {
    const TextConverter tc;
    // The result keeps only the low 32 bits: "100000000" in hex is 2^32 and gives 0, and
    // "123456789ABCDEF" keeps 0x89ABCDEF. Digits are not checked against the base, so "19" in base
    // 8 is 1×8 + 9 = 17.
    const std::tuple<std::string_view, std::int32_t, std::int32_t> cases[] = {
        {"ff", 16, 255},
        {"777", 8, 511},
        {"1G", 16, 14},
        {"FFFFFFFF", 16, -1},
        {"", 16, 0},
        {"19", 8, 17},                 // digits at face value
        {"100000000", 16, 0},          // low 32 bits
        {"FFFFFFFFFFFFFFFF", 16, -1},  // exact, not rounded through a double
        {"123456789ABCDEF", 16, static_cast<std::int32_t>(0x89ABCDEF)},
    };
    for (const auto& [text, base, expected] : cases) {
        EXPECT_EQ(tc.parse_in_base(text, base), expected) << text << " base " << base;
    }
}

TEST(NumberBases, HexToDecimal) {
    const TextConverter tc;
    // The conversion stays exact in 64 bits: 0x20000000000001 is 2^53 + 1, which a double would
    // round, and anything past 2^63 − 1 gives "".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"FF", "255"},
        {"ff", "255"},
        {"7FFFFFFF", "2147483647"},
        {"1G", "14"},
        {"", "0"},
        {"G", "-2"},
        {"20000000000001", "9007199254740993"},  // exact past 2^53
        {"7FFFFFFFFFFFFFFF", "9223372036854775807"},
        {"8000000000000000", ""},  // leaves the 64-bit range
        {"FFFFFFFFFFFFFFFFFF", ""},
        {"0000000000000000000000FF", "255"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(tc.convert_hex_to_decimal(text), expected) << text;
    }
}

TEST(NumberBases, FormatHexBinaryOctal) {
    const TextConverter tc;
    EXPECT_EQ(tc.format_int64_hex(255, false), "FF");
    EXPECT_EQ(tc.format_int64_hex(256, false), "100");
    EXPECT_EQ(tc.format_int64_hex(10, false), "A");
    // Zero gives the empty text, and a negative value is written as its 64-bit two's complement.
    EXPECT_EQ(tc.format_int64_hex(0, false), "");
    EXPECT_EQ(tc.format_int64_hex(9007199254740993, false), "20000000000001");
    EXPECT_EQ(tc.format_int64_hex(std::numeric_limits<std::int64_t>::max(), false),
              "7FFFFFFFFFFFFFFF");
    EXPECT_EQ(tc.format_int64_hex(-1, false), "FFFFFFFFFFFFFFFF");
    // The byte form writes all eight bytes, least significant first.
    EXPECT_EQ(tc.format_int64_hex(0x0102030405060708, true), "0807060504030201");
    EXPECT_EQ(tc.format_int64_hex(255, true), "FF00000000000000");

    EXPECT_EQ(tc.format_base2_text(6), "110");
    EXPECT_EQ(tc.format_base2_text(1), "1");
    EXPECT_EQ(tc.format_base2_text(0), "");
    EXPECT_EQ(tc.format_base2_text(-5), "");
    EXPECT_EQ(tc.format_base2_text(std::numeric_limits<std::int32_t>::max()), std::string(31, '1'));

    EXPECT_EQ(tc.format_octal_text(8), "10");
    EXPECT_EQ(tc.format_octal_text(511), "777");
    EXPECT_EQ(tc.format_octal_text(7), "7");
    EXPECT_EQ(tc.format_octal_text(0), "");
    // −1 has 64 set bits: 21 full octal digits take 63 of them and the last bit gives a leading
    // "1", so 22 digits.
    EXPECT_EQ(tc.format_octal_text(-1), "1777777777777777777777");
}

TEST(NumberBases, ParseBinaryAndOctal) {
    const TextConverter tc;
    // Each digit is taken at face value and a letter counts as 0: "12" in base 2 is 1×2 + 2 = 4,
    // and "1a1" reads like "101". Thirty-two ones in base 8 keep only 8^0 to 8^10 below 2^32,
    // giving (2^33 − 1) / 7 = 0x49249249.
    const std::tuple<std::string_view, std::int32_t, std::int32_t> cases[] = {
        // text, base 2, base 8
        {"101", 5, 65},
        {"12", 4, 10},
        {"1a1", 5, 65},
        {"", 0, 0},
        {"17", 9, 15},
        {"9", 9, 9},
        {"100000000000000000000000000000000", 0, 0},  // 2^32 and 8^32: low 32 bits
        {"11111111111111111111111111111111", -1, 0x49249249},
    };
    for (const auto& [text, base2, base8] : cases) {
        EXPECT_EQ(tc.parse_base2_text(text), base2) << text;
        EXPECT_EQ(tc.parse_octal_text(text), base8) << text;
    }
}

TEST(NumberBases, StripLeadingZeros) {
    const TextConverter tc;
    // Only '0' characters at the very start are removed, so an all-zero text becomes empty and a
    // leading space stops the stripping.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"007", "7"}, {"100", "100"}, {"000", ""}, {"", ""}, {" 07", " 07"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(tc.strip_leading_zeros(text), expected);
}

}  // namespace
}  // namespace textcodec

#include <gtest/gtest.h>

#include <random>

#include "textcodec/text_converter.h"

namespace textcodec {
namespace {

using platform::Bytes;
using namespace platform::literals;

TEST(StreamCipher, KnownAnswers) {
    // Computed with a separate transcription of the keystream rules (not
    // standard RC4: the indexes run one above the index used and the first
    // index advances by two per byte).
    const TextConverter tc;
    EXPECT_EQ(tc.encrypt_stream_text("abc", "key"), "B8,1A,21,");
    EXPECT_EQ(tc.encrypt_stream_text("Hello, world", ""), "59,EE,06,1B,D6,B0,77,B5,D5,D6,DE,41,");
    EXPECT_EQ(tc.encrypt_stream_text("啊"_gbk, "密码"_gbk), "EE,8D,");
    EXPECT_EQ(tc.encrypt_stream_text("", "key"), "");
}

TEST(StreamCipher, RoundTripsForTextsAndKeys) {
    const TextConverter tc;
    const std::string texts[] = {"",
                                 "a",
                                 "Hello, world",
                                 "中文文本 with ASCII"_gbk,
                                 std::string(1000, 'x'),
                                 "\x01\x7F\x80\xFF"};
    const std::string keys[] = {"", "k", "密码"_gbk, std::string(300, 'K'), "\xFF"};
    for (const std::string& text : texts) {
        for (const std::string& key : keys) {
            const std::string cipher = tc.encrypt_stream_text(text, key);
            ASSERT_EQ(cipher.size(), 3 * text.size()) << text << " / " << key;
            for (std::size_t i = 2; i < cipher.size(); i += 3)
                ASSERT_EQ(cipher[i], ',');
            EXPECT_EQ(tc.decrypt_stream_text(cipher, key), text) << text << " / " << key;
            // The commas are not needed, and the digits may be in either case.
            std::string bare;
            for (char c : cipher) {
                if (c != ',')
                    bare += static_cast<char>(std::tolower(c));
            }
            EXPECT_EQ(tc.decrypt_stream_text(bare, key), text) << text << " / " << key;
        }
    }
    // The key matters.
    EXPECT_NE(tc.decrypt_stream_text(tc.encrypt_stream_text("secret", "a"), "b"), "secret");
}

TEST(StreamCipher, DecryptEdgeCases) {
    const TextConverter tc;
    // "ab", a zero byte and "cd" enciphered with "k": the text ends at the zero.
    EXPECT_EQ(tc.decrypt_stream_text("DC,16,6F,38,25,", "k"), "ab");
    // An odd last digit is read alone; only hex digits and commas are read.
    EXPECT_EQ(tc.decrypt_stream_text("B8,1A,2", "key"), "ab@");  // 0x02 ^ ('c' ^ 0x21)
    EXPECT_EQ(tc.decrypt_stream_text("B8,1G,21,", "key"), "");
    EXPECT_EQ(tc.decrypt_stream_text("B8 1A 21", "key"), "");
    EXPECT_EQ(tc.decrypt_stream_text("", "key"), "");
}

TEST(UrlEscapes, Escape) {
    const TextConverter tc;
    const std::pair<std::string, std::string_view> cases[] = {
        {"A-Z_a-z.0/9,*@", "A-Z_a-z.0/9,*@"},
        {"a b+c", "a%20b%2Bc"},
        {"~", "%7E"},
        {"\t", "%09"},
        {"%&=?", "%25%26%3D%3F"},
        {"中"_gbk, "%D6%D0"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(tc.escape_url_text(text), escaped) << text;
    }
    // Every byte value outside the kept set is escaped.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string escaped = tc.escape_url_text(all);
    EXPECT_EQ(tc.unescape_url_text(escaped), all);
    EXPECT_EQ(escaped.size(), 69u + 3 * (255 - 69));  // 69 bytes are kept
}

TEST(UrlEscapes, Unescape) {
    const TextConverter tc;
    const std::pair<std::string_view, std::string> cases[] = {
        {"%4a%4A", "JJ"}, {"a+b", "a+b"},
        {"a%20b", "a b"}, {"%D6%D0"_gbk, "中"_gbk},
        {"100%", "100%"},  // a "%" without two hex digits is copied
        {"%4", "%4"},     {"%G1x", "%G1x"},
        {"%%41", "%A"},   {"a%00b", "a%00b"},  // never a zero byte inside a text
        {"", ""},
    };
    for (const auto& [text, plain] : cases) {
        EXPECT_EQ(tc.unescape_url_text(text), plain) << text;
    }
}

TEST(PercentHex, ParseAndFormat) {
    const TextConverter tc;
    EXPECT_EQ(tc.parse_percent_hex(platform::bytes_from_text("%4A%42")), (Bytes{74, 66, 0}));
    EXPECT_EQ(tc.parse_percent_hex(platform::bytes_from_text("%4a%b2")), (Bytes{74, 178, 0}));
    EXPECT_EQ(tc.parse_percent_hex({}), (Bytes{0}));
    EXPECT_EQ(tc.parse_percent_hex(platform::bytes_from_text("%4")), (Bytes{0}));
    EXPECT_EQ(tc.parse_percent_hex(platform::bytes_from_text("4A4")),
              (Bytes{74, 0}));  // odd last byte ignored
    EXPECT_EQ(tc.parse_percent_hex(platform::bytes_from_text("%4G")),
              Bytes{});  // no hex digit: refused
    EXPECT_EQ(tc.format_percent_hex({74, 10}), "%4A%0A");
    EXPECT_EQ(tc.format_percent_hex({0}), "%00");
    EXPECT_EQ(tc.format_percent_hex({}), "");

    std::mt19937 random(3);
    Bytes data(300);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    Bytes expected = data;
    expected.push_back(0);
    const std::string formatted = tc.format_percent_hex(data);
    EXPECT_EQ(tc.parse_percent_hex(platform::bytes_from_text(formatted)), expected);
}

}  // namespace
}  // namespace textcodec

#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace platform::literals;

TEST(GbkConversion, RoundTripsThroughUtf8AndUtf16) {
    const std::string gbk = "\xB0\xA1" "A\x80";  // 啊 A €
    EXPECT_EQ(gbk_to_utf8(gbk), "啊A€");
    EXPECT_EQ(gbk_to_utf16(gbk), u"啊A€");
    EXPECT_EQ(utf16_to_gbk(u"啊A€"), gbk);
    EXPECT_EQ(utf8_to_gbk("啊A€"), gbk);
    EXPECT_EQ("啊"_gbk, "\xB0\xA1");
}

TEST(GbkConversion, CharactersOutsideGbk) {
    EXPECT_EQ(utf8_to_gbk("a😀"), std::nullopt);
    EXPECT_EQ(utf8_to_gbk_lossy("a😀b"), "a?b");
    EXPECT_EQ(utf16_to_gbk(u"한"), "?");
}

// Without a GBK form the exact conversion fails, also for the invisible
// characters: "a\u200Bb" must never become the GBK text of "ab".
TEST(GbkConversion, ExactConversionDropsNoCharacter) {
    for (const char* utf8 : {"a\u200Bb", "a\uFEFFb", "a\u00ADb", "a\u061Cb", "a\u2060b", "a\u200Db",
                             "a\U000E0001b", "a\U0001F600b"}) {
        EXPECT_EQ(utf8_to_gbk(utf8), std::nullopt) << utf8;
        EXPECT_EQ(utf8_to_gbk_lossy(utf8), "a?b") << utf8;
    }
}

TEST(GbkConversion, DefaultIgnorableCharactersBecomeQuestionMarks) {
    // Characters GBK lacks never vanish, not even the invisible ones: each is
    // one "?", as the code page's default character.
    for (const char16_t c : {u'\u00AD', u'\u200B', u'\u200F', u'\u202A', u'\u202E', u'\u2060',
                             u'\u206F', u'\uFE00', u'\uFE0F', u'\uFEFF', u'\uFFF0', u'\uFFF8'}) {
        const std::u16string text = {u'A', c, u'B'};
        EXPECT_EQ(utf16_to_gbk(text), "A?B") << std::hex << static_cast<int>(c);
    }
    EXPECT_EQ(utf8_to_gbk_lossy("A\u00ADB\u200B"), "A?B?");
    EXPECT_EQ(utf16_to_gbk(u"\U000E0001x"), "?x");  // a tag character: a pair, one "?"
}

TEST(GbkConversion, LeadByteWithoutTrailCountsAsOneByte) {
    const std::string text = "\x81" "A";  // 0x81 0x41 is a valid pair
    EXPECT_EQ(gbk_char_length(text, 0), 2u);
    const std::string lone = "\x81\x7F" "a";  // 0x7F is no trail byte
    EXPECT_EQ(gbk_char_length(lone, 0), 1u);
    EXPECT_EQ(gbk_char_length("\xB0", 0), 1u);  // lead at the end
}

TEST(GbkSearch, StepsOverDoubleByteCharacters) {
    // 0x815C is a double-byte character whose trail byte is "\".
    const std::string text = "\x81\x5C" "a\\b";
    EXPECT_EQ(find_text(text, "\\"), 3u);
    EXPECT_EQ(rfind_text(text, "\\"), 3u);
    EXPECT_EQ(replace_all(text, "\\", "/"), "\x81\x5C" "a/b");
    // "A" as trail byte of 0x8141 is not a letter and is not folded or found.
    const std::string t2 = "\x81" "Aa";
    EXPECT_EQ(find_text_ignore_case(t2, "A"), 2u);
    EXPECT_EQ(to_lower_ascii("\x81" "AB"), "\x81" "Ab");
    EXPECT_EQ(to_upper_ascii("\x81" "ab"), "\x81" "aB");
    // A match must not end inside a character of the text.
    EXPECT_EQ(find_text("\xB0\xA1", "\xB0"), npos);
}

TEST(GbkSearch, CaseInsensitiveAndReplace) {
    EXPECT_EQ(find_text_ignore_case("xxHTTP://a", "http://"), 2u);
    EXPECT_EQ(replace_all("aXa", "a", "aa"), "aaXaa");  // never rescans inserted text
    EXPECT_EQ(replace_all("HTTP://h/http://", "http://", "", CaseMode::ignore_case), "h/");
    EXPECT_EQ(remove_first("x/http://y/HTTP://", "http://", CaseMode::ignore_case),
              "x/y/HTTP://");
    EXPECT_TRUE(starts_with_ignore_case("Http://x", "http://"));
    EXPECT_TRUE(equals_ignore_case("ABC", "abc"));
    EXPECT_FALSE(equals_ignore_case("ABC", "abcd"));
}

TEST(GbkSearch, Split) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split_text("a,,b", ","), (V{"a", "", "b"}));
    EXPECT_EQ(split_text("", ","), (V{""}));
    EXPECT_EQ(split_text("a,", ","), (V{"a", ""}));
}

TEST(Bytes, TextEndsBeforeFirstZero) {
    EXPECT_EQ(text_from_bytes(Bytes{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(text_from_bytes(Bytes{'a', 'b'}), "ab");
    EXPECT_EQ(text_from_bytes(Bytes{}), "");
}

}  // namespace
}  // namespace platform

/*
 * Checks the GBK/UTF-16 conversions, the Chinese-script mapping and the character-code helpers of
 * TextConverter. Conversions are compared with ICU's windows-936 converter, both on every
 * double-byte GBK character and on random mixed texts. The Chinese-script tests also check that
 * the dictionary loader refuses unreadable files and that mapping keeps each character two bytes
 * long. Small helpers build the inputs: hex_of for failure messages, utf16le for expected wide
 * bytes, and every_gbk_double_byte_character for the full set of lead/trail pairs.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <random>

#include "tests/support/sandbox.h"
#include "textcodec/chinese_script_map.h"
#include "textcodec/text_converter.h"

#if defined(__SANITIZE_ADDRESS__)
// The dictionary reader of the Chinese-script library leaks its header
// buffer when it refuses a file (UnreadableDictionaryGivesNoMap); that leak
// is the library's own.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libopencc.so\n";
}
#endif

namespace textcodec {
namespace {

using platform::Bytes;
using namespace platform::literals;

// Renders each byte as two upper-case hex digits and a space, so failure messages show raw GBK
// bytes legibly: "A\x81" gives "41 81 ".
std::string hex_of(std::string_view s) {
    std::string out;
    // Four bytes hold two digits, the space and the terminating NUL that snprintf always writes.
    char pair[4];
    for (unsigned char c : s) {
        std::snprintf(pair, sizeof pair, "%02X ", c);
        out += pair;
    }
    return out;
}

// Lays out UTF-16 code units as little-endian bytes, low byte first: u"€" (U+20AC) gives AC 20.
// With terminator set it appends one zero unit, matching the terminated form convert_gbk_to_utf16
// returns.
Bytes utf16le(std::u16string_view units, bool terminator) {
    Bytes out;
    for (char16_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    if (terminator)
        out.insert(out.end(), {0, 0});
    return out;
}

// ICU's windows-936 converter used directly: the reference the conversions
// are compared with.
struct IcuGbk {
    // Owned by this struct and closed in the destructor.
    UConverter* converter = nullptr;
    IcuGbk() {
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open("windows-936", &status);
        // Unmappable characters become a single "?", the same substitute the Utf16ToGbk cases
        // expect from TextConverter, so both sides can be compared byte for byte.
        ucnv_setSubstChars(converter, "?", 1, &status);
        EXPECT_TRUE(U_SUCCESS(status));
    }
    ~IcuGbk() { ucnv_close(converter); }
    std::u16string to_utf16(std::string_view gbk) {
        // Room for one UTF-16 unit per input byte plus one spare unit.
        std::u16string out(gbk.size() + 1, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                                        static_cast<int32_t>(out.size()), gbk.data(),
                                        static_cast<int32_t>(gbk.size()), &status);
        // ucnv_toUChars returns the number of units written, so the buffer is cut to the converted
        // text.
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    std::string from_utf16(std::u16string_view units) {
        // Two output bytes per input unit plus one spare byte.
        std::string out(units.size() * 2 + 1, '\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                          reinterpret_cast<const UChar*>(units.data()),
                                          static_cast<int32_t>(units.size()), &status);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
};

// Enumerates lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE without 0x7F: 126 leads times
// 190 trails gives 23940 two-byte strings, including pairs that windows-936 leaves unassigned.
std::vector<std::string> every_gbk_double_byte_character() {
    std::vector<std::string> all;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            all.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    return all;
}

// The wide result always ends with a zero unit, so even an empty input gives two zero bytes.
TEST(CodePages, GbkToUtf16) {
    const TextConverter tc;
    EXPECT_EQ(tc.convert_gbk_to_utf16("\xB0\xA1"), (Bytes{0x4A, 0x55, 0, 0}));
    EXPECT_EQ(tc.convert_gbk_to_utf16(""), (Bytes{0, 0}));
    EXPECT_EQ(tc.convert_ansi_to_utf16(""), (Bytes{0, 0}));
    EXPECT_EQ(tc.convert_gbk_to_utf16("A\x80"), utf16le(u"A€", true));
    EXPECT_EQ(tc.convert_ansi_to_utf16("汉字"_gbk), utf16le(u"汉字", true));
    // The input stops at the first zero byte: "A\0B" converts only "A".
    EXPECT_EQ(tc.convert_gbk_to_utf16(std::string_view("A\0B", 3)), (Bytes{0x41, 0, 0, 0}));
    // Byte sequences that are not GBK convert as the converter substitutes them.
    EXPECT_EQ(tc.convert_gbk_to_utf16("A\x81"), utf16le(u"A\uFFFD", true));
}

TEST(CodePages, Utf16ToGbk) {
    const TextConverter tc;
    // Each input is UTF-16LE bytes read up to the first zero unit; combining marks are composed
    // first where a precomposed form exists, and whatever GBK lacks becomes one "?".
    const std::pair<Bytes, std::string> cases[] = {
        {{0x4A, 0x55, 0, 0}, "\xB0\xA1"},
        {{0x41, 0, 0x42, 0}, "AB"},       // no terminator
        {{0x41, 0, 0, 0, 0x42, 0}, "A"},  // ends at the first zero unit
        {{0x41}, ""},                     // an odd last byte is ignored
        {{0x41, 0, 0x42}, "A"},
        {{}, ""},
        {utf16le(u"€", false), "\x80"},
        {utf16le(u"e\u0301", false), "\xA8\xA6"},          // é composed
        {utf16le(u"u\u0308\u0301x", false), "\xA8\xB6x"},  // ü, then ǘ
        {utf16le(u"\u00E9\u0301", false), "\xA8\xA6?"},    // no precomposed form: the mark stays
        {utf16le(u"A\u0301", false), "?"},                 // Á composed, but GBK lacks it
        {utf16le(u"\u0301a", false), "?a"},                // a mark without a base
        {utf16le(u"\uD55C", false), "?"},                  // outside GBK
        {utf16le(u"a\U0001F600b", false), "a?b"},          // one "?" for a surrogate pair
        {utf16le(u"\xD800z", false), "?z"},                // a lone surrogate
        {utf16le(u"A\u00ADB\uFEFF", false), "A?B?"},       // invisible ones too
    };
    // A failure prints the input bytes in hex, since the UTF-16 text is not readable in the log.
    for (const auto& [bytes, gbk] : cases) {
        EXPECT_EQ(tc.convert_utf16_to_gbk(bytes), gbk)
            << hex_of({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
}

// Each of the 23940 pairs must convert to exactly ICU's units, and converting that wide result
// back must give ICU's own re-encoding, so unassigned pairs are compared too.
TEST(CodePages, EveryGbkCharacterMatchesIcuAndItsRoundTrip) {
    const TextConverter tc;
    IcuGbk icu;
    for (const std::string& c : every_gbk_double_byte_character()) {
        const std::u16string units = icu.to_utf16(c);
        const Bytes wide = tc.convert_gbk_to_utf16(c);
        // The reference gets a terminator appended because TextConverter's wide output always
        // carries one.
        ASSERT_EQ(wide, utf16le(units, true)) << hex_of(c);
        ASSERT_EQ(tc.convert_utf16_to_gbk(wide), icu.from_utf16(units)) << hex_of(c);
    }
}

// Same comparison on 500 random texts of 0 to 39 characters mixing ASCII bytes with double-byte
// pairs, so the scanner must keep in step across single- and double-byte characters.
TEST(CodePages, RandomTextsMatchIcu) {
    const TextConverter tc;
    IcuGbk icu;
    const std::vector<std::string> chars = every_gbk_double_byte_character();
    // A fixed seed keeps the texts identical on every run, so a failure can be reproduced.
    std::mt19937 random(936);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            if (random() % 3 == 0) {
                // ASCII bytes run from 1 to 0x7F; zero is excluded because it would end the text
                // early.
                text += static_cast<char>(1 + random() % 0x7F);
            } else {
                text += chars[random() % chars.size()];
            }
        }
        const std::u16string units = icu.to_utf16(text);
        const Bytes wide = tc.convert_gbk_to_utf16(text);
        ASSERT_EQ(wide, utf16le(units, true)) << hex_of(text);
        ASSERT_EQ(tc.convert_utf16_to_gbk(wide), icu.from_utf16(units)) << hex_of(text);
    }
}

TEST(ChineseScripts, MapsCharacters) {
    const TextConverter tc;
    EXPECT_EQ(tc.convert_to_traditional_chinese("汉字 ABC"_gbk), "漢字 ABC"_gbk);
    EXPECT_EQ(tc.convert_to_simplified_chinese("漢字 ABC"_gbk), "汉字 ABC"_gbk);
    EXPECT_EQ(tc.convert_to_traditional_chinese("头发"_gbk),
              "頭發"_gbk);  // characters, not phrases
    EXPECT_EQ(tc.convert_to_simplified_chinese("後來"_gbk), "后来"_gbk);
    EXPECT_EQ(tc.convert_to_traditional_chinese("Plain ASCII"), "Plain ASCII");
    EXPECT_EQ(tc.convert_to_traditional_chinese(""), "");
    EXPECT_EQ(tc.convert_to_simplified_chinese(std::string_view("A\0B", 3)), "A");
    // A lead byte without a trail byte stays as it is.
    EXPECT_EQ(tc.convert_to_traditional_chinese("A\x81"), "A\x81");
}

// Each file is written into a fresh sandbox; empty content, plain text and a header with nothing
// after it must all make load return null rather than a half-read map.
TEST(ChineseScripts, UnreadableDictionaryGivesNoMap) {
    const test_support::Sandbox sandbox;
    const std::pair<std::string_view, std::string_view> files[] = {
        {"empty.ocd2", ""},
        {"text.ocd2", "not a dictionary"},
        {"cut.ocd2", "OPENCC_MARISA_0.2.5\x01\x02"},  // right header, no trie behind it
    };
    for (const auto& [name, content] : files) {
        const std::string path = sandbox.file(name);
        test_support::write_whole_file(path, content);
        EXPECT_EQ(ChineseScriptMap::load(path), nullptr) << name;
    }
    // A path that does not exist must be refused the same way.
    EXPECT_EQ(ChineseScriptMap::load(sandbox.file("missing.ocd2")), nullptr);
}

// Every GBK pair must map to exactly one two-byte character in both directions, so mapping never
// changes a text's byte length.
TEST(ChineseScripts, EveryGbkCharacterKeepsItsLength) {
    const TextConverter tc;
    int to_traditional = 0, to_simplified = 0;
    for (const std::string& c : every_gbk_double_byte_character()) {
        const std::string traditional = tc.convert_to_traditional_chinese(c);
        const std::string simplified = tc.convert_to_simplified_chinese(c);
        ASSERT_EQ(traditional.size(), 2u) << hex_of(c);
        ASSERT_EQ(simplified.size(), 2u) << hex_of(c);
        // Besides the size, the result must be read back as one two-byte character, not two single
        // bytes.
        ASSERT_EQ(platform::gbk_char_length(traditional, 0), 2u) << hex_of(c);
        ASSERT_EQ(platform::gbk_char_length(simplified, 0), 2u) << hex_of(c);
        // Counts how many pairs actually changed, which the checks below use to prove the
        // dictionaries were loaded.
        to_traditional += traditional != c;
        to_simplified += simplified != c;
    }
    // The tables were read: thousands of characters have another form.
    EXPECT_GT(to_traditional, 2000);
    EXPECT_GT(to_simplified, 2000);
}

// A code is returned only for a single byte from 32 to 126; longer texts, control bytes, 0x7F,
// high bytes and GBK characters all give 0.
TEST(CharacterCodes, AsciiCodeAndCharacter) {
    const TextConverter tc;
    const std::pair<std::string, std::int32_t> codes[] = {
        {" ", 32}, {"~", 126}, {"a", 97},   {"A", 65},   {"AB", 0},
        {"", 0},   {"\t", 0},  {"\x7F", 0}, {"\x80", 0}, {"啊"_gbk, 0},
    };
    for (const auto& [text, code] : codes)
        EXPECT_EQ(tc.get_ascii_code(text), code) << text;
    // get_ascii_char mirrors that range: 31, 127 and negatives give the empty text.
    EXPECT_EQ(tc.get_ascii_char(31), "");
    EXPECT_EQ(tc.get_ascii_char(127), "");
    EXPECT_EQ(tc.get_ascii_char(-65), "");
    EXPECT_EQ(tc.get_ascii_char(65), "A");
    EXPECT_EQ(tc.get_ascii_char(32), " ");
}

TEST(CharacterCodes, AreaAndHexCodes) {
    const TextConverter tc;
    // The expected values follow row = lead − 0xA0 and column = trail − 0xA0, each two digits: B0
    // A1 gives "16" and "01", F7 FE gives 87 and 94. Row 88, column 0 or 95, a single byte, or a
    // third byte give "".
    const std::pair<std::string, std::string> areas[] = {
        {"\xB0\xA1", "1601"},
        {"\xA1\xA1", "0101"},
        {"\xF7\xFE", "8794"},
        {"\xF8\xA1", ""},
        {"\xB0\xA0", ""},
        {"\xB0\xFF", ""},
        {"A", ""},
        {"\xB0\xA1x", ""},
        {"", ""},
    };
    for (const auto& [text, code] : areas) {
        EXPECT_EQ(tc.get_gb2312_area_code(text), code) << hex_of(text);
    }
    const std::pair<std::string, std::string> hex_codes[] = {
        {"\xB0\xA1", "B0A1"}, {"\x81\x40", "8140"}, {"A", "4141"},
        {"\x09", "99"},       {"", "00"},           {"a\x05z", "617A"},
    };
    for (const auto& [text, code] : hex_codes) {
        EXPECT_EQ(tc.get_gbk_hex_code(text), code) << hex_of(text);
    }
}

// A count of zero or below gives an empty result rather than failing.
TEST(CharacterCodes, Buffers) {
    EXPECT_EQ(make_zero_bytes(3), (Bytes{0, 0, 0}));
    EXPECT_EQ(make_zero_bytes(0), Bytes{});
    EXPECT_EQ(make_zero_bytes(-1), Bytes{});
    EXPECT_EQ(make_spaces(2), "  ");
    EXPECT_EQ(make_spaces(-5), "");
}

}  // namespace
}  // namespace textcodec

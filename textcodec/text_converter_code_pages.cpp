// Code pages, Chinese scripts and single-character codes. The system's ANSI
// code page is 936 (GBK, ICU's windows-936 table).

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <cstdio>

#include "platform/hex_text.h"
#include "textcodec/chinese_script_map.h"
#include "textcodec/text_converter.h"

namespace textcodec {
namespace {

// A text argument as the system reads it: up to its first zero byte.
std::string_view up_to_zero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool is_combining_mark(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_ENCLOSING_MARK;
}

// Composes each base character with a following combining mark wherever a
// precomposed character stands for the pair; a composed character may take
// the next mark in turn. Other sequences stay as they are (no reordering, no
// decomposition: this is not full normalisation).
std::u16string compose_pairs(std::u16string_view units) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return std::u16string(units);

    std::u16string out;
    out.reserve(units.size());
    std::size_t base_start = std::u16string::npos;  // where the last character starts in `out`
    UChar32 base = 0;
    const auto* s = reinterpret_cast<const UChar*>(units.data());
    const auto length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(s, i, length, c);
        if (base_start != std::u16string::npos && is_combining_mark(c)) {
            const UChar32 composed = unorm2_composePair(nfc, base, c);
            if (composed >= 0) {
                out.resize(base_start);
                UChar buffer[2];
                int32_t n = 0;
                U16_APPEND_UNSAFE(buffer, n, composed);
                out.append(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n));
                base = composed;
                continue;
            }
        }
        base_start = out.size();
        base = c;
        UChar buffer[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(buffer, n, c);
        out.append(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

// A byte in upper-case hex without leading zeros.
std::string format_byte_code(unsigned char b) {
    std::string out;
    if (b >= 0x10)
        out += platform::kUpperHexDigits[b >> 4];
    out += platform::kUpperHexDigits[b & 0xF];
    return out;
}

std::string map_script(std::string_view text, ChineseScriptMap::Direction direction) {
    const std::string_view input = up_to_zero(text);
    const ChineseScriptMap* map = ChineseScriptMap::get(direction);
    // Without its table the conversion cannot run: the pre-filled output of
    // blanks stands, as long as the input.
    if (!map)
        return make_spaces(static_cast<std::int64_t>(input.size()));
    return map->map_text(input);
}

}  // namespace

platform::Bytes TextConverter::convert_gbk_to_utf16(std::string_view text) const {
    const std::u16string units = platform::gbk_to_utf16(up_to_zero(text));
    platform::Bytes out = make_zero_bytes(static_cast<std::int64_t>(units.size() + 1) * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return out;  // the last unit stays zero: the terminator
}

std::string TextConverter::convert_utf16_to_gbk(const platform::Bytes& bytes) const {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return platform::utf16_to_gbk(compose_pairs(units));
}

platform::Bytes TextConverter::convert_ansi_to_utf16(std::string_view text) const {
    return convert_gbk_to_utf16(text);
}

std::string TextConverter::convert_to_traditional_chinese(std::string_view text) const {
    return map_script(text, ChineseScriptMap::Direction::to_traditional);
}

std::string TextConverter::convert_to_simplified_chinese(std::string_view text) const {
    return map_script(text, ChineseScriptMap::Direction::to_simplified);
}

std::int32_t TextConverter::get_ascii_code(std::string_view text) const {
    if (text.size() != 1)
        return 0;
    const auto b = static_cast<unsigned char>(text[0]);
    return b >= 32 && b <= 126 ? b : 0;
}

std::string TextConverter::get_ascii_char(std::int32_t code) const {
    if (code < 32 || code > 126)
        return {};
    return std::string(1, static_cast<char>(code));
}

std::string TextConverter::get_gb2312_area_code(std::string_view text) const {
    if (text.size() != 2)
        return {};
    const auto high = static_cast<unsigned char>(text[0]);
    const auto low = static_cast<unsigned char>(text[1]);
    if (high < 161 || high > 247 || low < 161 || low > 254)
        return {};
    char digits[5];
    std::snprintf(digits, sizeof digits, "%02d%02d", high - 160, low - 160);
    return digits;
}

std::string TextConverter::get_gbk_hex_code(std::string_view text) const {
    // The empty text counts as one zero byte.
    const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text.front());
    const unsigned char last = text.empty() ? 0 : static_cast<unsigned char>(text.back());
    return format_byte_code(first) + format_byte_code(last);
}

}  // namespace textcodec

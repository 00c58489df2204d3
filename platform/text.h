#pragma once
// Texts of the system are GBK bytes (code page 936) held in std::string.
// Searches step over double-byte characters as whole characters, case
// folding touches single-byte ASCII letters only, and lengths count bytes.
// A lead byte that is not followed by a valid trail byte counts as one byte.
// Conversion to UTF-8 (window toolkit, file system) and UTF-16 happens only
// at the boundaries, through ICU's windows-936 converter.
//
// Every function here is pure and thread-safe.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A counted byte sequence that may hold zero bytes (bodies, file contents).
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t npos = std::string_view::npos;

// --- characters -----------------------------------------------------------

constexpr bool is_gbk_lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
constexpr bool is_gbk_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// A byte below 0x20, or 0x7F; never part of a double-byte character.
constexpr bool is_control_byte(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}
bool contains_control_byte(std::string_view text);
// True when every byte is below 0x80 (a text the same in GBK and UTF-8).
bool is_ascii(std::string_view text);

// Length in bytes (1 or 2) of the character that starts at `pos`.
inline std::size_t gbk_char_length(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (is_gbk_lead(b) && pos + 1 < text.size() &&
        is_gbk_trail(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

// Position of the character boundary at or after `pos`, walking from the
// boundary `from` (which must itself be a boundary, e.g. 0).
std::size_t next_boundary(std::string_view text, std::size_t from, std::size_t pos);

// --- conversions at the boundaries ----------------------------------------

std::string gbk_to_utf8(std::string_view gbk);
// The UTF-8 form of a text whose every character converts and converts back
// to the same bytes; nullopt when one does not (a lead byte without its
// trail byte), where gbk_to_utf8 would substitute.
std::optional<std::string> gbk_to_utf8_exact(std::string_view gbk);
// nullopt when a character of the input has no GBK form.
std::optional<std::string> utf8_to_gbk(std::string_view utf8);
// Characters without a GBK form become "?".
std::string utf8_to_gbk_lossy(std::string_view utf8);
std::u16string gbk_to_utf16(std::string_view gbk);
// Characters without a GBK form become "?".
std::string utf16_to_gbk(std::u16string_view utf16);

// A byte array read as text: the bytes before the first zero byte.
std::string text_from_bytes(const Bytes& bytes);
Bytes bytes_from_text(std::string_view text);

// --- searches (positions count bytes from 0; npos when absent) ------------

// First occurrence of `needle` that starts and ends on character boundaries,
// at or after the boundary `from`. An empty needle is found at `from`.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0);
// The same with single-byte ASCII letters compared without regard to case.
std::size_t find_text_ignore_case(std::string_view text, std::string_view needle,
                                  std::size_t from = 0);
// Last occurrence on character boundaries.
std::size_t rfind_text(std::string_view text, std::string_view needle);

bool starts_with_ignore_case(std::string_view text, std::string_view prefix);
bool equals_ignore_case(std::string_view a, std::string_view b);
bool contains_ignore_case(std::string_view text, std::string_view needle);

enum class CaseMode { exact, ignore_case };

// Replaces every occurrence in one pass from the start; inserted text is never
// searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to,
                        CaseMode mode = CaseMode::exact);
// Removes the first occurrence only.
std::string remove_first(std::string_view text, std::string_view what,
                         CaseMode mode = CaseMode::exact);

// Splits at every separator. "a,,b" gives {"a", "", "b"}; "" gives {""}.
std::vector<std::string> split_text(std::string_view text, std::string_view separator);

// ASCII letters of single-byte characters only; trail bytes stay unchanged.
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);

// Removes leading and trailing blanks (0x20) only.
std::string trim_blanks(std::string_view text);

// --- literal system texts ---------------------------------------------------

// Source files are UTF-8; a literal text of the system is written
// "图片文件"_gbk and yields the GBK bytes, converted once per literal.
template <std::size_t N>
struct Utf8Literal {
    char chars[N]{};
    constexpr Utf8Literal(const char (&s)[N]) { std::copy_n(s, N, chars); }  // NOLINT
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

// Converts a literal of the program's source; aborts on a character that GBK
// cannot hold, which is a programming error.
std::string literal_to_gbk(std::string_view utf8);

namespace literals {
template <Utf8Literal S>
const std::string& operator""_gbk() {
    static const std::string text = literal_to_gbk(S.view());
    return text;
}
}  // namespace literals

}  // namespace platform

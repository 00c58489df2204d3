// The cookie expiry date and number bases. All arithmetic is exact integer
// arithmetic: 64-bit results that would leave the signed 64-bit range give the
// empty text, 32-bit results are the low 32 bits of the exact value.

#include <array>
#include <limits>

#include "platform/hex_text.h"
#include "textcodec/md5_hasher.h"
#include "textcodec/text_converter.h"

namespace textcodec {
namespace {

// A digit's value is its index here, so base b uses the first b characters and find() on a digit
// gives its value.
constexpr std::string_view kDigitAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Indexed by (weekday + 6) % 7, which puts weekday 1 at "Sun, " and 7 at "Sat, ".
constexpr std::array<const char*, 7> kWeekdayTexts = {"Sun, ", "Mon, ", "Tue, ", "Wed, ",
                                                      "Thu, ", "Fri, ", "Sat, "};
// Indexed by (month + 11) % 12: month 1 gives "Jan-", month 12 gives "Dec-".
constexpr std::array<const char*, 12> kMonthTexts = {
    "Jan-", "Feb-", "Mar-", "Apr-", "May-", "Jun-", "Jul-", "Aug-", "Sep-", "Oct-", "Nov-", "Dec-"};

// "0" to "9" give their value, every other byte 0.
std::uint32_t decimal_digit_value(char c) {
    // A non-digit still takes a place: "1x1" in base 2 reads as 1*4 + 0*2 + 1 = 5.
    return c >= '0' && c <= '9' ? static_cast<std::uint32_t>(c - '0') : 0;
}

// The low 32 bits of the sum of d(i) * base^(n - i) over the text's bytes.
std::int32_t parse_face_value_digits(std::string_view text, std::uint32_t base) {
    // Unsigned arithmetic wraps, so the cast keeps exactly the low 32 bits; "12" in base 8 gives
    // 1*8 + 2 = 10.
    std::uint32_t sum = 0;
    for (char c : text)
        sum = sum * base + decimal_digit_value(c);
    return static_cast<std::int32_t>(sum);
}

// Digits of `value` in `base` (2..36), most significant first; 0 gives "".
std::string format_unsigned(std::uint64_t value, unsigned base) {
    std::string reversed;
    // Remainders come out least significant first: 10 in base 2 gives "0101", reversed to "1010".
    while (value > 0) {
        reversed += kDigitAlphabet[value % base];
        value /= base;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

// Full-width forms of ASCII characters (and the ideographic space) in their
// one-byte forms; other characters stay.
std::string to_half_width(std::string_view text) {
    // Pure ASCII text has no full-width forms, so it skips the round trip through UTF-16.
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(text);
    std::u16string units = platform::gbk_to_utf16(text);
    for (char16_t& u : units) {
        if (u >= 0xFF01 && u <= 0xFF5E) {
            // U+FF01..U+FF5E less 0xFEE0 gives U+0021..U+007E; full-width A (U+FF21) becomes A
            // (U+0041).
            u = static_cast<char16_t>(u - 0xFEE0);
        } else if (u == 0x3000) {
            u = u' ';
        }
    }
    return platform::utf16_to_gbk(units);
}

}  // namespace

std::string TextConverter::format_cookie_date(platform::DateTime value) const {
    const platform::DateTimeFields f = platform::split_date_time(value);
    std::string out = kWeekdayTexts[static_cast<std::size_t>((f.weekday + 6) % 7)];
    out += std::to_string(f.day);
    out += '-';
    out += kMonthTexts[static_cast<std::size_t>((f.month + 11) % 12)];
    out += std::to_string(f.year);
    out += ' ';
    // Fields are not zero-padded: 9 h 5 min 3 s gives "9:5:3".
    out += std::to_string(f.hour) + ':' + std::to_string(f.minute) + ':' + std::to_string(f.second);
    out += " GMT";
    return out;
}

std::string TextConverter::convert_number_base(std::string_view text, std::int32_t source_base,
                                               std::int32_t target_base) const {
    if (source_base < 2 || source_base > 36 || target_base < 2 || target_base > 36)
        return {};
    // Full-width and lower-case digits are accepted, since they are folded to ASCII upper case
    // before the check.
    const std::string normal = platform::to_upper_ascii(to_half_width(text));
    const auto source_digits = kDigitAlphabet.substr(0, static_cast<std::size_t>(source_base));
    // Empty text passes, then gives "" for equal bases and "0" otherwise.
    if (normal.find_first_not_of(source_digits) != std::string::npos)
        return {};
    // Equal bases return the folded text as it is, leading zeros and all, without the range check.
    if (source_base == target_base)
        return normal;

    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (char c : normal) {
        const auto digit = static_cast<std::uint64_t>(kDigitAlphabet.find(c));
        // value * base + digit stays within kMax exactly when value <= (kMax - digit) / base; in
        // base 10, 922337203685477580 may take a final 7 (giving kMax) but not 8, as (kMax - 8) /
        // 10 is 922337203685477579.
        if (value > (kMax - digit) / static_cast<std::uint64_t>(source_base))
            return {};
        value = value * static_cast<std::uint64_t>(source_base) + digit;
    }
    if (value == 0)
        return "0";
    return format_unsigned(value, static_cast<unsigned>(target_base));
}

std::int32_t TextConverter::parse_in_base(std::string_view text, std::int32_t base) const {
    // The base is not checked and a hex digit above it still counts its full value; "F" in base 10
    // adds 15.
    const auto multiplier = static_cast<std::uint32_t>(base);
    std::uint32_t result = 0;
    for (char c : platform::to_upper_ascii(text)) {
        const int digit = platform::hex_digit_value(static_cast<unsigned char>(c));
        // A byte outside "0123456789ABCDEF" counts -2, which wraps like the
        // rest of the running value.
        result = result * multiplier + static_cast<std::uint32_t>(digit >= 0 ? digit : -2);
    }
    return static_cast<std::int32_t>(result);
}

std::string TextConverter::convert_hex_to_decimal(std::string_view text) const {
    std::int64_t value = 0;
    for (char c : platform::to_upper_ascii(text)) {
        const int digit = platform::hex_digit_value(static_cast<unsigned char>(c));
        // With -2 for a non-hex byte the result can be negative: "G" gives "-2".
        if (__builtin_mul_overflow(value, 16, &value) ||
            __builtin_add_overflow(value, digit >= 0 ? digit : -2, &value)) {
            return {};
        }
    }
    return std::to_string(value);
}

std::string TextConverter::format_int64_hex(std::int64_t value, bool byte_form) const {
    // A negative value is written as its 64-bit two's complement: -1 gives "FFFFFFFFFFFFFFFF".
    const auto bits = static_cast<std::uint64_t>(value);
    if (!byte_form)
        return format_unsigned(bits, 16);
    const Md5Hasher& hasher = md5_hasher();
    std::string out;
    // Eight bytes, the lowest first.
    for (int shift = 0; shift < 64; shift += 8) {
        out += hasher.format_byte_hex(static_cast<std::uint32_t>((bits >> shift) & 0xFF));
    }
    return out;
}

std::string TextConverter::format_base2_text(std::int32_t value) const {
    // Zero and negative values give the empty text.
    return value > 0 ? format_unsigned(static_cast<std::uint64_t>(value), 2) : std::string();
}

std::int32_t TextConverter::parse_base2_text(std::string_view text) const {
    return parse_face_value_digits(text, 2);
}

std::string TextConverter::format_octal_text(std::int64_t value) const {
    // A negative value shows its 64-bit pattern, -1 giving "1" and twenty-one "7"s; 0 gives "".
    return format_unsigned(static_cast<std::uint64_t>(value), 8);
}

std::string TextConverter::strip_leading_zeros(std::string_view text) const {
    // Text of zeros only, or empty text, gives "" rather than "0".
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::int32_t TextConverter::parse_octal_text(std::string_view text) const {
    return parse_face_value_digits(text, 8);
}

}  // namespace textcodec

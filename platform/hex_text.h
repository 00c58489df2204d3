#pragma once
// Hexadecimal digits: the program's one codec for them (texts of digits,
// digit values, bytes as digit pairs). Pure functions, any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

enum class HexCase { upper, lower };

namespace detail {
constexpr std::array<std::int8_t, 256> make_hex_digit_values() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 16; ++i) {
        values[static_cast<unsigned char>(kUpperHexDigits[i])] = static_cast<std::int8_t>(i);
        values[static_cast<unsigned char>(kLowerHexDigits[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}
inline constexpr std::array<std::int8_t, 256> kHexDigitValues = make_hex_digit_values();
}  // namespace detail

// The value of a hex digit of either case, or -1.
constexpr int hex_digit_value(unsigned char c) {
    return detail::kHexDigitValues[c];
}

// Appends the low byte of `value` as two hex digits.
inline void append_hex_pair(std::string& out, std::uint32_t value,
                            HexCase hex_case = HexCase::upper) {
    const char* digits = hex_case == HexCase::upper ? kUpperHexDigits : kLowerHexDigits;
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
}

// Every byte as two hex digits.
std::string hex_text(std::string_view bytes, HexCase hex_case);

// The bytes of a text of hex digit pairs (either case); nullopt for an odd
// length or anything that is not a digit.
std::optional<std::string> bytes_from_hex(std::string_view hex);

}  // namespace platform

#pragma once
// Hexadecimal digits shared by the text converter and the MD5 object.

#include <cstdint>
#include <string>

namespace textcodec {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Appends the low byte of `value` as two upper-case hex digits.
inline void append_hex_pair(std::string& out, std::uint32_t value) {
    out.push_back(kUpperHexDigits[(value >> 4) & 0xF]);
    out.push_back(kUpperHexDigits[value & 0xF]);
}

// The value of a hex digit of either case, or -1.
constexpr int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace textcodec

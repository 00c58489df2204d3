/*
 * Converts between bytes and texts of hex digit pairs, high digit first, using the digit tables
 * and lookups of the header.
 */
#include "platform/hex_text.h"

namespace platform {

std::string hex_text(std::string_view bytes, HexCase hex_case) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes)
        append_hex_pair(text, c, hex_case);
    return text;
}

std::optional<std::string> bytes_from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit_value(static_cast<unsigned char>(hex[i]));
        const int low = hex_digit_value(static_cast<unsigned char>(hex[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "4a" gives the byte 74 (4*16+10). "4g" or "4" makes the whole text fail
        // rather than yield a partial result.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace platform

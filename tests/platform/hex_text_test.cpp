/*
 * Checks the hex helpers: hex_text writes two digits per byte in the chosen case, bytes_from_hex
 * reads them back or gives nullopt, and hex_digit_value maps single characters.
 */
#include "platform/hex_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

TEST(HexText, PairsBothWaysAndRefusesWhatIsNoPair) {
    EXPECT_EQ(hex_text(std::string("\x00\x7f\xab", 3), HexCase::upper), "007FAB");
    EXPECT_EQ(hex_text(std::string("\x00\x7f\xab", 3), HexCase::lower), "007fab");
    // Empty input gives an empty string, not nullopt, and either digit case is read; anything but
    // an even run of hex digits is refused.
    const struct {
        const char* hex;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},   {"007fAb", std::string("\x00\x7f\xab", 3)},
        {"abc", std::nullopt},                        // odd length
        {"0g", std::nullopt},  {" a", std::nullopt},  // no blanks, signs or prefixes
        {"+1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes_from_hex(c.hex), c.bytes) << "[" << c.hex << "]";
    // Every byte value is checked, expecting -1 for any non-digit.
    for (int c = 0; c < 256; ++c) {
        const int expected = c >= '0' && c <= '9'   ? c - '0'
                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                    : -1;
        EXPECT_EQ(hex_digit_value(static_cast<unsigned char>(c)), expected) << c;
    }
}

}  // namespace
}  // namespace platform

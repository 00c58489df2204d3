#pragma once
// The gateway's scrambled forms. Every statement or query travels as a
// payload of upper-case hexadecimal digits made in two stages, and every
// query reply comes back scrambled as in the second stage:
//
// - stage 1 (scramble_gateway_statement): each byte as "%" and its
//   hexadecimal digits, each character of that as its decimal code and ":",
//   and each digit and ":" replaced by a letter of the letter table;
// - stage 2 (encode_gateway_payload): the bytes as hexadecimal digits, each
//   digit substituted through a permutation of the sixteen digits drawn
//   afresh for every payload and sent in front of it; in time-stamp mode the
//   decimal text of the server clock, encoded the same way, goes between.
//
// decode_gateway_reply undoes stage 2 for a reply: its first sixteen
// characters are its permutation, and in time-stamp mode the decoded bytes
// end with a ten-character stamp that is cut off.
//
// Texts are bytes here: a double-byte character counts as two. Every
// function is pure but for the random generator, which is seeded once per
// process and safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace offline {

inline constexpr std::size_t kLetterTableSize = 11;
inline constexpr std::size_t kPermutationLength = 16;
inline constexpr std::size_t kReplyStampLength = 10;

// The program-wide scramble state. The letter table starts with one empty
// entry; the gateway connection fills it (entries 1 to 9 stand for the
// digits "1" to "9", entry 10 for "0", entry 11 for ":"). The reference
// order of the sixteen digits is shared with the service.
struct ScrambleState {
    std::vector<std::string> letter_table{std::string()};
    std::string hex_reference_order;
    bool timestamp_mode = false;
    std::int64_t server_clock = 0;
};

// Eleven entries, each one ASCII letter, no two alike: the only tables that
// scramble a statement the service can read back.
bool is_usable_letter_table(const std::vector<std::string>& letter_table);
// Sixteen characters holding each of "0" to "9" and "A" to "F" once.
bool is_hex_permutation(std::string_view text);

// Stage 1. Empty when the letter table is not usable.
std::string scramble_gateway_statement(std::string_view statement,
                                       const std::vector<std::string>& letter_table);
// "%" and the upper-case hexadecimal value of each byte, without leading
// zeros (byte 10 gives "%A", byte 228 "%E4").
std::string encode_percent_hex(std::string_view text);
// Stage 2. Empty for an empty input, and when the state's reference order
// is not a permutation of the sixteen digits.
std::string encode_gateway_payload(std::string_view stage1, const ScrambleState& state);
// Two upper-case hexadecimal digits per byte, a leading zero included.
std::string format_byte_list(std::string_view bytes);
// Eight upper-case hexadecimal digits, most significant first.
std::string format_hex8(std::uint32_t value);
// `count` blanks; empty for a count below 1 or when no memory can be had.
std::string allocate_spaces(long long count);
// The bytes of `text` in a random order, each once.
std::string shuffle_characters(std::string_view text);

// The decoded reply; the empty text for an empty reply, a reply whose first
// sixteen characters are not a permutation of the digits, a character after
// them that is not among them, and in time-stamp mode a reply of ten
// characters or fewer. An odd count of digits ends in one digit that is a
// byte of its own (as decode_hex_pairs reads it).
std::string decode_gateway_reply(std::string_view reply, const ScrambleState& state);
// Two digits a byte (one at the end of an odd-length text); a value of 0
// adds nothing, since a text holds no zero byte.
std::string decode_hex_pairs(std::string_view digits);
// The value of hexadecimal digits (either letter case) as its low 32 bits;
// a character that is no digit counts as 0.
std::uint32_t parse_hex_number(std::string_view digits);

}  // namespace offline

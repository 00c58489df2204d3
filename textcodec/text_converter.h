#pragma once
// The program's conversion object: byte arrays, texts and numbers turned into
// one another (decimal and hexadecimal byte lists, Base64, percent escapes, a
// keyed stream cipher, GBK/UTF-16 and simplified/traditional Chinese, single
// character codes, the cookie expiry date and number bases).
//
// Texts are GBK bytes (lengths and positions count bytes); byte arrays may
// hold zero bytes. The class holds no state and takes no locks: any thread
// may call any method, also at the same time. Every result is a new value
// owned by the caller; no method reports an error, unusable input gives the
// empty (or partial) result described at each method.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/text.h"

namespace textcodec {

class TextConverter {
  public:
    TextConverter() = default;
    TextConverter(const TextConverter&) = default;
    TextConverter& operator=(const TextConverter&) = default;
    ~TextConverter() = default;

    // A new object that behaves the same; the caller owns it.
    std::unique_ptr<TextConverter> copy_text_converter() const;

    // --- byte encodings ------------------------------------------------------

    // Every byte in decimal: "{72}{105}" with braces, "72105" without.
    std::string format_decimal_codes(const platform::Bytes& bytes, bool brace_form) const;
    // "{72,105}" (empty: "{}") or hex pairs "48690A" (empty: "").
    std::string format_bytes(const platform::Bytes& bytes, bool brace_form) const;
    // The reverse of format_bytes. The brace form drops the first and last
    // character and reads comma-separated decimal items (an empty item is 0,
    // a trailing comma adds none); the hex form reads pairs, a "0" put in
    // front of an odd length. An item outside 0..255 or no number, a byte
    // that is no hex digit, or a brace text shorter than two characters
    // gives the empty array.
    platform::Bytes parse_bytes(std::string_view text, bool brace_form) const;
    // The bytes in reverse order (a double-byte character's bytes swap too).
    std::string reverse_text(std::string_view text) const;
    // The MD5 digest in upper-case hex, from the program-wide Md5Hasher.
    std::string get_md5_hex(const platform::Bytes& bytes) const;

    // --- stream cipher (a compatibility encoding, not protection) ------------

    // Each enciphered byte as a hex pair followed by ",".
    std::string encrypt_stream_text(std::string_view text, std::string_view key) const;
    // Commas are ignored; a text holding anything but hex digits and commas
    // gives "". The result ends before the first zero byte deciphered.
    std::string decrypt_stream_text(std::string_view cipher_text, std::string_view key) const;

    // --- Base64 (RFC 4648 alphabet, "=" fill, one line) ----------------------

    std::string encode_base64(const platform::Bytes& bytes) const;
    // White space (blank, tab, line breaks, form feeds) is skipped; "=" or any
    // other byte outside the alphabet ends the data, and the bytes of the
    // complete characters before it are kept; missing fill is implied. On the
    // window thread, pending window events run now and then during a long
    // decode, so other window handlers may run before this returns.
    platform::Bytes decode_base64(std::string_view text) const;

    // --- percent escapes -------------------------------------------------------

    // Bytes other than * , - . / 0-9 @ A-Z _ a-z become "%XX".
    std::string escape_url_text(std::string_view text) const;
    // "%XX" (hex digits of either case) becomes its byte; "+" stays. A "%" not
    // followed by two hex digits, and "%00", are copied as they stand.
    std::string unescape_url_text(std::string_view text) const;
    // Drops every "%", reads the rest as hex pairs (an odd last byte is
    // ignored) and appends one zero byte. A byte that is no hex digit gives
    // the empty array.
    platform::Bytes parse_percent_hex(const platform::Bytes& bytes) const;
    // Every byte as "%XX".
    std::string format_percent_hex(const platform::Bytes& bytes) const;

    // --- code pages and Chinese scripts (the ANSI code page is 936) ----------

    // UTF-16LE code units of the text (up to its first zero byte) followed by
    // one zero unit; "" gives 00 00.
    platform::Bytes convert_gbk_to_utf16(std::string_view text) const;
    // UTF-16LE (an odd last byte ignored) up to its first zero unit, with a
    // base letter and a following combining mark composed where a precomposed
    // character exists; characters GBK lacks become "?".
    std::string convert_utf16_to_gbk(const platform::Bytes& bytes) const;
    platform::Bytes convert_ansi_to_utf16(std::string_view text) const;
    // Character-by-character script mapping of the double-byte characters;
    // the result always has the length of the input (up to its first zero).
    std::string convert_to_traditional_chinese(std::string_view text) const;
    std::string convert_to_simplified_chinese(std::string_view text) const;

    // --- cookie date -----------------------------------------------------------

    // "Fri, 1-Jan-1999 1:1:1 GMT": the fields as given, no zone conversion.
    std::string format_cookie_date(platform::DateTime value) const;

    // --- character codes ---------------------------------------------------------

    // The byte of a one-byte text in 32..126, else 0.
    std::int32_t get_ascii_code(std::string_view text) const;
    // The one-byte text of a code in 32..126, else "".
    std::string get_ascii_char(std::int32_t code) const;
    // Row and position ("1601") of a two-byte GB2312 character, else "".
    std::string get_gb2312_area_code(std::string_view text) const;
    // Hex codes of the first and the last byte, without leading zeros.
    std::string get_gbk_hex_code(std::string_view text) const;

    // --- number bases ------------------------------------------------------------

    // Bases 2..36; full-width digits and letters are accepted, letters in
    // either case. "" for a bad base, a byte that is no digit of the source
    // base, or a value past 2^63 - 1. Equal bases give the normalised text.
    std::string convert_number_base(std::string_view text, std::int32_t source_base,
                                    std::int32_t target_base) const;
    // Digits of "0123456789ABCDEF" (either case) at face value whatever the
    // base, any other byte counts -2; the low 32 bits of the exact value.
    std::int32_t parse_in_base(std::string_view text, std::int32_t base) const;
    // As parse_in_base in base 16, written in decimal ("-" when negative);
    // "" when the value leaves the 64-bit range.
    std::string convert_hex_to_decimal(std::string_view text) const;
    // Upper-case hex without leading zeros (0 gives ""), negative values as
    // their 64-bit two's complement; the byte form writes all eight bytes,
    // least significant first, as hex pairs.
    std::string format_int64_hex(std::int64_t value, bool byte_form) const;
    // Binary digits of a positive value; 0 and negative values give "".
    std::string format_base2_text(std::int32_t value) const;
    // "0".."9" count at face value, other bytes 0; low 32 bits.
    std::int32_t parse_base2_text(std::string_view text) const;
    // Octal digits without leading zeros (0 gives ""), negative values as
    // their 64-bit two's complement.
    std::string format_octal_text(std::int64_t value) const;
    std::string strip_leading_zeros(std::string_view text) const;
    // As parse_base2_text with 8 in place of 2.
    std::int32_t parse_octal_text(std::string_view text) const;
};

// Buffers of the code-page conversions. A count of 0 or less gives an empty
// result.
platform::Bytes make_zero_bytes(std::int64_t count);
std::string make_spaces(std::int64_t count);

// The program-wide instance. create_text_converter makes it at start (after
// the global state, before the Md5Hasher), destroy_text_converter releases it
// at exit; both run on the window thread, before workers start and after they
// have stopped.
void create_text_converter();
void destroy_text_converter();
// The program-wide instance. The class is stateless, so before creation and
// after release this gives an equivalent built-in object.
const TextConverter& text_converter();

}  // namespace textcodec

// The conversion object on arbitrary bytes: encodings that must come back
// as they went in (Base64, byte lists, percent escapes, the stream cipher,
// number bases), Base64 decoding of any text against a plain decoder, and
// the number and date routines on any input under the sanitizers.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "textcodec/text_converter.h"

namespace {

// The index of a character in this alphabet is its 6-bit value, which the reference decoder finds
// with find. '=' is absent from it, so padding ends the data like any other foreign character.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Used only to print byte results through fuzz::show in failure messages.
std::string text_of(const platform::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Base64 read one character at a time: white space skipped, anything else
// outside the alphabet ends the data, a last group of two or three
// characters gives one or two bytes.
platform::Bytes reference_decode_base64(std::string_view text) {
    // group collects up to four 6-bit values (24 bits), and filled counts them. Each full group of
    // four gives three bytes, high byte first.
    platform::Bytes out;
    std::uint32_t group = 0;
    int filled = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            continue;
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos)
            break;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++filled == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    // One leftover character carries only 6 bits and gives nothing. Two or three are shifted up as
    // if the group were full. For example, "QQ": Q is 16, so group is 16<<6|16 = 0x410, and
    // shifted by 12 it becomes 0x410000, whose first byte is 0x41.
    if (filled >= 2) {
        group <<= 6 * (4 - filled);
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (filled == 3)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
    }
    return out;
}

void check_byte_encodings(const textcodec::TextConverter& tc, const platform::Bytes& bytes,
                          std::string_view text) {
    const std::string encoded = tc.encode_base64(bytes);
    // Every started group of three bytes gives four characters: 4 bytes gives (4+2)/3*4 = 8.
    FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4, fuzz::show(text_of(bytes)));
    FUZZ_CHECK(tc.decode_base64(encoded) == bytes,
               fuzz::show(text_of(bytes)) + " encoded " + fuzz::show(encoded));
    // Arbitrary text, with white space, foreign characters and short tails, must decode exactly as
    // the reference does.
    FUZZ_CHECK(tc.decode_base64(text) == reference_decode_base64(text),
               "decoding " + fuzz::show(text) + " gave " +
                   fuzz::show(text_of(tc.decode_base64(text))) + " want " +
                   fuzz::show(text_of(reference_decode_base64(text))));

    // Both the plain and the brace formats must parse back to the original bytes.
    for (bool brace : {false, true}) {
        const std::string formatted = tc.format_bytes(bytes, brace);
        FUZZ_CHECK(tc.parse_bytes(formatted, brace) == bytes,
                   fuzz::show(text_of(bytes)) + " formatted " + fuzz::show(formatted));
        const platform::Bytes parsed = tc.parse_bytes(text, brace);
        // Applies to the plain format only. For example, "abc" parses to something, so formatting
        // must give "0ABC".
        if (!brace && !parsed.empty()) {
            // Only hex digits parse; formatting gives them back in upper
            // case, with the "0" put in front of an odd length.
            const std::string padded = (text.size() % 2 ? "0" : "") + std::string(text);
            FUZZ_CHECK(tc.format_bytes(parsed, false) == platform::to_upper_ascii(padded),
                       "hex " + fuzz::show(text));
        }
    }
    // Parsing raw bytes gives either nothing or bytes ending in a zero byte.
    const platform::Bytes percent = tc.parse_percent_hex(bytes);
    FUZZ_CHECK(percent.empty() || percent.back() == 0, fuzz::show(text_of(bytes)));
    // Formatting and parsing back gives the original bytes followed by exactly one zero byte.
    FUZZ_CHECK(
        tc.parse_percent_hex(platform::bytes_from_text(tc.format_percent_hex(bytes))) ==
            [&] {
                platform::Bytes with_zero = bytes;
                with_zero.push_back(0);
                return with_zero;
            }(),
        fuzz::show(text_of(bytes)));
    FUZZ_CHECK(tc.reverse_text(tc.reverse_text(text)) == text, fuzz::show(text));
}

void check_text_encodings(const textcodec::TextConverter& tc, std::string_view text,
                          std::string_view key) {
    // Texts holding a NUL byte skip both the cipher and the escape round trips.
    if (text.find('\0') != std::string_view::npos)
        return;
    const std::string cipher = tc.encrypt_stream_text(text, key);
    // The cipher is always three characters per input byte.
    FUZZ_CHECK(cipher.size() == text.size() * 3, fuzz::show(text) + " key " + fuzz::show(key));
    FUZZ_CHECK(tc.decrypt_stream_text(cipher, key) == text,
               fuzz::show(text) + " key " + fuzz::show(key) + " cipher " + fuzz::show(cipher));

    const std::string escaped = tc.escape_url_text(text);
    FUZZ_CHECK(tc.unescape_url_text(escaped) == text,
               fuzz::show(text) + " escaped " + fuzz::show(escaped));
    // ',' to '9' covers ",-./" and the digits, and '@' to 'Z' covers '@' and the capitals; every
    // other escaped byte fails the check.
    for (unsigned char c : escaped) {
        const bool kept = c == '*' || c == '%' || (c >= ',' && c <= '9') ||
                          (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
        FUZZ_CHECK(kept, fuzz::show(text) + " escaped " + fuzz::show(escaped));
    }
}

void check_numbers(const textcodec::TextConverter& tc, FuzzedDataProvider& data,
                   std::string_view text) {
    // Bases 0–40 deliberately include values outside any usual range; an empty result counts as a
    // refusal and skips the round trip.
    const auto source_base = data.ConsumeIntegralInRange<std::int32_t>(0, 40);
    const auto target_base = data.ConsumeIntegralInRange<std::int32_t>(0, 40);
    const std::string converted = tc.convert_number_base(text, source_base, target_base);
    if (!converted.empty() && source_base != target_base) {
        // Back again gives the normalised text without its leading zeros.
        const std::string normal = tc.convert_number_base(text, source_base, source_base);
        std::string want = tc.strip_leading_zeros(normal);
        // A number that is all zeros strips to nothing and is written as "0".
        if (want.empty())
            want = "0";
        FUZZ_CHECK(tc.convert_number_base(converted, target_base, source_base) == want,
                   fuzz::show(text) + " base " + std::to_string(source_base) + " -> " +
                       std::to_string(target_base) + " gave " + fuzz::show(converted));
    }
    (void)tc.parse_in_base(text, data.ConsumeIntegral<std::int32_t>());
    (void)tc.convert_hex_to_decimal(text);
    (void)tc.parse_base2_text(text);
    (void)tc.parse_octal_text(text);
    (void)tc.get_ascii_code(text);
    (void)tc.get_gb2312_area_code(text);
    (void)tc.get_gbk_hex_code(text);
    (void)tc.get_ascii_char(data.ConsumeIntegral<std::int32_t>());

    const auto value = data.ConsumeIntegral<std::int64_t>();
    const std::string hex = tc.format_int64_hex(value, false);
    // The padded form is 16 digits for every int64, negative ones included.
    FUZZ_CHECK(tc.format_int64_hex(value, true).size() == 16, std::to_string(value));
    // Negative values are skipped, since std::to_string would put a minus sign in front.
    if (value >= 0) {
        FUZZ_CHECK(tc.convert_hex_to_decimal(hex) == std::to_string(value),
                   std::to_string(value) + " hex " + hex);
    }
    // Keeps the low 32 bits as a signed value, so both signs are reached from one fuzzed number.
    const auto small = static_cast<std::int32_t>(value);
    // Positive values must survive base 2 and octal; zero and negative values must give empty
    // base-2 text.
    if (small > 0) {
        FUZZ_CHECK(tc.parse_base2_text(tc.format_base2_text(small)) == small,
                   std::to_string(small));
        FUZZ_CHECK(tc.parse_octal_text(tc.format_octal_text(small)) == small,
                   std::to_string(small));
    } else {
        FUZZ_CHECK(tc.format_base2_text(small).empty(), std::to_string(small));
    }
    (void)tc.format_octal_text(value);

    // Any double, also no number at all, is a date-time of some kind.
    double when = 0;
    // Copying raw bits into the double reaches NaNs, infinities and subnormals, and memcpy avoids
    // reading one type through another.
    const auto bits = data.ConsumeIntegral<std::uint64_t>();
    std::memcpy(&when, &bits, sizeof when);
    (void)tc.format_cookie_date(data.ConsumeBool() ? when : static_cast<double>(value) / 1e6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const textcodec::TextConverter& tc = textcodec::text_converter();
    FuzzedDataProvider data(bytes, size);
    const std::string key = data.ConsumeRandomLengthString(12);
    // The key and the text are taken first; check_numbers draws its bases and values from whatever
    // input is left.
    const std::string text = data.ConsumeRandomLengthString(size);
    const platform::Bytes as_bytes = platform::bytes_from_text(text);

    check_byte_encodings(tc, as_bytes, text);
    check_text_encodings(tc, text, key);
    check_numbers(tc, data, text);
    return 0;
}

// The object, its program-wide instance, and the byte encodings: decimal and
// hex byte lists, text reversal, the MD5 text and Base64.

#include "textcodec/text_converter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/event_pump.h"
#include "platform/hex_text.h"
#include "textcodec/md5_hasher.h"

namespace textcodec {
namespace {

std::atomic<TextConverter*> g_instance{nullptr};

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A long decode on the window thread lets pending window events run after
// every this many 4-character groups: 256 KiB of input, a fraction of a
// millisecond of decoding, so the pump's own cost stays far below the
// decoding time while the windows still get their events every few
// milliseconds.
constexpr std::size_t kGroupsPerEventPump = std::size_t{1} << 16;

// Two Base64 characters for each 12-bit value, first character in the low
// byte as they are stored in memory.
constexpr std::array<std::uint16_t, 4096> make_encode_pairs() {
    std::array<std::uint16_t, 4096> pairs{};
    for (std::size_t v = 0; v < 4096; ++v) {
        const auto first = static_cast<unsigned char>(kBase64Alphabet[v >> 6]);
        const auto second = static_cast<unsigned char>(kBase64Alphabet[v & 63]);
        pairs[v] = std::endian::native == std::endian::little
                       ? static_cast<std::uint16_t>(first | second << 8)
                       : static_cast<std::uint16_t>(second | first << 8);
    }
    return pairs;
}
constexpr auto kEncodePairs = make_encode_pairs();

// Character classes of the decoder: 0..63 alphabet values, then these.
constexpr std::uint8_t kBlank = 64;  // skipped
constexpr std::uint8_t kStop = 65;   // "=" or a byte outside the alphabet: end of the data

constexpr std::array<std::uint8_t, 256> make_decode_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(kStop);
    for (std::uint8_t v = 0; v < 64; ++v)
        values[static_cast<unsigned char>(kBase64Alphabet[v])] = v;
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        values[c] = kBlank;
    return values;
}
constexpr auto kDecodeValues = make_decode_values();

// The value of the character at group position `pos`, already shifted into
// place in the group's 24 bits; anything but an alphabet character sets bit
// 24, which sends the group to the careful path.
constexpr std::uint32_t kNotInAlphabet = 1u << 24;
constexpr std::array<std::uint32_t, 256> make_shifted_values(int pos) {
    std::array<std::uint32_t, 256> shifted{};
    for (std::size_t c = 0; c < 256; ++c) {
        const std::uint8_t v = kDecodeValues[c];
        shifted[c] = v < 64 ? std::uint32_t{v} << (18 - 6 * pos) : kNotInAlphabet;
    }
    return shifted;
}
constexpr auto kShifted0 = make_shifted_values(0);
constexpr auto kShifted1 = make_shifted_values(1);
constexpr auto kShifted2 = make_shifted_values(2);
constexpr auto kShifted3 = make_shifted_values(3);

// Writes the 3 bytes of a 24-bit group; the output has one byte of slack.
inline std::uint8_t* put_group(std::uint8_t* out, std::uint32_t group) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t word = __builtin_bswap32(group << 8);
        std::memcpy(out, &word, 4);
    } else {
        const std::uint32_t word = group << 8;
        std::memcpy(out, &word, 4);
    }
    return out + 3;
}

// A decimal item of the brace form: blanks around it are allowed, an empty
// item is 0; returns -1 for anything but a number from 0 to 255.
int parse_brace_item(std::string_view item) {
    const std::string text = platform::trim_blanks(item);
    int value = 0;
    for (unsigned char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        if (value > 255)
            return -1;
    }
    return value;
}

}  // namespace

std::unique_ptr<TextConverter> TextConverter::copy_text_converter() const {
    return std::make_unique<TextConverter>(*this);
}

std::string TextConverter::format_decimal_codes(const platform::Bytes& bytes,
                                                bool brace_form) const {
    std::string out;
    for (std::uint8_t b : bytes) {
        if (brace_form)
            out += '{';
        out += std::to_string(b);
        if (brace_form)
            out += '}';
    }
    return out;
}

std::string TextConverter::format_bytes(const platform::Bytes& bytes, bool brace_form) const {
    std::string out;
    if (brace_form) {
        out += '{';
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0)
                out += ',';
            out += std::to_string(bytes[i]);
        }
        out += '}';
    } else {
        out.reserve(bytes.size() * 2);
        for (std::uint8_t b : bytes)
            platform::append_hex_pair(out, b);
    }
    return out;
}

platform::Bytes TextConverter::parse_bytes(std::string_view text, bool brace_form) const {
    platform::Bytes out;
    if (brace_form) {
        if (text.size() < 2)
            return out;
        std::string_view inner = text.substr(1, text.size() - 2);
        while (!inner.empty()) {
            const std::size_t comma = inner.find(',');
            const int value = parse_brace_item(inner.substr(0, comma));
            if (value < 0)
                return {};
            out.push_back(static_cast<std::uint8_t>(value));
            if (comma == std::string_view::npos)
                break;
            inner.remove_prefix(comma + 1);  // a comma at the end adds no item
        }
        return out;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) {
            return platform::hex_digit_value(static_cast<unsigned char>(c)) >= 0;
        })) {
        return out;
    }
    std::string digits;
    digits.reserve(text.size() + 1);
    if (text.size() % 2)
        digits += '0';
    digits += text;
    out.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(parse_in_base(digits.substr(i, 2), 16)));
    }
    return out;
}

std::string TextConverter::reverse_text(std::string_view text) const {
    return std::string(text.rbegin(), text.rend());
}

std::string TextConverter::get_md5_hex(const platform::Bytes& bytes) const {
    return md5_hasher().compute_md5_hex(bytes);
}

std::string TextConverter::encode_base64(const platform::Bytes& bytes) const {
    const std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    const std::uint8_t* in = bytes.data();
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t group =
            std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        std::memcpy(o, &kEncodePairs[group >> 12], 2);
        std::memcpy(o + 2, &kEncodePairs[group & 0xFFF], 2);
    }
    if (const std::size_t rest = n - i; rest > 0) {
        const std::uint32_t group =
            std::uint32_t{in[i]} << 16 | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        o[0] = kBase64Alphabet[group >> 18];
        o[1] = kBase64Alphabet[(group >> 12) & 63];
        o[2] = rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        o[3] = '=';
    }
    return out;
}

platform::Bytes TextConverter::decode_base64(std::string_view text) const {
    platform::Bytes out(text.size() / 4 * 3 + 4);
    std::uint8_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();

    std::uint32_t group = 0;     // the characters read of the current group
    int filled = 0;              // how many
    std::size_t since_pump = 0;  // groups decoded since the events last ran
    bool stopped = false;
    while (!stopped) {
        if (since_pump >= kGroupsPerEventPump) {
            platform::let_pending_events_run();
            since_pump = 0;
        }
        if (filled == 0) {
            // Whole groups of alphabet characters, up to the next pump.
            const std::size_t groups =
                std::min(static_cast<std::size_t>(end - p) / 4, kGroupsPerEventPump - since_pump);
            const unsigned char* const fast_end = p + groups * 4;
            const unsigned char* const start = p;
            while (p < fast_end) {
                const std::uint32_t g =
                    kShifted0[p[0]] | kShifted1[p[1]] | kShifted2[p[2]] | kShifted3[p[3]];
                if (g & kNotInAlphabet)
                    break;
                o = put_group(o, g);
                p += 4;
            }
            since_pump += static_cast<std::size_t>(p - start) / 4;
            if (p == fast_end && groups > 0)
                continue;
        }
        // One character at a time: blanks, the end of the data, or a group
        // that blanks cut apart.
        if (p == end)
            break;
        const std::uint8_t v = kDecodeValues[*p++];
        if (v < 64) {
            group = group << 6 | v;
            if (++filled == 4) {
                o = put_group(o, group);
                group = 0;
                filled = 0;
                ++since_pump;
            }
        } else if (v == kStop) {
            stopped = true;
        }
    }
    // Two characters give one byte and three give two; one alone gives none.
    if (filled >= 2) {
        group <<= 6 * (4 - filled);
        *o++ = static_cast<std::uint8_t>(group >> 16);
        if (filled == 3)
            *o++ = static_cast<std::uint8_t>(group >> 8);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

platform::Bytes make_zero_bytes(std::int64_t count) {
    return count > 0 ? platform::Bytes(static_cast<std::size_t>(count), 0) : platform::Bytes();
}

std::string make_spaces(std::int64_t count) {
    return count > 0 ? std::string(static_cast<std::size_t>(count), ' ') : std::string();
}

void create_text_converter() {
    TextConverter* previous = g_instance.exchange(new TextConverter(), std::memory_order_acq_rel);
    delete previous;
}

void destroy_text_converter() {
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

const TextConverter& text_converter() {
    static const TextConverter stateless;
    const TextConverter* instance = g_instance.load(std::memory_order_acquire);
    return instance ? *instance : stateless;
}

}  // namespace textcodec

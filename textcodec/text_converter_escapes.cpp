// Percent escapes and the keyed stream cipher.

#include <array>

#include "platform/hex_text.h"
#include "textcodec/md5_hasher.h"
#include "textcodec/text_converter.h"

namespace textcodec {
namespace {

// The cipher exists to read and write texts in the program's own format; it
// is an encoding, not protection, and must not be used to keep secrets. It
// follows RC4 with two differences: the running index of the key schedule
// and of the keystream is carried one above the index used, and the
// keystream's first index advances by two per byte.
class StreamCipher {
  public:
    explicit StreamCipher(std::string_view key) {
        for (int n = 0; n < 256; ++n)
            state_[n] = static_cast<std::uint8_t>(n);
        std::array<std::uint8_t, 256> key_bytes{};  // an empty key gives zeros
        if (!key.empty()) {
            for (std::size_t n = 0; n < 256; ++n) {
                key_bytes[n] = static_cast<std::uint8_t>(key[n % key.size()]);
            }
        }
        unsigned a = 0;
        for (unsigned n = 0; n < 256; ++n) {
            const unsigned j = (a + state_[n] + key_bytes[n]) % 256;
            std::swap(state_[n], state_[j]);
            a = j + 1;
        }
    }

    std::uint8_t apply(std::uint8_t data) {
        const unsigned p = (i_ + 1) % 256;
        i_ = p + 1;
        const unsigned q = (a_ + state_[p]) % 256;
        a_ = q + 1;
        std::swap(state_[p], state_[q]);
        const unsigned t = (state_[p] + state_[q]) % 256u;
        return data ^ state_[t];
    }

  private:
    std::array<std::uint8_t, 256> state_;
    unsigned i_ = 0;
    unsigned a_ = 0;
};

// The bytes that escape_url_text writes as they stand.
constexpr bool is_kept_in_url(unsigned char c) {
    return c == '*' || (c >= ',' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' ||
           (c >= 'a' && c <= 'z');
}

}  // namespace

std::string TextConverter::encrypt_stream_text(std::string_view text, std::string_view key) const {
    StreamCipher cipher(key);
    const Md5Hasher& hasher = md5_hasher();
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        out += hasher.format_byte_hex(cipher.apply(static_cast<std::uint8_t>(c)));
        out += ',';
    }
    return out;
}

std::string TextConverter::decrypt_stream_text(std::string_view cipher_text,
                                               std::string_view key) const {
    std::string digits;
    digits.reserve(cipher_text.size());
    for (char c : cipher_text) {
        if (c == ',')
            continue;
        if (platform::hex_digit_value(static_cast<unsigned char>(c)) < 0)
            return {};
        digits += c;
    }
    StreamCipher cipher(key);
    std::string out;
    out.reserve(digits.size() / 2 + 1);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int value = platform::hex_digit_value(static_cast<unsigned char>(digits[i]));
        if (i + 1 < digits.size()) {  // an odd last digit is read alone
            value =
                value * 16 + platform::hex_digit_value(static_cast<unsigned char>(digits[i + 1]));
        }
        const std::uint8_t plain = cipher.apply(static_cast<std::uint8_t>(value));
        if (plain == 0)
            break;  // a text ends before its first zero byte
        out += static_cast<char>(plain);
    }
    return out;
}

std::string TextConverter::escape_url_text(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (is_kept_in_url(b)) {
            out += c;
        } else {
            out += '%';
            platform::append_hex_pair(out, b);
        }
    }
    return out;
}

std::string TextConverter::unescape_url_text(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = platform::hex_digit_value(static_cast<unsigned char>(text[i + 1]));
            const int low = platform::hex_digit_value(static_cast<unsigned char>(text[i + 2]));
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += text[i];  // also a "%" without two hex digits, and "%00"
        ++i;
    }
    return out;
}

platform::Bytes TextConverter::parse_percent_hex(const platform::Bytes& bytes) const {
    platform::Bytes digits;
    digits.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b != '%')
            digits.push_back(b);
    }
    platform::Bytes out;
    out.reserve(digits.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = platform::hex_digit_value(digits[i]);
        const int low = platform::hex_digit_value(digits[i + 1]);
        if (high < 0 || low < 0)
            return {};
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    out.push_back(0);
    return out;
}

std::string TextConverter::format_percent_hex(const platform::Bytes& bytes) const {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        out += '%';
        platform::append_hex_pair(out, b);
    }
    return out;
}

}  // namespace textcodec

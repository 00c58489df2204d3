// The GBK text routines against a naive reference that walks the text one
// character at a time from its start and compares at every character
// boundary: a match starts and ends on boundaries of the text, and case is
// folded only for single-byte characters of the text. Plus the trip
// GBK -> UTF-8 -> GBK wherever the way back is defined.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text.h"

namespace {

using platform::npos;

// single[i]: byte i is a character of one byte; start[i]: a character
// starts at i (start[size] is true).
struct Characters {
    std::vector<bool> start;
    std::vector<bool> single;
};

// Walks from offset 0, so each boundary depends on every byte before it. A lead byte 0x81–0xFE
// pairs with the next byte only when that byte is 0x40–0x7E or 0x80–0xFE. For example, "\x81\x30"
// gives two single characters, because 0x30 is below 0x40, while "\x81\x40A" gives starts at 0 and
// 2.
Characters characters_of(std::string_view text) {
    Characters c{std::vector<bool>(text.size() + 1, false), std::vector<bool>(text.size(), false)};
    std::size_t i = 0;
    while (i < text.size()) {
        c.start[i] = true;
        const auto lead = static_cast<unsigned char>(text[i]);
        // A lead byte in the last position has no partner and counts as a character of its own.
        const bool pair = lead >= 0x81 && lead <= 0xFE && i + 1 < text.size() &&
                          ((static_cast<unsigned char>(text[i + 1]) >= 0x40 &&
                            static_cast<unsigned char>(text[i + 1]) <= 0x7E) ||
                           (static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(text[i + 1]) <= 0xFE));
        // The second byte of a pair keeps single false. Case folding therefore never touches it,
        // even though 0x41–0x5A ('A'–'Z') is a valid second byte.
        c.single[i] = !pair;
        i += pair ? 2 : 1;
    }
    c.start[text.size()] = true;
    return c;
}

// Only ASCII 'A'–'Z' move up by 32; every other byte, including those above 0x7F, comes back
// unchanged.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The bounds test comes first so that start is never read past its last entry. An empty needle
// matches at any boundary up to and including text.size().
bool matches_at(std::string_view text, const Characters& c, std::size_t pos,
                std::string_view needle, bool ignore_case) {
    if (pos + needle.size() > text.size() || !c.start[pos] || !c.start[pos + needle.size()])
        return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        const char a = text[pos + k];
        const char b = needle[k];
        // Whether to fold is decided by the text byte alone. A capital letter that is the second
        // byte of a pair must match the needle exactly.
        const bool same = ignore_case && c.single[pos + k] ? fold(a) == fold(b) : a == b;
        if (!same)
            return false;
    }
    return true;
}

// Tries every byte offset and leaves it to matches_at to reject offsets that are not boundaries.
// With from equal to text.size() and an empty needle, it returns text.size(), because start[size]
// is true.
std::size_t naive_find(std::string_view text, std::string_view needle, std::size_t from,
                       bool ignore_case) {
    if (from > text.size())
        return npos;
    const Characters c = characters_of(text);
    for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
        if (matches_at(text, c, pos, needle, ignore_case))
            return pos;
    }
    return npos;
}

// Scans forward and keeps the last hit, so an empty needle gives text.size() and a needle that
// never matches gives npos.
std::size_t naive_rfind(std::string_view text, std::string_view needle) {
    const Characters c = characters_of(text);
    std::size_t last = npos;
    for (std::size_t pos = 0; pos + needle.size() <= text.size(); ++pos) {
        if (matches_at(text, c, pos, needle, false))
            last = pos;
    }
    return last;
}

// An empty pattern would give a hit at pos again and again with no advance, so it returns the text
// untouched. Searching resumes after each hit, so hits never overlap: "aaa" with "aa" -> "b" gives
// "ba".
std::string naive_replace_all(std::string_view text, std::string_view from, std::string_view to,
                              bool ignore_case) {
    if (from.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = naive_find(text, from, pos, ignore_case)) != npos;
         pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos)).append(to);
    }
    return out.append(text.substr(pos));
}

// n separator hits give n+1 parts, empty ones included: "a,,b" split on "," gives "a", "", "b".
std::vector<std::string> naive_split(std::string_view text, std::string_view separator) {
    if (separator.empty())
        return {std::string(text)};
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = naive_find(text, separator, pos, false)) != npos;
         pos = hit + separator.size()) {
        parts.emplace_back(text.substr(pos, hit - pos));
    }
    parts.emplace_back(text.substr(pos));
    return parts;
}

// Lowers single-byte characters only; both bytes of a pair are copied as they are.
std::string naive_to_lower(std::string_view text) {
    const Characters c = characters_of(text);
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (c.single[i])
            out[i] = fold(out[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // The needle is either fuzzed bytes or a slice of the text at needle_at modulo its size. The
    // slice is up to needle_length bytes, cut short at the end by substr, so that hits, and slices
    // straddling a pair, are common.
    const bool needle_from_text = data.ConsumeBool();
    const auto needle_at = data.ConsumeIntegral<std::uint8_t>();
    const auto needle_length = data.ConsumeIntegralInRange<std::size_t>(0, 6);
    const auto from_choice = data.ConsumeIntegral<std::uint8_t>();
    const std::string to = data.ConsumeRandomLengthString(4);
    std::string needle = data.ConsumeRandomLengthString(6);
    const std::string text = data.ConsumeRemainingBytesAsString();
    if (needle_from_text && !text.empty())
        needle = text.substr(needle_at % text.size(), needle_length);

    const Characters c = characters_of(text);
    // A start position on a boundary (what the routines ask of their
    // callers), or one past the end.
    std::size_t from = from_choice % (text.size() + 2);
    // from_choice modulo size+2 gives 0..size+1. An offset inside a pair moves up to the next
    // boundary, while size+1 stays beyond the end to test the out-of-range case. For example, size
    // 3 and choice 7 give 2; if 2 is a second byte, from becomes 3.
    while (from <= text.size() && !c.start[from])
        ++from;

    const std::string details = "text " + fuzz::show(text) + "\nneedle " + fuzz::show(needle) +
                                " from " + std::to_string(from) + " to " + fuzz::show(to);
    FUZZ_CHECK(platform::find_text(text, needle, from) == naive_find(text, needle, from, false),
               details);
    FUZZ_CHECK(
        platform::find_text_ignore_case(text, needle, from) == naive_find(text, needle, from, true),
        details);
    FUZZ_CHECK(platform::rfind_text(text, needle) == naive_rfind(text, needle), details);
    FUZZ_CHECK(
        platform::contains_ignore_case(text, needle) == (naive_find(text, needle, 0, true) != npos),
        details);
    // An empty needle always passes; otherwise the needle must match at 0 and end on a boundary.
    FUZZ_CHECK(platform::starts_with_ignore_case(text, needle) ==
                   (needle.empty() || matches_at(text, c, 0, needle, true)),
               details);
    // Equality needs the same length and a folded match over the whole text.
    FUZZ_CHECK(platform::equals_ignore_case(text, needle) ==
                   (text.size() == needle.size() && matches_at(text, c, 0, needle, true)),
               details);
    FUZZ_CHECK(
        platform::replace_all(text, needle, to) == naive_replace_all(text, needle, to, false),
        details);
    FUZZ_CHECK(platform::replace_all(text, needle, to, platform::CaseMode::ignore_case) ==
                   naive_replace_all(text, needle, to, true),
               details);
    // remove_first is compared with cutting out the first exact match; an empty needle or no match
    // leaves the text whole.
    const std::size_t first = naive_find(text, needle, 0, false);
    FUZZ_CHECK(platform::remove_first(text, needle) ==
                   (needle.empty() || first == npos
                        ? text
                        : text.substr(0, first) + text.substr(first + needle.size())),
               details);
    FUZZ_CHECK(platform::split_text(text, needle) == naive_split(text, needle), details);
    FUZZ_CHECK(platform::to_lower_ascii(text) == naive_to_lower(text), details);

    // Every text reaches UTF-8; where UTF-8 leads back without loss, it
    // leads back to the same bytes.
    const std::string utf8 = platform::gbk_to_utf8(text);
    // An empty optional means the UTF-8 has no GBK form, and then nothing is compared.
    const std::optional<std::string> back = platform::utf8_to_gbk(utf8);
    if (back) {
        FUZZ_CHECK(*back == text,
                   details + "\nutf8 " + fuzz::show(utf8) + "\nback " + fuzz::show(*back));
    }
    // And UTF-8 input that has a GBK form comes back the same.
    if (const auto gbk = platform::utf8_to_gbk(text)) {
        // Here the fuzzed text itself is taken as UTF-8, and the conversion is checked in the
        // opposite direction.
        FUZZ_CHECK(platform::gbk_to_utf8(*gbk) == text, details + "\ngbk " + fuzz::show(*gbk));
    }
    return 0;
}

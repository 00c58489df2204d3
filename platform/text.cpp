/*
 * Converts system texts between GBK, UTF-8 and UTF-16 through one ICU converter per thread, and
 * searches, splits, replaces and case-folds GBK texts character by character. Searches walk the
 * text from a known boundary with gbk_char_length, so a match never starts or ends inside a
 * double-byte character. replace_all, remove_first and split_text restart each search right after
 * the previous match, which keeps the start on a boundary. Conversions take an ASCII shortcut, and
 * each conversion installs the ICU callbacks it needs on the shared converter before use.
 */
#include "platform/text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/log.h"

namespace platform {
namespace {

// ICU converters are not thread-safe; each thread opens its own once.
struct ConverterCloser {
    // Runs when the owning thread ends and its thread_local pointer is destroyed.
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

UConverter* gbk_converter() {
    // Opened on a thread's first call; if it cannot be opened, the process ends rather than
    // carrying on with a null converter.
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("windows-936", &status));
        if (U_FAILURE(status) || !c) {
            platform::log_line("ICU converter windows-936 unavailable: %s", u_errorName(status));
            std::abort();
        }
        // ICU's substitution bytes for this converter become "?".
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        return c;
    }();
    // Clears state that a previous, possibly stopped, conversion left behind; callbacks are not
    // touched, so each caller sets its own.
    ucnv_reset(converter.get());
    return converter.get();
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    // A UTF-8 sequence never yields more UTF-16 units than it has bytes (four bytes give a
    // surrogate pair), so this buffer suffices. Malformed input becomes U+FFFD; any other failure
    // gives an empty text.
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                         &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four bytes for
    // its two units.
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

// Writes "?" for every character the code page lacks, one per character
// (a surrogate pair is one). ICU's own substituting callback skips the
// default-ignorable characters (soft hyphen, zero-width and direction marks,
// variation selectors, byte order mark ...) without a trace; the code page's
// default character stands for them too.
void substitute_every_character(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                UChar32, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR)
        return;  // reset, close, clone: nothing to write
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// Leaves the error of a character the code page lacks in place, so the
// conversion stops there. ICU's own stopping callback clears it for the
// default-ignorable characters and drops them, which would make "a\u200Bb"
// the same GBK text as "ab".
void stop_at_every_character(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t,
                             UChar32, UConverterCallbackReason, UErrorCode*) {}

// UTF-16 to GBK; with `strict`, returns nullopt at the first character GBK
// cannot hold, otherwise writes "?" for it.
std::optional<std::string> utf16_to_gbk_impl(std::u16string_view utf16, bool strict) {
    if (utf16.empty())
        return std::string();
    UConverter* conv = gbk_converter();
    UErrorCode status = U_ZERO_ERROR;
    // The callback is set anew on each call because every conversion on this thread shares the
    // converter.
    if (strict) {
        ucnv_setFromUCallBack(conv, stop_at_every_character, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setFromUCallBack(conv, substitute_every_character, nullptr, nullptr, nullptr, &status);
    }
    // A code page 936 character takes at most two bytes and "?" takes one, so twice the units plus
    // a margin is enough.
    std::string out(utf16.size() * 2 + 8, '\0');
    const int32_t length = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                           reinterpret_cast<const UChar*>(utf16.data()),
                                           static_cast<int32_t>(utf16.size()), &status);
    // With the stopping callback, an unmapped character leaves its error here, so strict mode
    // returns nullopt.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Lower-cases A-Z and leaves every other byte as it is.
unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Does the text hold `needle` at the boundary `pos`, with the match ending on
// a character boundary of the text?
bool matches_at(std::string_view text, std::size_t pos, std::string_view needle, bool ignore) {
    if (pos + needle.size() > text.size())
        return false;
    std::size_t i = 0;
    while (i < needle.size()) {
        // The length comes from the text, not the needle: a one-byte needle at the start of a
        // two-byte character gives len 2 > 1 and fails, so a match never ends inside a character.
        const std::size_t len = gbk_char_length(text, pos + i);
        if (i + len > needle.size())
            return false;  // the text's character runs past the needle
        if (len == 1) {
            const auto a = static_cast<unsigned char>(text[pos + i]);
            const auto b = static_cast<unsigned char>(needle[i]);
            // Only one-byte characters are folded; both bytes of a double-byte character are
            // compared exactly, since a trail byte may be an ASCII letter.
            if (ignore ? fold(a) != fold(b) : a != b)
                return false;
        } else if (text[pos + i] != needle[i] || text[pos + i + 1] != needle[i + 1]) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

// Lets the conversions skip ICU, because an ASCII text has the same bytes in GBK and UTF-8.
bool is_ascii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

bool contains_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return is_control_byte(static_cast<unsigned char>(c)); });
}

// Walks whole characters from `from`. When `pos` is the trail byte of a double-byte character, the
// result is pos + 1, and it never goes past text.size().
std::size_t next_boundary(std::string_view text, std::size_t from, std::size_t pos) {
    while (from < pos && from < text.size())
        from += gbk_char_length(text, from);
    return from;
}

std::string gbk_to_utf8(std::string_view gbk) {
    if (is_ascii(gbk))
        return std::string(gbk);
    return utf16_to_utf8(gbk_to_utf16(gbk));
}

std::optional<std::string> gbk_to_utf8_exact(std::string_view gbk) {
    if (is_ascii(gbk))
        return std::string(gbk);
    UConverter* conv = gbk_converter();
    UErrorCode status = U_ZERO_ERROR;
    // The stopping callback makes a malformed byte sequence fail instead of being substituted.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string wide(gbk.size() + 2, u'\0');
    const int32_t length = ucnv_toUChars(conv, reinterpret_cast<UChar*>(wide.data()),
                                         static_cast<int32_t>(wide.size()), gbk.data(),
                                         static_cast<int32_t>(gbk.size()), &status);
    UErrorCode reset = U_ZERO_ERROR;
    // The substituting callback is put back because gbk_to_utf16 uses this same converter and
    // relies on it.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &reset);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    wide.resize(static_cast<std::size_t>(length));
    // The text must re-encode to the original bytes, so a text that decodes but would come back as
    // other bytes is refused too.
    if (utf16_to_gbk_impl(wide, true) != gbk)
        return std::nullopt;
    return utf16_to_utf8(wide);
}

std::optional<std::string> utf8_to_gbk(std::string_view utf8) {
    if (is_ascii(utf8))
        return std::string(utf8);
    const std::u16string wide = utf8_to_utf16(utf8);
    // utf8_to_utf16 turns malformed UTF-8 into U+FFFD, so any U+FFFD in the result, including one
    // written in the input, counts as unconvertible.
    if (wide.find(u'\uFFFD') != std::u16string::npos)
        return std::nullopt;
    return utf16_to_gbk_impl(wide, true);
}

std::string utf8_to_gbk_lossy(std::string_view utf8) {
    if (is_ascii(utf8))
        return std::string(utf8);
    // A conversion failure gives an empty text rather than nullopt.
    return utf16_to_gbk_impl(utf8_to_utf16(utf8), false).value_or(std::string());
}

std::u16string gbk_to_utf16(std::string_view gbk) {
    if (gbk.empty())
        return {};
    UConverter* conv = gbk_converter();
    UErrorCode status = U_ZERO_ERROR;
    std::u16string out(gbk.size() + 2, u'\0');
    const int32_t length =
        ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                      gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string utf16_to_gbk(std::u16string_view utf16) {
    return utf16_to_gbk_impl(utf16, false).value_or(std::string());
}

std::string text_from_bytes(const Bytes& bytes) {
    if (bytes.empty())
        return {};  // data() may be null: never hand it to memchr
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    // Stops at the first zero byte; without one, the whole array is taken.
    const void* zero = std::memchr(begin, 0, bytes.size());
    const std::size_t n =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : bytes.size();
    return std::string(begin, n);
}

Bytes bytes_from_text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size())
        return npos;
    if (needle.empty())
        return from;
    // `boundary` only moves forward, so the text is walked once however many byte-level candidates
    // find reports; `from` must itself be a boundary.
    std::size_t boundary = from;
    std::size_t search = from;
    while (search + needle.size() <= text.size()) {
        const std::size_t candidate = text.find(needle, search);
        if (candidate == npos)
            return npos;
        boundary = next_boundary(text, boundary, candidate);
        if (boundary == candidate && matches_at(text, candidate, needle, false))
            return candidate;
        // For a lead byte followed by "A" with the needle "A", the candidate is 1 and the boundary
        // walks to 2, so the hit inside the character is skipped and the search resumes at 2.
        search = boundary > candidate ? boundary : candidate + 1;
    }
    return npos;
}

std::size_t find_text_ignore_case(std::string_view text, std::string_view needle,
                                  std::size_t from) {
    if (from > text.size())
        return npos;
    if (needle.empty())
        return from;
    const unsigned char first = fold(static_cast<unsigned char>(needle[0]));
    // Steps one character at a time, so every candidate start is a boundary; the folded first byte
    // is a quick test before the full match.
    for (std::size_t pos = from; pos + needle.size() <= text.size();
         pos += gbk_char_length(text, pos)) {
        if (fold(static_cast<unsigned char>(text[pos])) == first &&
            matches_at(text, pos, needle, true)) {
            return pos;
        }
    }
    return npos;
}

std::size_t rfind_text(std::string_view text, std::string_view needle) {
    std::size_t last = npos;
    for (std::size_t pos = find_text(text, needle, 0); pos != npos;
         pos = find_text(text, needle, pos + gbk_char_length(text, pos))) {
        last = pos;
        // An empty needle is found at every boundary up to text.size(). Stopping there keeps
        // gbk_char_length from reading past the end, and the result is text.size().
        if (pos >= text.size())
            break;
    }
    return last;
}

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    // matches_at also requires the prefix to end on a character boundary of the text.
    return prefix.empty() || (text.size() >= prefix.size() && matches_at(text, 0, prefix, true));
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    // Equal sizes make the prefix match cover all of a.
    return a.size() == b.size() && starts_with_ignore_case(a, b);
}

bool contains_ignore_case(std::string_view text, std::string_view needle) {
    return find_text_ignore_case(text, needle) != npos;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to,
                        CaseMode mode) {
    // An empty pattern would match at every position without advancing, so the text is returned as
    // it is.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = mode == CaseMode::exact ? find_text(text, from, pos)
                                                        : find_text_ignore_case(text, from, pos);
        if (hit == npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // A hit from find_text ends on a boundary, so the next search starts on one too; replacing
        // "aa" with "b" in "aaa" gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string remove_first(std::string_view text, std::string_view what, CaseMode mode) {
    if (what.empty())
        return std::string(text);
    const std::size_t hit =
        mode == CaseMode::exact ? find_text(text, what) : find_text_ignore_case(text, what);
    if (hit == npos)
        return std::string(text);
    std::string out(text.substr(0, hit));
    out.append(text.substr(hit + what.size()));
    return out;
}

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator gives the whole text as the only part.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = find_text(text, separator, pos);
        if (hit == npos)
            break;
        parts.emplace_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    parts.emplace_back(text.substr(pos));
    return parts;
}

namespace {
template <class Map>
std::string map_ascii_letters(std::string_view text, Map map) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        // Stepping by character leaves the ASCII-range trail bytes of double-byte characters
        // unchanged.
        const std::size_t len = gbk_char_length(out, i);
        if (len == 1)
            out[i] = static_cast<char>(map(static_cast<unsigned char>(out[i])));
        i += len;
    }
    return out;
}
}  // namespace

std::string to_lower_ascii(std::string_view text) {
    return map_ascii_letters(text, [](unsigned char c) { return fold(c); });
}

std::string to_upper_ascii(std::string_view text) {
    return map_ascii_letters(text, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    });
}

std::string trim_blanks(std::string_view text) {
    // An empty text, or one of blanks only, gives an empty text; otherwise last is at or after
    // first.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string literal_to_gbk(std::string_view utf8) {
    std::optional<std::string> gbk = utf8_to_gbk(utf8);
    // The failing literal is logged before the process ends; _gbk keeps its result in a
    // function-local static, so this runs once per literal.
    if (!gbk) {
        platform::log_line("literal has no GBK form: %.*s", static_cast<int>(utf8.size()),
                           utf8.data());
        std::abort();
    }
    return *std::move(gbk);
}

}  // namespace platform

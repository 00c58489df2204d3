#include "updater/content_range.h"

#include <limits>

#include "platform/text.h"

namespace updater {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Reads 1*DIGIT from the front of `text`; nullopt when there is no digit or
// the number does not fit.
std::optional<std::int64_t> take_number(std::string_view& text) {
    std::size_t n = 0;
    std::int64_t value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        const int digit = text[n] - '0';
        // Checks before multiplying that value * 10 + digit stays within the int64 maximum: with
        // value 922337203685477580 the digit 7 still fits, while 8 returns nullopt.
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++n;
    }
    if (n == 0)
        return std::nullopt;
    text.remove_prefix(n);
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string ContentRange::text() const {
    std::string out = "bytes ";
    out += first ? std::to_string(*first) + "-" + std::to_string(*last) : "*";
    out += "/";
    out += total ? std::to_string(*total) : "*";
    return out;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
    constexpr std::string_view kUnit = "bytes";
    if (value.size() <= kUnit.size() || !platform::equals_ignore_case(value.substr(0, 5), kUnit))
        return std::nullopt;
    value.remove_prefix(kUnit.size());
    if (!take(value, ' '))
        return std::nullopt;
    // The check above requires one blank; any further blanks are dropped here, so "bytes   0-9/10"
    // parses like "bytes 0-9/10".
    while (take(value, ' ')) {
    }
    ContentRange range;
    if (take(value, '*')) {
        // "*/n": only a known length may follow.
        if (!take(value, '/') || !(range.total = take_number(value)))
            return std::nullopt;
    } else {
        range.first = take_number(value);
        if (!range.first || !take(value, '-'))
            return std::nullopt;
        range.last = take_number(value);
        // A one-byte range has first equal to last, as in "bytes 5-5/10"; only a last below first
        // fails.
        if (!range.last || *range.last < *range.first || !take(value, '/'))
            return std::nullopt;
        if (!take(value, '*') && !(range.total = take_number(value)))
            return std::nullopt;
    }
    // Trailing text after the total or "*", such as a final blank, rejects the whole value.
    if (!value.empty())
        return std::nullopt;
    return range;
}

}  // namespace updater

// Content-Range values: the parser against a plain reference that splits the
// value at "/" and "-"; an accepted value prints back to a form that parses
// to the same range; a range, when present, runs forward.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "updater/content_range.h"

namespace {

// 1*DIGIT that fits 63 bits.
std::optional<std::int64_t> number(std::string_view digits) {
    // An empty digit run is refused, so "bytes -5/10" fails at its first number.
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // This checks the overflow before multiplying. With 922337203685477580 so far, the digit 7
        // gives exactly the int64 maximum, while 8 exceeds it and is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<updater::ContentRange> reference(std::string_view value) {
    // "bytes " is six bytes, so the remainder below is never empty when front() reads it.
    if (value.size() < 6)
        return std::nullopt;
    for (std::size_t i = 0; i < 5; ++i) {
        // Only ASCII capitals are folded, so "BYTES" and "Bytes" match.
        const char c =
            value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] + 32) : value[i];
        if (c != "bytes"[i])
            return std::nullopt;
    }
    std::string_view rest = value.substr(5);
    if (rest.front() != ' ')
        return std::nullopt;
    // Every leading blank is skipped; an all-blank remainder becomes empty and then fails for lack
    // of a slash.
    rest = rest.substr(rest.find_first_not_of(' ') == std::string_view::npos
                           ? rest.size()
                           : rest.find_first_not_of(' '));
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view left = rest.substr(0, slash);
    const std::string_view right = rest.substr(slash + 1);
    updater::ContentRange out;
    // A total of "*" leaves total unset.
    if (right != "*") {
        out.total = number(right);
        if (!out.total)
            return std::nullopt;
    }
    if (left == "*")
        return out.total ? std::optional(out) : std::nullopt;
    const auto dash = left.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    out.first = number(left.substr(0, dash));
    out.last = number(left.substr(dash + 1));
    // A range running backward is refused, while "bytes 5-5/10" covers one byte and is accepted.
    if (!out.first || !out.last || *out.last < *out.first)
        return std::nullopt;
    return out;
}

bool same(const std::optional<updater::ContentRange>& a,
          const std::optional<updater::ContentRange>& b) {
    // Two refusals count as the same result; a refusal never matches an accepted value.
    if (!a || !b)
        return !a && !b;
    return a->first == b->first && a->last == b->last && a->total == b->total;
}

std::string shown(const std::optional<updater::ContentRange>& r) {
    return r ? r->text() : "(refused)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto parsed = updater::parse_content_range(value);
    const auto expected = reference(value);
    FUZZ_CHECK(same(parsed, expected), fuzz::show(value) + " gives " + shown(parsed) +
                                           ", the reference " + shown(expected));
    if (parsed) {
        // Both ends are present or neither is.
        FUZZ_CHECK(parsed->first.has_value() == parsed->last.has_value(), fuzz::show(value));
        FUZZ_CHECK(!parsed->first || *parsed->first <= *parsed->last, fuzz::show(value));
        // An accepted value has at least a range or a total.
        FUZZ_CHECK(parsed->first || parsed->total, fuzz::show(value));
        // Printing and parsing again must give the same three fields back.
        const auto again = updater::parse_content_range(parsed->text());
        FUZZ_CHECK(same(parsed, again), fuzz::show(value) + " prints as " + parsed->text());
    }
    return 0;
}

/*
 * Reads cookie dates as RFC 6265 section 5.1.1 does: the text is cut into tokens at delimiter
 * bytes, each token is tried as time, day, month and year, the first of each kind is kept, and the
 * fields are then range-checked and turned into Unix seconds through days_from_civil.
 */
#include "platform/net/cookie_date.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace platform::net {
namespace {

// Delimiters are tab and the runs space to '/', ';' to '@', '[' to '`' and '{' to '~'; digits, ':'
// and letters stay inside tokens.
bool is_delimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1..max_digits digits at the start of `token`; the digits must be
// followed by the end or a non-digit. Returns the count of digits read.
std::size_t read_number(std::string_view token, std::size_t min_digits, std::size_t max_digits,
                        int& value) {
    // A digit past max_digits fails the whole read (0) instead of stopping there: with max 2,
    // "123" gives 0 while "12a" gives 2 and value 12.
    std::size_t n = 0;
    value = 0;
    while (n < token.size() && is_digit(token[n])) {
        if (n == max_digits)
            return 0;
        value = value * 10 + (token[n] - '0');
        ++n;
    }
    return n >= min_digits ? n : 0;
}

// hms-time = time-field ":" time-field ":" time-field, time-field = 1*2DIGIT,
// optionally followed by a non-digit and anything.
bool read_time(std::string_view token, int& hour, int& minute, int& second) {
    std::array<int*, 3> fields{&hour, &minute, &second};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A third digit in a field makes read_number fail, so "1:1:123" is no time while "1:1:1Z"
        // is.
        const auto n = read_number(token.substr(pos), 1, 2, *fields[i]);
        if (n == 0)
            return false;
        pos += n;
        if (i < 2) {
            if (pos >= token.size() || token[pos] != ':')
                return false;
            ++pos;
        }
    }
    return pos == token.size() || !is_digit(token[pos]);
}

int read_month(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only the first three letters count, so "November" and "Nov" both give 11.
    if (token.size() < 3)
        return 0;
    std::string lower;
    for (char c : token.substr(0, 3)) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (lower == kMonths[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Expects month 1..12, the only values read_month returns.
    return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

// Counts years from March so the leap day falls last, then whole 400-year eras of 146097 days plus
// the day within the era; for 1970-01-01 this gives year 1969, era 4, doe 135080, and
// 4*146097+135080-719468 = 0.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> parse_cookie_date(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_delimiter(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }

    bool found_time = false, found_day = false, found_month = false, found_year = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    for (std::string_view token : tokens) {
        int value = 0;
        // A token is tried as time, then day, month and year, skipping kinds already found: in "06
        // Nov 1994", "1994" fails the day test on its third digit and becomes the year.
        if (!found_time && read_time(token, hour, minute, second)) {
            found_time = true;
        } else if (std::size_t n = 0; !found_day && (n = read_number(token, 1, 2, value)) != 0 &&
                                      (n == token.size() || !is_digit(token[n]))) {
            found_day = true;
            day = value;
        } else if (int m = 0; !found_month && (m = read_month(token)) != 0) {
            found_month = true;
            month = m;
        } else if (std::size_t y = 0; !found_year && (y = read_number(token, 2, 4, value)) != 0 &&
                                      (y == token.size() || !is_digit(token[y]))) {
            found_year = true;
            year = value;
        }
    }
    if (!found_time || !found_day || !found_month || !found_year)
        return std::nullopt;
    // Two-digit years: 70..99 become 1970..1999 and 0..69 become 2000..2069.
    if (year >= 70 && year <= 99)
        year += 1900;
    if (year >= 0 && year <= 69)
        year += 2000;
    // The real month length is used, so 29-Feb reads only in a leap year.
    if (year < 1601 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second;
}

}  // namespace platform::net

#pragma once
// Expiry dates of cookies, read with the lenient algorithm browsers use
// (RFC 6265, section 5.1.1): "Fri, 1-Jan-1999 1:1:1 GMT", "Sun, 06 Nov 1994
// 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37
// 1994" all read. Pure, safe from any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::net {

// Seconds since 1 January 1970 00:00:00 UTC; nullopt when the text holds no
// valid date (a missing part, a day the month does not have, a year before
// 1601, a time past 23:59:59).
std::optional<std::int64_t> parse_cookie_date(std::string_view text);

// Days since 1 January 1970 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace platform::net

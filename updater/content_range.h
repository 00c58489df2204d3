#pragma once
// The value of a "Content-Range" response header, read strictly:
//     bytes <first>-<last>/<total>     a range of a file of known length
//     bytes <first>-<last>/*           a range of a file of unknown length
//     bytes */<total>                  no range: the request was past the end
// The unit "bytes" is matched without regard to letter case and may be
// followed by several blanks; numbers are plain decimal digits that fit 63
// bits, and <first> is at most <last>. Nothing may follow. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

struct ContentRange {
    std::optional<std::int64_t> first;  // with `last`; both absent for "*/n"
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> total;  // absent for "*"

    // The value in its plain form ("bytes 0-9/10").
    std::string text() const;
};

std::optional<ContentRange> parse_content_range(std::string_view value);

}  // namespace updater

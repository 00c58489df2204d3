#pragma once
// Checks of what a side of a benchmark wrote: each returns what is wrong
// ("<path>: ..."), or an empty text when the file holds what it should.

#include <string>
#include <string_view>

namespace bench_support {

// The file at `path` (UTF-8) holds exactly `expected`.
std::string check_file_holds(const std::string& path, std::string_view expected);

// The file at `path` holds the same bytes as the file at `reference`; both
// are read in pieces, so files larger than memory can be compared.
std::string check_same_file(const std::string& path, const std::string& reference);

}  // namespace bench_support

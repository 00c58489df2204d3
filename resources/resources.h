#pragma once
// Data files of the programs (pictures we drew, skin data), embedded into the
// `pictrawl_resources` library at build time from the files below resources/.
// The bytes live for the whole process; any thread may read them.

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

// The bytes of the file whose path below resources/ is `name`, with '/' as
// the separator (e.g. "pictures/toolbar_strip.jpg"); empty when no such file
// was embedded.
std::span<const std::uint8_t> get(std::string_view name);

}  // namespace resources

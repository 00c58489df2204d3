#pragma once
// Profile (INI) files with the rules the system relies on:
// - names lose their leading bytes of value 32 or less (and trailing blanks);
// - an empty file, section or key name reads as empty without touching the file;
// - a missing file, section or key reads as empty;
// - values come back through a 10,240-byte buffer: at most 10,239 bytes;
// - section and key names match without regard to ASCII letter case;
//   the first of duplicates wins;
// - writing replaces an existing key in place, adds a new key at the end of
//   its section and a new section at the end of the file; lines end in CR LF;
//   writes are atomic (temp file + rename);
// - a section, key or value holding CR, LF or NUL is refused, and so is a
//   name that its own line would not give back: a section name ending in a
//   lead byte (it would swallow the "]"), a key holding "=", or a key opening
//   with "[" on a line that holds a "]".
// Files are GBK text; paths are system paths (see files.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

constexpr std::size_t kProfileValueBuffer = 10240;
// A profile file larger than this reads as missing and is not written.
constexpr std::size_t kProfileFileCap = 64u << 20;

std::string read_profile_string(std::string_view file, std::string_view section,
                                std::string_view key);
Status write_profile_string(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value);

}  // namespace platform

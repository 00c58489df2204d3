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
//
// Reading parses a file once: the parsed copy (with every section and key
// name indexed, so a value costs constant time) is kept for the last few
// files read and used again while the file is unchanged, by its identity
// (device and inode) and what changes with its contents (size, modification
// and change times). A file that changed within 2 s before it was read
// could change again unseen by its times: its copy is then used only once
// its bytes were read again and found the same.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/result.h"

namespace platform {

constexpr std::size_t kProfileValueBuffer = 10240;
// A profile file larger than this reads as missing and is not written.
constexpr std::size_t kProfileFileCap = 64u << 20;

std::string read_profile_string(std::string_view file, std::string_view section,
                                std::string_view key);

// The parsed copy of a file as it is now (a missing or unreadable file, or
// one past the cap, reads as an empty file). Immutable; any thread.
struct ProfileSnapshot;
std::shared_ptr<const ProfileSnapshot> load_profile(std::string_view file);
// The parsed copy of a profile file's bytes, as load_profile gives it for a
// file that holds them: for bytes that must not be read again from a file
// that could change meanwhile.
std::shared_ptr<const ProfileSnapshot> parse_profile(std::string bytes);
// The form by which a GBK section or key name is looked up: two names that
// give one form reach one section or key.
std::string folded_profile_name(std::string_view name);
// A value of that copy, by the rules of read_profile_string.
std::string read_profile_string(const ProfileSnapshot& profile, std::string_view section,
                                std::string_view key);
// Files parsed so far by this process (for tests and benchmarks).
std::size_t profile_files_parsed();
Status write_profile_string(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value);

// A new profile file built in memory, value by value, to be written as a
// whole (write_file: a temporary file, then a rename), so that no reader ever
// sees it half built. Each set() follows the rules of write_profile_string
// on a file holding what the earlier set() calls put in, and text() gives
// byte for byte what those writes, one by one into a missing GBK file, would
// have left. A value costs constant time, however many sections there are.
class ProfileBuilder {
  public:
    Status set(std::string_view section, std::string_view key, std::string_view value);
    // The file's content: each section with its keys, lines ending in CR LF.
    std::string text() const;

  private:
    struct Section {
        std::string name;
        std::string lines;  // "key=value\r\n" each, in the order of first writing
    };
    std::deque<Section> sections_;                          // never moved as it grows
    std::unordered_map<std::string, std::size_t> by_name_;  // ASCII-lower-cased name
    std::size_t last_ = 0;                                  // section written last
    std::unordered_set<std::string> keys_read_back_;        // key names that passed
    std::size_t size_ = 0;                                  // bytes of text()
};

}  // namespace platform

#pragma once
// Character-by-character mapping of GBK double-byte characters between
// simplified and traditional Chinese script, built once from OpenCC's
// character dictionaries (never its phrase conversion). A character maps
// only where its counterpart is itself one GBK double-byte character, so a
// mapped text has exactly the length of the original.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textcodec {

class ChineseScriptMap {
  public:
    enum class Direction { to_traditional, to_simplified };

    // The map of one direction, read on first use (thread-safe) and kept for
    // the life of the process; nullptr when the dictionary cannot be read.
    static const ChineseScriptMap* get(Direction direction);

    // Builds a map from the OpenCC character dictionary at `path`; nullptr
    // when the file is missing or cannot be read as such a dictionary.
    static std::unique_ptr<ChineseScriptMap> load(const std::string& path);

    // The text with every double-byte character that has a counterpart
    // replaced; single bytes and unmapped characters stay.
    std::string map_text(std::string_view text) const;

    // The counterpart of the double-byte character lead, trail, or 0 when it
    // has none.
    std::uint16_t map_code(std::uint8_t lead, std::uint8_t trail) const {
        return codes_[std::size_t{lead} << 8 | trail];
    }

  private:
    ChineseScriptMap() : codes_(65536, 0) {}

    std::vector<std::uint16_t> codes_;  // indexed by lead << 8 | trail
};

}  // namespace textcodec

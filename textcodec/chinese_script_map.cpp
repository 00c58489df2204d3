/*
 * Builds a 65536-entry table mapping each GBK double-byte code to its counterpart in the other
 * Chinese script. It tries every lead and trail pair, looks up the character's UTF-8 form in an
 * OpenCC character dictionary, and converts the result back to GBK. get keeps one table per
 * direction in function-local statics. map_text rewrites a copy of the text through map_code.
 */
#include "textcodec/chinese_script_map.h"

#include <MarisaDict.hpp>

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/text.h"

#ifndef PICTRAWL_OPENCC_DATA_DIR
// Can be overridden at build time to point to another OpenCC data folder.
#define PICTRAWL_OPENCC_DATA_DIR "/usr/share/opencc"
#endif

namespace textcodec {
namespace {

// Returns nullptr when the file cannot be opened or parsed. The file is closed on both the success
// and the exception path.
opencc::MarisaDictPtr load_dictionary(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    opencc::MarisaDictPtr dict;
    // OpenCC's own exceptions do not derive from std::exception.
    try {
        dict = opencc::MarisaDict::NewFromFile(file);
    } catch (...) {
        dict = nullptr;
    }
    std::fclose(file);
    return dict;
}

}  // namespace

std::unique_ptr<ChineseScriptMap> ChineseScriptMap::load(const std::string& path) {
    const opencc::MarisaDictPtr dict = load_dictionary(path);
    if (!dict)
        return nullptr;
    std::unique_ptr<ChineseScriptMap> map(new ChineseScriptMap());
    // Lead bytes run from 0x81 to 0xFE. Trail bytes run from 0x40 to 0xFE, less those is_gbk_trail
    // rejects.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (!platform::is_gbk_trail(static_cast<unsigned char>(trail)))
                continue;
            const char gbk[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = platform::gbk_to_utf8(std::string_view(gbk, 2));
            const auto entry = dict->Match(utf8.data(), utf8.size());
            if (entry.IsNull())
                continue;
            const std::optional<std::string> mapped =
                platform::utf8_to_gbk(entry.Get()->GetDefault());
            // The result must be one double-byte character. Two ASCII bytes are also two bytes
            // long, but gbk_char_length gives 1 at their start, so they are skipped.
            if (!mapped || mapped->size() != 2 || platform::gbk_char_length(*mapped, 0) != 2) {
                continue;  // no single double-byte counterpart: stays unchanged
            }
            // For example, lead 0x81 and trail 0x40 fill slot 0x8140, and the counterpart's two
            // bytes are packed the same way.
            map->codes_[lead << 8 | trail] =
                static_cast<std::uint16_t>(static_cast<unsigned char>((*mapped)[0]) << 8 |
                                           static_cast<unsigned char>((*mapped)[1]));
        }
    }
    return map;
}

const ChineseScriptMap* ChineseScriptMap::get(Direction direction) {
    // Each map is built once, by the first caller of its direction.
    const auto path = [](const char* file_name) {
        return std::string(PICTRAWL_OPENCC_DATA_DIR) + "/" + file_name;
    };
    // Each branch has its own static, so a direction's dictionary is read only when first asked
    // for. A failed load stays nullptr and is not retried.
    if (direction == Direction::to_traditional) {
        static const std::unique_ptr<ChineseScriptMap> map = load(path("STCharacters.ocd2"));
        return map.get();
    }
    static const std::unique_ptr<ChineseScriptMap> map = load(path("TSCharacters.ocd2"));
    return map.get();
}

std::string ChineseScriptMap::map_text(std::string_view text) const {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t length = platform::gbk_char_length(out, i);
        if (length == 2) {
            const std::uint16_t code =
                map_code(static_cast<std::uint8_t>(out[i]), static_cast<std::uint8_t>(out[i + 1]));
            // A code of 0 marks a character with no counterpart; such characters are left as they
            // are.
            if (code != 0) {
                out[i] = static_cast<char>(code >> 8);
                out[i + 1] = static_cast<char>(code & 0xFF);
            }
        }
        i += length;
    }
    return out;
}

}  // namespace textcodec

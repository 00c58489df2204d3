// File names of a server list: list_file_names_in_text against a reference
// that reads the bytes one at a time as the line reader does (a line ends at
// LF, a CR before it goes, NUL or 0x1A ends the line and the file) and looks
// for "文件名=" character by character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "updater/update_list.h"

namespace {

// GBK "文件名=".
constexpr std::string_view kMarker = "\xCE\xC4\xBC\xFE\xC3\xFB=";

bool holds_marker(std::string_view line) {
    // Walks whole characters: a match must start on a character boundary.
    for (std::size_t i = 0; i < line.size(); i += platform::gbk_char_length(line, i)) {
        if (line.substr(i, kMarker.size()) == kMarker)
            return true;
    }
    return false;
}

std::vector<std::string> reference(std::string_view bytes) {
    std::vector<std::string> names;
    std::string line;
    bool ended = false;
    std::size_t i = 0;
    while (!ended) {
        line.clear();
        for (;;) {
            if (i == bytes.size() || bytes[i] == '\0' || bytes[i] == '\x1A') {
                ended = true;
                break;
            }
            const char c = bytes[i++];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (i == bytes.size())
                    ended = true;
                break;
            }
            line += c;
        }
        if (holds_marker(line))
            names.push_back(line.substr(kMarker.size()));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = updater::list_file_names_in_text(bytes);
    const std::vector<std::string> expected = reference(bytes);
    FUZZ_CHECK(names == expected, fuzz::show(bytes) + " gives " + fuzz::show(names) +
                                      ", the reference " + fuzz::show(expected));
    for (const std::string& name : names)
        FUZZ_CHECK(name.find('\n') == std::string::npos, fuzz::show(bytes));
    return 0;
}

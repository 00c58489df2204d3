// The gateway client's reading of replies: decoding (the reply's own
// permutation, the reference order, the time stamp) and the table split.
//
// The first byte chooses: bit 0 time-stamp mode; bit 1 the rest is already
// decoded text (so the split is reached without a well-formed reply); bit 2
// the rest is a text to encode and decode again. Checks: a decoded reply is
// no longer than its digits allow and holds no zero byte; decode of encode
// gives the text back; the table never holds more places than its cap for
// the text, and it is what a plain split and fill give.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "offline/gateway_client.h"
#include "offline/gateway_codec.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kOrder = "3A8F05C1E9B7264D";

// The split rule written plainly: walk the characters, cut where the
// separator begins on a character boundary; no part after a separator at
// the very end, none at all for an empty text.
std::vector<std::string> plain_split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The separators are ASCII: begun on a boundary, they end on one.
        if (text.substr(pos, separator.size()) == separator) {
            parts.push_back(current);
            current.clear();
            pos += separator.size();
            continue;
        }
        const std::size_t length = platform::gbk_char_length(text, pos);
        current.append(text.substr(pos, length));
        pos += length;
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

void check_table(std::string_view text) {
    const offline::GatewayTable table = offline::split_gateway_table(text);
    FUZZ_CHECK(table.cells.size() == table.rows * table.columns, fuzz::show(text));
    FUZZ_CHECK(table.cells.size() <= offline::table_cell_cap(text.size()), fuzz::show(text));
    FUZZ_CHECK(offline::count_table_rows(table) >= -1, fuzz::show(text));

    const std::vector<std::string> rows = plain_split(text, offline::kRowSeparator);
    if (rows.empty() || rows.front() == "-1") {
        FUZZ_CHECK(table.rows == 0, fuzz::show(text));
        return;
    }
    std::vector<std::string> flat;
    std::size_t columns = 0;
    for (const std::string& row : rows) {
        const std::vector<std::string> cells = plain_split(row, offline::kColumnSeparator);
        columns = cells.size();
        flat.insert(flat.end(), cells.begin(), cells.end());
    }
    if (table.rows == 0) {
        // Refused for its size only.
        FUZZ_CHECK(columns == 0 || rows.size() * columns > offline::table_cell_cap(text.size()),
                   fuzz::show(text));
        return;
    }
    FUZZ_CHECK(table.rows == rows.size() && table.columns == columns, fuzz::show(text));
    for (std::size_t k = 0; k < table.cells.size(); ++k) {
        const std::string expected = k < flat.size() ? flat[k] : std::string();
        FUZZ_CHECK(table.cells[k] == expected, fuzz::show(text) + " place " + std::to_string(k));
    }
    const int r = offline::count_table_rows(table);
    FUZZ_CHECK(offline::get_table_cell(table, 1, r + 1).empty(), fuzz::show(text));
    FUZZ_CHECK(offline::get_table_cell(table, static_cast<int>(columns) + 1, r).empty(),
               fuzz::show(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint8_t mode = provider.ConsumeIntegral<std::uint8_t>();
    const std::string rest = provider.ConsumeRemainingBytesAsString();

    offline::ScrambleState state;
    state.hex_reference_order = std::string(kOrder);
    state.timestamp_mode = (mode & 1) != 0;
    state.server_clock = 1700000000;

    if ((mode & 2) != 0) {
        check_table(rest);
        return 0;
    }
    if ((mode & 4) != 0) {
        const std::string text = platform::text_from_bytes(platform::bytes_from_text(rest));
        offline::ScrambleState plain = state;
        plain.timestamp_mode = false;
        const std::string payload = offline::encode_gateway_payload(text, plain);
        FUZZ_CHECK(offline::decode_gateway_reply(payload, plain) == text, fuzz::show(text));
        return 0;
    }
    const std::string decoded = offline::decode_gateway_reply(rest, state);
    FUZZ_CHECK(decoded.find('\0') == std::string::npos, fuzz::show(rest));
    FUZZ_CHECK(rest.size() >= 16 || decoded.empty(), fuzz::show(rest));
    // Two digits a byte; an odd last digit is a byte of its own.
    FUZZ_CHECK(decoded.size() <= (rest.size() >= 16 ? (rest.size() - 16 + 1) / 2 : 0),
               fuzz::show(rest));
    check_table(decoded);
    return 0;
}

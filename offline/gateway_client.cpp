/*
 * Talks to the service gateway. connect_gateway fills the letter table and can read the server
 * clock, starting a timer that adds 1 to it every second. Statements and queries are scrambled by
 * payload_of and posted by post_to_gateway, and query replies are decoded and split into a
 * GatewayTable. The row and cell readers skip the table's leading row and count from 1. The clock
 * timer captures the GatewayState by reference, so that state must outlive the timer.
 */
#include "offline/gateway_client.h"

#include <charconv>

#include "offline/timed_request.h"
#include "platform/text.h"

namespace offline {
namespace {

constexpr std::chrono::milliseconds kClockPeriod{1000};
constexpr std::string_view kClockQuery = "?C=3";
constexpr std::string_view kStatementField = "C=1&post=";
constexpr std::string_view kQueryField = "C=2&post=";

// The payload of a statement or query; empty when it cannot be made (then
// nothing is sent).
std::string payload_of(const ScrambleState& scramble, std::string_view statement) {
    // An unusable letter table yields an empty stage 1, and encode_gateway_payload returns empty
    // for that or for a bad digit order, so the empty result covers both cases.
    return encode_gateway_payload(scramble_gateway_statement(statement, scramble.letter_table),
                                  scramble);
}

std::string post_to_gateway(const GatewayConnection& connection, std::string_view field,
                            std::string_view payload) {
    TimedRequest request;
    request.address = gateway_address(connection);
    request.method = "POST";
    // The payload holds only hexadecimal digits taken from a validated permutation, so it follows
    // the field name without URL escaping.
    request.post_data = std::string(field) + std::string(payload);
    return platform::text_from_bytes(request_url_timed(request));
}

}  // namespace

std::string gateway_address(const GatewayConnection& connection) {
    return connection.base_address + connection.script_name;
}

GatewayConnection connect_gateway(GatewayState& state, std::string_view base_address,
                                  std::string_view script_name, std::string_view letter_list,
                                  bool sync_clock) {
    // The letter table is replaced on every call, even when the clock is not synced.
    GatewayConnection connection{std::string(base_address), std::string(script_name), 0};
    state.scramble.letter_table = platform::split_text(letter_list, ",");
    if (!sync_clock)
        return connection;

    // Values the service cannot read back make every request fail unsent.
    std::int64_t clock = 0;
    // When either table is unusable, no clock request is sent and the clock stays 0.
    if (is_usable_letter_table(state.scramble.letter_table) &&
        is_hex_permutation(state.scramble.hex_reference_order)) {
        TimedRequest request;
        request.address = gateway_address(connection) + std::string(kClockQuery);
        clock = read_clock_reply(platform::text_from_bytes(request_url_timed(request)));
    }
    state.scramble.server_clock = clock;
    // Clearing both texts empties gateway_address, which leaves the connection unusable.
    if (clock == 0) {
        connection.base_address.clear();
        connection.script_name.clear();
        return connection;
    }
    state.scramble.timestamp_mode = true;
    connection.clock_synced = 1;
    // Only one timer ever runs: reconnecting keeps the running one, whose routine already refers
    // to this same state.
    if (state.clock_timer_id == 0) {
        state.clock_timer_id =
            start_system_timer(kClockPeriod, [&state] { tick_server_clock(state); });
    }
    return connection;
}

bool execute_gateway_statement(const GatewayState& state, const GatewayConnection& connection,
                               std::string_view statement) {
    const std::string payload = payload_of(state.scramble, statement);
    if (payload.empty())
        return false;
    std::string reply = post_to_gateway(connection, kStatementField, payload);
    // Blanks are removed first, so " 0" counts as success; an empty reply is a failure.
    std::erase(reply, ' ');
    return !reply.empty() && reply.front() == '0';
}

GatewayTable query_gateway_table(const GatewayState& state, const GatewayConnection& connection,
                                 std::string_view query) {
    const std::string payload = payload_of(state.scramble, query);
    if (payload.empty())
        return {};
    return split_gateway_table(
        decode_gateway_reply(post_to_gateway(connection, kQueryField, payload), state.scramble));
}

GatewayTable split_gateway_table(std::string_view text) {
    const std::vector<std::string> rows = split_gateway_text(text, kRowSeparator);
    if (rows.empty() || rows.front() == "-1")
        return {};
    std::vector<std::string> flat;
    std::size_t last_row_cells = 0;
    for (const std::string& row : rows) {
        std::vector<std::string> cells = split_gateway_text(row, kColumnSeparator);
        // Only the last row's count sets the width. Rows "h1,h2" and "a,b,c" give 2 × 3 places
        // from 5 flat cells: row 0 holds h1, h2, a and row 1 holds b, c and an empty cell.
        last_row_cells = cells.size();
        for (std::string& cell : cells)
            flat.push_back(std::move(cell));
    }

    GatewayTable table;
    table.rows = rows.size();
    table.columns = last_row_cells;
    // Dividing the cap instead of multiplying rows × columns cannot overflow. A 40-byte text gives
    // a cap of 2 × (40/8 + 1) = 12, so 3 columns allow at most 4 rows.
    if (table.columns == 0 || table.rows > table_cell_cap(text.size()) / table.columns)
        return {};
    // Cell k of the flat list goes to the k-th place in reading order; what
    // is beyond the table is dropped, places beyond the list stay empty.
    flat.resize(table.rows * table.columns);
    table.cells = std::move(flat);
    return table;
}

int count_table_rows(const GatewayTable& table) {
    // The leading row is not counted, so the empty table gives -1.
    return static_cast<int>(table.rows) - 1;
}

std::string get_table_cell(const GatewayTable& table, int column, int row) {
    if (column < 1 || row < 1)
        return {};
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    // Row r maps to index r because index 0 is the leading row: column 2 of row 1 in a 3-column
    // table is cells[1 × 3 + 1] = cells[4].
    if (r + 1 > table.rows || c > table.columns)
        return {};
    return table.cells[r * table.columns + (c - 1)];
}

std::size_t table_cell_cap(std::size_t text_size) {
    return 2 * (text_size / kRowSeparator.size() + 1);
}

std::vector<std::string> split_gateway_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts = platform::split_text(text, separator);
    // "" splits into one empty part, and "a" + separator into "a" and "":
    // neither empty last part counts.
    if (parts.back().empty())
        parts.pop_back();
    return parts;
}

std::int64_t read_clock_reply(std::string_view text) {
    constexpr std::string_view kAround = " \t\r\n";
    const auto first = text.find_first_not_of(kAround);
    if (first == std::string_view::npos)
        return 0;
    // Only the surrounding blanks are cut: "  42\r\n" becomes "42".
    text = text.substr(first, text.find_last_not_of(kAround) - first + 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters and overflow both give 0. A leading "-" parses, so a negative clock is
    // accepted, but a leading "+" is rejected.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

platform::TimerId start_system_timer(std::chrono::milliseconds period,
                                     std::function<void()> routine) {
    return platform::event_loop().start_timer(period, std::move(routine));
}

void tick_server_clock(GatewayState& state) {
    advance_server_clock(state.scramble);
}

void advance_server_clock(ScrambleState& scramble) {
    // The addition goes through an unsigned value, so it wraps instead of overflowing a signed
    // integer.
    scramble.server_clock =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(scramble.server_clock) + 1);
}

}  // namespace offline

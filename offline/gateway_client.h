#pragma once
// The client of the service gateway netdb.asp, which runs the database
// statements and queries the offline-download window sends it in scrambled
// form:
//
//   clock      GET  <gateway>?C=3               reply: the server clock, decimal
//   statement  POST <gateway>  "C=1&post=" + payload   reply: plain, "0" first is success
//   query      POST <gateway>  "C=2&post=" + payload   reply: a scrambled table
//
// A reply table is rows separated by "[xW|Row]", each row cells separated
// by "[xW|Col]". Its leading row is "-1" alone when the query has no result;
// otherwise it is stored and never counted or shown.
//
// Threads: everything here runs on the window thread. The requests go
// through request_url_timed, so a call dispatches window events while it
// waits: the clock timer may tick, and another handler may run, inside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "offline/gateway_codec.h"
#include "platform/event_loop.h"

namespace offline {

inline constexpr std::string_view kRowSeparator = "[xW|Row]";
inline constexpr std::string_view kColumnSeparator = "[xW|Col]";

// Held and passed by value. A connection whose texts are empty is unusable:
// every request through it fails.
struct GatewayConnection {
    std::string base_address;  // "http://", host, path ending with "/"
    std::string script_name;   // "netdb.asp"
    std::int32_t clock_synced = 0;
};

// The decoded reply of a query, rows × columns in reading order, the
// leading row first; no rows at all stands for "no result".
struct GatewayTable {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<std::string> cells;  // row after row

    // The table the program starts with: one row of one empty cell.
    static GatewayTable single_empty_cell() { return {1, 1, {std::string()}}; }
};

// The program-wide values of the gateway client.
struct GatewayState {
    GatewayConnection connection;
    ScrambleState scramble;
    GatewayTable offline_request_table = GatewayTable::single_empty_cell();
    platform::TimerId clock_timer_id = 0;  // 0: no clock timer runs
};

// base_address followed directly by script_name.
std::string gateway_address(const GatewayConnection& connection);

// A new connection. The letter list, split at ",", replaces the letter
// table. With `sync_clock` it reads the server clock: a value other than 0
// turns time-stamp mode on, marks the connection synchronised and starts
// the one clock timer unless it runs already; 0 (a failed request, an
// unusable letter table or digit order, a reply that is no decimal integer)
// leaves the connection unusable.
GatewayConnection connect_gateway(GatewayState& state, std::string_view base_address,
                                  std::string_view script_name, std::string_view letter_list,
                                  bool sync_clock);

// True when the gateway's reply, blanks removed, begins with "0". Nothing
// is sent (false) when the statement cannot be scrambled.
bool execute_gateway_statement(const GatewayState& state, const GatewayConnection& connection,
                               std::string_view statement);

// The reply table (split_gateway_table of the decoded reply), or the empty
// table. Nothing is sent when the query cannot be scrambled.
GatewayTable query_gateway_table(const GatewayState& state, const GatewayConnection& connection,
                                 std::string_view query);

// A decoded reply as a table: the rows' cells go into one flat list, which
// fills rows × columns places in reading order, `columns` being the cell
// count of the last row (a row with more or fewer cells shifts the later
// ones). Empty for an empty text, a leading row "-1", and a table that would
// have more places than table_cell_cap allows for the text's size.
GatewayTable split_gateway_table(std::string_view text);

// Rows after the leading row; -1 for the empty table.
int count_table_rows(const GatewayTable& table);
// The cell at `column` (from 1) of `row` (from 1, after the leading row);
// empty when there is no such cell.
std::string get_table_cell(const GatewayTable& table, int column, int row);

// Places a decoded reply of `text_size` bytes may fill: each separator is 8
// bytes, so a well-formed table of n cells has at least 8 × (n − 1) bytes;
// twice that allowance bounds what an irregular reply can make us hold.
std::size_t table_cell_cap(std::size_t text_size);

// Parts between separators: an empty text has none, two separators in a row
// give an empty part, a separator at the end adds no part after it. The
// separator is matched at character boundaries only.
std::vector<std::string> split_gateway_text(std::string_view text, std::string_view separator);

// The clock reply's value: a decimal integer, blanks and one line break
// around it allowed; 0 for anything else.
std::int64_t read_clock_reply(std::string_view text);

// The clock timer: a one-second timer without a window (0 when none can
// run). Its routine calls tick_server_clock.
platform::TimerId start_system_timer(std::chrono::milliseconds period,
                                     std::function<void()> routine);
void tick_server_clock(GatewayState& state);
// Adds 1 to the server clock.
void advance_server_clock(ScrambleState& scramble);

}  // namespace offline

/*
 * Checks the offline gateway client: how a reply text splits into a table, how the clock reply is
 * read, and how a connection to a loopback fixture server carries statements and queries. Table
 * tests feed split_gateway_table and read the result back through count_table_rows, get_table_cell
 * and the local show helper. Client tests build a fresh GatewayState, open a connection with
 * connect_gateway, and then send through it while the scripted event loop ticks the clock timer by
 * hand. A connection whose clock read fails, or rejected shared settings, must send nothing more
 * to the server.
 */
#include "offline/gateway_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offline/offline_requests.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "tests/offline/scripted_event_loop.h"
#include "tests/support/fixture_server.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

namespace offline {
namespace {

using namespace platform::literals;
using test_support::FixtureServer;
using test_support::GatewayFixture;
using test_support::Reply;

// The cells of a table, row by row, "|" between cells and "/" between rows.
std::string show(const GatewayTable& table) {
    std::string out;
    for (std::size_t r = 0; r < table.rows; ++r) {
        // Cells are stored row by row, so place (r, c) is index r * columns + c; in the three-row,
        // two-column case "x|a/b|c/d|e", the cell "c" is index 1 * 2 + 1 = 3.
        for (std::size_t c = 0; c < table.columns; ++c)
            out += (c ? "|" : (r ? "/" : "")) + table.cells[r * table.columns + c];
    }
    return out;
}

// The expected cells show the layout: the cells are taken in reply order and reshaped to as many
// columns as the last row has. For "h[xW|Row]a[xW|Col]b", the last row a,b gives two columns over
// two rows, so h, a, b fill "h|a/b|" and the fourth place stays empty. An empty reply, or one
// whose first cell is "-1", counts -1 rows and holds no cells.
TEST(GatewayTable, RepliesSplitIntoRowsAndCells) {
    struct Case {
        const char* reply;
        int rows;  // count_table_rows
        const char* cells;
    };
    const Case cases[] = {
        {"-1", -1, ""},
        {"", -1, ""},
        {"-1[xW|Row]a", -1, ""},
        {"x", 0, "x"},
        {"x[xW|Row]a[xW|Col]b[xW|Col]c[xW|Row]d[xW|Col]e", 2, "x|a/b|c/d|e"},
        {"h[xW|Row]a[xW|Row]", 1, "h/a"},      // no empty last row
        {"h[xW|Col]i[xW|Row]a", 1, "h/i"},     // a longer row pushes later cells out
        {"h[xW|Row]a[xW|Col]b", 1, "h|a/b|"},  // a shorter row leaves places empty
        {"[xW|Row][xW|Row]a", 2, "a//"},       // empty rows hold no cells
        {"\xC0\xEB[xW|Col]\xCF\xDF", 0, "\xC0\xEB|\xCF\xDF"},
    };
    for (const Case& c : cases) {
        const GatewayTable table = split_gateway_table(c.reply);
        EXPECT_EQ(count_table_rows(table), c.rows) << c.reply;
        EXPECT_EQ(show(table), c.cells) << c.reply;
    }
}

// The column comes first and the row second, both counted from 1 over the rows after the leading
// one, so in x|a/b|c/d|e the cell (1,1) is "b". Any index at 0 or below, or past the end, gives
// the empty string, and so does a table with no cells.
TEST(GatewayTable, CellsCountFromOneAfterTheLeadingRow) {
    const GatewayTable table =
        split_gateway_table("x[xW|Row]a[xW|Col]b[xW|Col]c[xW|Row]d[xW|Col]e");
    EXPECT_EQ(get_table_cell(table, 1, 1), "b");
    EXPECT_EQ(get_table_cell(table, 2, 2), "e");
    EXPECT_EQ(get_table_cell(table, 1, 3), "");  // beyond the last row
    EXPECT_EQ(get_table_cell(table, 3, 1), "");  // beyond the last column
    EXPECT_EQ(get_table_cell(table, 0, 1), "");  // below 1
    EXPECT_EQ(get_table_cell(table, 1, 0), "");
    EXPECT_EQ(get_table_cell(table, -1, -1), "");
    EXPECT_EQ(count_table_rows(GatewayTable::single_empty_cell()), 0);
    EXPECT_EQ(get_table_cell(GatewayTable{}, 1, 1), "");
}

TEST(GatewayTable, AReplyCannotMakeATableFarLargerThanItself) {
    // A thousand one-cell rows and a last row of a thousand cells would be a
    // million places out of 18 KB.
    std::string reply;
    for (int i = 0; i < 1000; ++i)
        reply += "r[xW|Row]";
    for (int i = 0; i < 1000; ++i)
        reply += i ? "[xW|Col]c" : "c";
    // Reshaped, this reply would be 1001 rows of 1000 columns, so the split reports -1 instead of
    // building it.
    EXPECT_EQ(count_table_rows(split_gateway_table(reply)), -1);

    // Regular tables of any size stay.
    std::string regular = "h[xW|Col]h[xW|Col]h";
    for (int i = 0; i < 5000; ++i)
        regular += "[xW|Row]a[xW|Col]b[xW|Col]c";
    const GatewayTable table = split_gateway_table(regular);
    // The leading h|h|h row is not counted, which leaves 5000 rows; column 2 of the last one is
    // "b".
    EXPECT_EQ(count_table_rows(table), 5000);
    EXPECT_EQ(get_table_cell(table, 2, 5000), "b");
}

// Surrounding whitespace is ignored and a leading minus is allowed. Anything else, such as a plus
// sign, a fraction, an exponent, an inner space or a value too large for 64 bits, reads as 0, the
// same as an empty reply.
TEST(GatewayClock, OnlyADecimalIntegerCounts) {
    struct Case {
        const char* reply;
        std::int64_t value;
    };
    const Case cases[] = {
        {"1700000000", 1700000000},
        {" 1700000000\r\n", 1700000000},
        {"\n42 ", 42},
        {"-5", -5},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"12.5", 0},
        {"1e9", 0},
        {"12 34", 0},
        {"+12", 0},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_clock_reply(c.reply), c.value) << c.reply;
}

// A sandbox program folder with the default gateway settings, a loopback
// server, and a state as the program creates it.
class GatewayClientTest : public ::testing::Test {
  protected:
    GatewayClientTest() { reset_state(); }
    // Waits for workers in the destructor body, which runs before the members below (the server
    // among them) are destroyed.
    ~GatewayClientTest() override {
        EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));
    }

    // Takes the reference order from the settings; the codec tests show that payloads come out
    // empty without a valid order.
    void reset_state() {
        state = GatewayState();
        state.scramble.hex_reference_order = platform::settings().gateway_hex_reference_order;
    }

    GatewayConnection connect() {
        return connect_gateway(state, server.url("/"), "netdb.asp",
                               platform::settings().gateway_letter_list, true);
    }

    test_support::Sandbox sandbox;
    FixtureServer server;
    // Built on server, so it is declared after it: server is constructed first and destroyed after
    // it.
    GatewayFixture gateway{server};
    test_support::ScriptedEventLoop loop;
    GatewayState state;
};

TEST_F(GatewayClientTest, AClockReadStartsTheOneTimer) {
    gateway.set_clock(1700000000);
    const GatewayConnection first = connect();
    EXPECT_EQ(first.base_address, server.url("/"));
    EXPECT_EQ(first.script_name, "netdb.asp");
    EXPECT_EQ(first.clock_synced, 1);
    EXPECT_TRUE(state.scramble.timestamp_mode);
    EXPECT_EQ(state.scramble.letter_table.size(), 11u);
    EXPECT_EQ(loop.timer_count(), 1u);
    // Each tick moves the server clock on by one, so two ticks from 1700000000 give 1700000002.
    loop.tick_timers();
    loop.tick_timers();
    EXPECT_EQ(state.scramble.server_clock, 1700000002);

    // A second opening reads the clock again and keeps the one timer.
    gateway.set_clock(1800000000);
    // The new reading replaces the clock without adding a timer, so one tick from 1800000000 gives
    // 1800000001.
    EXPECT_EQ(connect().clock_synced, 1);
    EXPECT_EQ(loop.timer_count(), 1u);
    loop.tick_timers();
    EXPECT_EQ(state.scramble.server_clock, 1800000001);
}

TEST_F(GatewayClientTest, ABadClockLeavesAnUnusableConnection) {
    for (const char* reply : {"0", "", "abc", "1.5"}) {
        // A fresh state for each reply, so timestamp_mode and the timer count reflect that reply
        // alone.
        reset_state();
        gateway.set_clock_text(reply);
        const GatewayConnection connection = connect();
        EXPECT_EQ(connection.base_address, "") << reply;
        EXPECT_EQ(connection.script_name, "") << reply;
        EXPECT_EQ(connection.clock_synced, 0) << reply;
        EXPECT_FALSE(state.scramble.timestamp_mode) << reply;
        EXPECT_EQ(loop.timer_count(), 0u) << reply;
    }
    // A clock that does not answer at all.
    reset_state();
    gateway.shape_replies(0, [](Reply) { return Reply::not_found(""); });
    EXPECT_EQ(connect().base_address, "");

    // Nothing more is sent through it.
    server.clear_requests();
    const GatewayConnection dead = connect();
    // With base_address empty, the statement fails and the query counts -1; the request count
    // below shows that neither reached the server.
    EXPECT_FALSE(execute_gateway_statement(state, dead, "x"));
    EXPECT_EQ(count_table_rows(query_gateway_table(state, dead, "x")), -1);
    EXPECT_EQ(server.request_count(), 1u);  // the clock request only
}

TEST_F(GatewayClientTest, StatementRepliesSucceedOnALeadingZero) {
    gateway.set_clock(1700000000);
    const GatewayConnection connection = connect();
    struct Case {
        const char* reply;
        bool success;
    };
    // Success needs '0' as the first character after leading spaces; whatever follows it does not
    // matter, and an empty or all-space reply fails.
    const Case cases[] = {{"0", true},  {"   0", true}, {"0 rows", true}, {" 0K", true},
                          {"1", false}, {"", false},    {"x0", false},    {"  ", false}};
    for (const Case& c : cases) {
        gateway.shape_replies(1, [&c](Reply) { return Reply::ok(c.reply, "text/plain"); });
        EXPECT_EQ(execute_gateway_statement(state, connection, "anything"), c.success) << c.reply;
    }
}

TEST_F(GatewayClientTest, FilesAndListsThroughTheGateway) {
    const GatewayConnection connection = connect();
    ASSERT_EQ(connection.clock_synced, 1);
    const std::string user = "用户"_gbk;
    for (int i = 1; i <= 12; ++i) {
        ASSERT_TRUE(execute_gateway_statement(
            state, connection,
            build_request_insert(user, "2014年03月05日"_gbk, "http://s" + std::to_string(i) + "/")))
            << i;
        loop.tick_timers();  // the clock moves on between payloads
    }
    // Another user whose name holds this one's is not listed.
    gateway.add_row("用户2"_gbk, "t", "http://other/", "x", "y");

    const GatewayTable table = query_gateway_table(state, connection, build_request_query(user));
    // Twelve inserts list as ten rows, newest first: row 1 is s12 and row 10 is s3, so s1 and s2
    // are left out.
    ASSERT_EQ(count_table_rows(table), 10);
    // Column 2 is the user, column 3 the date and column 4 the address; columns 5 and 6 hold texts
    // that the insert never sent.
    EXPECT_EQ(get_table_cell(table, 2, 1), user);
    EXPECT_EQ(get_table_cell(table, 4, 1), "http://s12/");  // newest first
    EXPECT_EQ(get_table_cell(table, 4, 10), "http://s3/");
    EXPECT_EQ(get_table_cell(table, 3, 1), "2014年03月05日"_gbk);
    EXPECT_EQ(get_table_cell(table, 5, 1), "审核中"_gbk);
    EXPECT_EQ(get_table_cell(table, 6, 1), "稍后显示"_gbk);
    EXPECT_TRUE(gateway.refused().empty());

    // No rows: "-1".
    EXPECT_EQ(
        count_table_rows(query_gateway_table(state, connection, build_request_query("nobody"))),
        -1);
    // A statement of another shape is refused by the service.
    EXPECT_FALSE(execute_gateway_statement(state, connection, "DELETE FROM liuyan"));
    EXPECT_EQ(gateway.refused(), std::vector<std::string>{"DELETE FROM liuyan"});
}

TEST_F(GatewayClientTest, ACutQueryReplyListsNothing) {
    const GatewayConnection connection = connect();
    gateway.add_row("guest", "t", "http://a/", "x", "y");
    ASSERT_EQ(
        count_table_rows(query_gateway_table(state, connection, build_request_query("guest"))), 1);
    // The same query with its reply cut after 40 bytes counts -1 instead of the one row.
    gateway.shape_replies(2, [](Reply reply) {
        reply.drop_after(40);
        return reply;
    });
    EXPECT_EQ(
        count_table_rows(query_gateway_table(state, connection, build_request_query("guest"))), -1);
}

TEST_F(GatewayClientTest, BadSharedValuesSendNothing) {
    const std::vector<std::string> bad_settings = {"gateway_letter_list=a,b,c",
                                                   "gateway_hex_reference_order=0123"};
    for (const std::string& line : bad_settings) {
        testing::internal::CaptureStderr();
        // Each rejected value must be reported on stderr; reset_state and connect read the
        // settings again after this write.
        sandbox.write_settings({line});
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << line;
        reset_state();
        server.clear_requests();
        const GatewayConnection connection = connect();
        EXPECT_EQ(connection.base_address, "") << line;
        // Even through a connection that names the gateway.
        const GatewayConnection named{server.url("/"), "netdb.asp", 1};
        EXPECT_FALSE(execute_gateway_statement(state, named, "x")) << line;
        EXPECT_EQ(count_table_rows(query_gateway_table(state, named, "x")), -1) << line;
        EXPECT_EQ(server.request_count(), 0u) << line;
    }
}

}  // namespace
}  // namespace offline

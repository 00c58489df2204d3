#pragma once
// The service gateway netdb.asp for tests, on a FixtureServer:
//
//   GET  ?C=3              the server clock (decimal), or a scripted text
//   POST C=1&post=payload  a statement: "0" when it ran, "1" when refused
//   POST C=2&post=payload  a query: the scrambled reply table, "-1" for no rows
//
// Payloads are decoded with the program's settings (letter list, digit
// order), written here apart from the client's own code: stage 2 with the
// time stamp that follows the permutation, then stage 1. Only the two
// statement shapes the offline-download window sends are understood (the
// insert into liuyan and the select of a user's ten newest rows); they run
// on an in-memory SQLite table with bound parameters. Anything else is
// refused and logged. Replies are scrambled with a fresh permutation and
// end with a ten-digit time stamp.
//
// Thread-safe: handlers run on the server's connection threads. What they
// use is shared with the server's route, so the fixture may go before the
// server does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixture_server.h"

namespace test_support {

class GatewayFixture {
  public:
    // One row of liuyan (texts GBK).
    struct Row {
        long long id = 0;
        std::string user, time, dizhi, jindu, quhui;
        bool operator==(const Row&) const = default;
    };

    // Answers at `path` of `server` (which must outlive the fixture's use).
    explicit GatewayFixture(FixtureServer& server, std::string path = "/netdb.asp");
    ~GatewayFixture();
    GatewayFixture(const GatewayFixture&) = delete;
    GatewayFixture& operator=(const GatewayFixture&) = delete;

    // The clock the gateway answers with (default 1700000000).
    void set_clock(std::int64_t seconds);
    // Answers the clock request with this text instead.
    void set_clock_text(std::optional<std::string> text);

    // Shapes the next reply of the kind (0 clock, 1 statement, 2 query):
    // delays, stalls and cuts. The shaper gets the reply the gateway would
    // give and returns the one to send. Applies to every later reply of the
    // kind until cleared with an empty function.
    void shape_replies(int kind, std::function<Reply(Reply)> shaper);

    // Adds a row as if filed; returns its ID.
    long long add_row(const std::string& user, const std::string& time, const std::string& dizhi,
                      const std::string& jindu, const std::string& quhui);
    std::vector<Row> rows() const;

    // Statements received (decoded), and those refused.
    std::vector<std::string> statements() const;
    std::vector<std::string> refused() const;

    // The stage-1 and stage-2 decoding of a payload; nullopt when it is not
    // well formed for the current settings.
    static std::optional<std::string> decode_payload(std::string_view payload,
                                                     std::size_t stamp_digits);
    // A reply as the gateway scrambles it.
    static std::string encode_reply(std::string_view text, std::int64_t stamp);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace test_support

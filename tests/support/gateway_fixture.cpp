/*
 * Emulates a gateway endpoint on a FixtureServer route: a GET with query "C=3" reads a clock, and
 * POSTed payloads are decoded into statement text that is matched against two fixed shapes and run
 * on an in-memory SQLite table. Shared keeps the database, clock, per-kind reply shapers and the
 * logs of run and refused statements behind one mutex, and the route handler holds it through a
 * shared_ptr. decode_payload reverses the posted encoding using a 16-character key at its front
 * and the reference order from settings; encode_reply builds answers with a fresh random key.
 * Tests set the clock, reshape replies, seed rows and inspect what ran.
 */
#include "tests/support/gateway_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/settings.h"
#include "platform/text.h"

namespace test_support {
namespace {

// Serves both as digit values and as the set the reference order must permute.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// Replies carry the stamp as exactly this many characters.
constexpr std::size_t kStampLength = 10;
// Statements must match these texts byte for byte; other spacing or quoting is refused.
constexpr std::string_view kInsertHead =
    "INSERT INTO liuyan (`user`,`time`,`dizhi`,`jindu`,`quhui`) VALUES (";
constexpr std::string_view kSelectHead = "SELECT TOP 10 * FROM liuyan WHERE `user`=";
constexpr std::string_view kSelectTail = " ORDER BY ID DESC";

// Uppercase only; a lowercase letter gives -1.
int hex_value(char c) {
    const auto at = kHexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool is_permutation_of(std::string_view key, std::string_view order) {
    std::string a(key), b(order);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // True only for 16 distinct characters forming the same multiset as order.
    return a.size() == 16 && a == b && std::adjacent_find(a.begin(), a.end()) == a.end();
}

// Substituted digits back to bytes: the character at position p of `key`
// stands for the digit at position p of `order`.
std::optional<std::string> unsubstitute(std::string_view digits, std::string_view key,
                                        std::string_view order) {
    // Every byte takes two characters, so an odd count is rejected.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            const auto p = key.find(digits[i + j]);
            if (p == std::string_view::npos)
                return std::nullopt;
            // Example: with order "0123456789ABCDEF" and key "FEDCBA9876543210", 'F' sits at
            // position 0 and stands for '0', so "FE" decodes to byte 0x01.
            value = value * 16 + hex_value(order[p]);
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Stage 1 back: letters to digits and ":", codes to "%XX" text, that to bytes.
std::optional<std::string> unscramble(std::string_view letters_text) {
    const std::vector<std::string> letters =
        platform::split_text(platform::settings().gateway_letter_list, ",");
    // The list must have 11 entries: the first nine stand for '1'..'9', the tenth for '0' and the
    // eleventh for the ':' separator; each input character must equal one whole entry.
    if (letters.size() != 11)
        return std::nullopt;
    std::string codes;
    for (char c : letters_text) {
        const auto it = std::find(letters.begin(), letters.end(), std::string(1, c));
        if (it == letters.end())
            return std::nullopt;
        const auto index = it - letters.begin();
        codes += index < 9 ? static_cast<char>('1' + index) : index == 9 ? '0' : ':';
    }
    std::string percent;
    // Each separated code must be two decimal digits and becomes the character with that code;
    // empty pieces from the split are skipped.
    for (const std::string& code : platform::split_text(codes, ":")) {
        if (code.empty())
            continue;
        if (code.size() != 2)
            return std::nullopt;
        percent += static_cast<char>(std::stoi(code));
    }
    // Every code must be closed by a separator, so text not ending in ':' is rejected.
    if (!codes.ends_with(':'))
        return std::nullopt;
    std::string bytes;
    // The text is split at '%'; each piece must be one or two uppercase hex digits and becomes one
    // byte.
    for (const std::string& piece : platform::split_text(percent, "%")) {
        if (piece.empty())
            continue;
        if (piece.size() > 2 || hex_value(piece[0]) < 0 ||
            (piece.size() == 2 && hex_value(piece[1]) < 0))
            return std::nullopt;
        bytes += static_cast<char>(std::stoi(piece, nullptr, 16));
    }
    return bytes;
}

// A quoted literal at `pos` ('' stands for one quote); moves `pos` past it.
std::optional<std::string> read_literal(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '\'')
        return std::nullopt;
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != '\'') {
            value += text[pos];
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == '\'') {
            value += '\'';
            ++pos;
            continue;
        }
        ++pos;
        return value;
    }
    return std::nullopt;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view what) {
    // substr clamps at the end, so text shorter than what simply fails to match.
    if (text.substr(pos, what.size()) != what)
        return false;
    pos += what.size();
    return true;
}

// The five values of the window's insert, or nullopt for any other text.
std::optional<std::vector<std::string>> parse_insert(std::string_view statement) {
    std::size_t pos = 0;
    if (!expect(statement, pos, kInsertHead))
        return std::nullopt;
    std::vector<std::string> values;
    for (int i = 0; i < 5; ++i) {
        if (i > 0 && !expect(statement, pos, ","))
            return std::nullopt;
        auto value = read_literal(statement, pos);
        if (!value)
            return std::nullopt;
        values.push_back(std::move(*value));
    }
    if (!expect(statement, pos, ")") || pos != statement.size())
        return std::nullopt;
    return values;
}

// The user name of the window's select, or nullopt for any other text.
std::optional<std::string> parse_select(std::string_view statement) {
    std::size_t pos = 0;
    if (!expect(statement, pos, kSelectHead))
        return std::nullopt;
    auto user = read_literal(statement, pos);
    if (!user || !expect(statement, pos, kSelectTail) || pos != statement.size())
        return std::nullopt;
    return user;
}

// A NULL column gives an empty string; the byte count keeps any embedded NUL.
std::string column_text(sqlite3_stmt* row, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, column)))
                 : std::string();
}

}  // namespace

struct GatewayFixture::Shared {
    std::mutex mutex;
    sqlite3* db = nullptr;
    // Seconds; clock_text, when set, replaces only the text of the clock reply, while decoding and
    // stamps still use clock.
    std::int64_t clock = 1700000000;
    std::optional<std::string> clock_text;
    // Indexed by reply kind: 0 the clock reply, 1 statement replies, 2 query replies.
    std::function<Reply(Reply)> shapers[3];
    std::vector<std::string> statements;
    // Statements that could not be parsed or run, plus undecodable bodies prefixed "(undecodable)
    // ".
    std::vector<std::string> refused;

    Shared() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE TABLE liuyan (ID INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT, "
                     "time TEXT, dizhi TEXT, jindu TEXT, quhui TEXT)",
                     nullptr, nullptr, nullptr);
    }
    ~Shared() { sqlite3_close(db); }

    // Caller holds the mutex.
    long long insert(const std::vector<std::string>& values) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO liuyan (user, time, dizhi, jindu, quhui) "
                           "VALUES (?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (int i = 0; i < 5; ++i) {
            sqlite3_bind_text(insert, i + 1, values[static_cast<std::size_t>(i)].data(),
                              static_cast<int>(values[static_cast<std::size_t>(i)].size()),
                              SQLITE_TRANSIENT);
        }
        const bool done = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        return done ? sqlite3_last_insert_rowid(db) : 0;
    }

    // Caller holds the mutex.
    std::vector<Row> select(const std::string* user) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
                           user ? "SELECT ID, user, time, dizhi, jindu, quhui FROM liuyan "
                                  "WHERE user = ? ORDER BY ID DESC LIMIT 10"
                                : "SELECT ID, user, time, dizhi, jindu, quhui FROM liuyan "
                                  "ORDER BY ID",
                           -1, &query, nullptr);
        if (user) {
            sqlite3_bind_text(query, 1, user->data(), static_cast<int>(user->size()),
                              SQLITE_TRANSIENT);
        }
        std::vector<Row> rows;
        while (sqlite3_step(query) == SQLITE_ROW) {
            rows.push_back({sqlite3_column_int64(query, 0), column_text(query, 1),
                            column_text(query, 2), column_text(query, 3), column_text(query, 4),
                            column_text(query, 5)});
        }
        sqlite3_finalize(query);
        return rows;
    }

    // The shaper is copied under the lock and run outside it, since std::mutex is not recursive
    // and a shaper may call fixture methods that lock.
    Reply shaped(int kind, Reply reply) {
        std::function<Reply(Reply)> shaper;
        {
            std::lock_guard lock(mutex);
            shaper = shapers[kind];
        }
        return shaper ? shaper(std::move(reply)) : reply;
    }

    Reply handle(const RecordedRequest& request) {
        // Only a GET whose query is exactly "C=3" reads the clock; anything else must be a POST
        // starting "C=1&post=" (statement) or "C=2&post=" (query), or gets 400.
        if (request.method == "GET" && request.query == "C=3") {
            std::string text;
            {
                std::lock_guard lock(mutex);
                text = clock_text.value_or(std::to_string(clock));
            }
            return shaped(0, Reply::ok(text, "text/plain"));
        }
        const bool is_statement = request.body.starts_with("C=1&post=");
        if (request.method != "POST" || !(is_statement || request.body.starts_with("C=2&post="))) {
            return Reply::with_status(400, "bad request");
        }
        std::int64_t now;
        {
            std::lock_guard lock(mutex);
            now = clock;
        }
        // Skips the 9-character prefix; the stamp length expected follows the clock's decimal
        // length, e.g. a 10-digit clock means 20 substituted characters.
        const auto statement =
            decode_payload(std::string_view(request.body).substr(9), std::to_string(now).size());
        if (!statement) {
            std::lock_guard lock(mutex);
            refused.push_back("(undecodable) " + request.body);
            // An undecodable statement still answers "1", and a query an empty, unencoded body.
            return shaped(is_statement ? 1 : 2, Reply::ok(is_statement ? "1" : "", "text/plain"));
        }
        return is_statement ? shaped(1, run_statement(*statement))
                            : shaped(2, run_query(*statement, now));
    }

    // Replies "0" when the insert ran and "1" when it was refused.
    Reply run_statement(const std::string& statement) {
        std::lock_guard lock(mutex);
        statements.push_back(statement);
        const auto values = parse_insert(statement);
        if (!values || insert(*values) == 0) {
            refused.push_back(statement);
            return Reply::ok("1", "text/plain");
        }
        return Reply::ok("0", "text/plain");
    }

    Reply run_query(const std::string& statement, std::int64_t now) {
        std::vector<Row> rows;
        {
            std::lock_guard lock(mutex);
            statements.push_back(statement);
            const auto user = parse_select(statement);
            if (!user) {
                refused.push_back(statement);
                // An unparsable query gets an encoded "-1", the same answer as a query matching no
                // rows.
                return Reply::ok(encode_reply("-1", now), "text/plain");
            }
            rows = select(&*user);
        }
        std::string text = "-1";
        if (!rows.empty()) {
            // A header row of column names, then each row after a row marker with its cells after
            // column markers.
            text = "ID[xW|Col]user[xW|Col]time[xW|Col]dizhi[xW|Col]jindu[xW|Col]quhui";
            for (const Row& row : rows) {
                text += "[xW|Row]" + std::to_string(row.id);
                for (const std::string* cell :
                     {&row.user, &row.time, &row.dizhi, &row.jindu, &row.quhui}) {
                    text += "[xW|Col]" + *cell;
                }
            }
        }
        return Reply::ok(encode_reply(text, now), "text/plain");
    }
};

GatewayFixture::GatewayFixture(FixtureServer& server, std::string path)
    : shared_(std::make_shared<Shared>()) {
    // The handler owns a copy of shared_, so Shared lives as long as the route does, even past
    // this fixture.
    server.route(std::move(path), [shared = shared_](const RecordedRequest& request) {
        return shared->handle(request);
    });
}

GatewayFixture::~GatewayFixture() = default;

// Affects the clock reply, the stamp length expected in payloads and the stamp in replies.
void GatewayFixture::set_clock(std::int64_t seconds) {
    std::lock_guard lock(shared_->mutex);
    shared_->clock = seconds;
}

void GatewayFixture::set_clock_text(std::optional<std::string> text) {
    std::lock_guard lock(shared_->mutex);
    // nullopt returns the clock reply to the numeric clock.
    shared_->clock_text = std::move(text);
}

void GatewayFixture::shape_replies(int kind, std::function<Reply(Reply)> shaper) {
    std::lock_guard lock(shared_->mutex);
    shared_->shapers[kind] = std::move(shaper);
}

long long GatewayFixture::add_row(const std::string& user, const std::string& time,
                                  const std::string& dizhi, const std::string& jindu,
                                  const std::string& quhui) {
    std::lock_guard lock(shared_->mutex);
    // Returns the new row ID, or 0 when the insert fails.
    return shared_->insert({user, time, dizhi, jindu, quhui});
}

std::vector<GatewayFixture::Row> GatewayFixture::rows() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->select(nullptr);
}

std::vector<std::string> GatewayFixture::statements() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->statements;
}

std::vector<std::string> GatewayFixture::refused() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->refused;
}

std::optional<std::string> GatewayFixture::decode_payload(std::string_view payload,
                                                          std::size_t stamp_digits) {
    // Layout: the 16-character key, then 2 * stamp_digits characters for a stamp of digits and '-'
    // only, its value unchecked against the clock, then the substituted statement to unscramble.
    const std::string order = platform::settings().gateway_hex_reference_order;
    if (payload.size() < 16)
        return std::nullopt;
    const std::string_view key = payload.substr(0, 16);
    // The second check requires the reference order to be 16 distinct hex digits.
    if (!is_permutation_of(key, order) || !is_permutation_of(order, kHexDigits))
        return std::nullopt;
    const std::size_t stamp_size = 2 * stamp_digits;
    if (payload.size() < 16 + stamp_size)
        return std::nullopt;
    const auto stamp = unsubstitute(payload.substr(16, stamp_size), key, order);
    if (!stamp || stamp->find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    const auto stage1 = unsubstitute(payload.substr(16 + stamp_size), key, order);
    if (!stage1)
        return std::nullopt;
    return unscramble(*stage1);
}

std::string GatewayFixture::encode_reply(std::string_view text, std::int64_t stamp) {
    const std::string order = platform::settings().gateway_hex_reference_order;
    std::string key = order;
    // One process-wide generator behind its own mutex, since several worker threads may encode at
    // once.
    static std::mutex random_mutex;
    static std::mt19937 random{std::random_device{}()};
    {
        std::lock_guard lock(random_mutex);
        std::shuffle(key.begin(), key.end(), random);
    }
    char stamp_text[32];
    // Zero-padded to ten digits, so 42 becomes "0000000042"; longer stamps are cut to kStampLength
    // characters.
    std::snprintf(stamp_text, sizeof stamp_text, "%010lld", static_cast<long long>(stamp));
    const std::string bytes = std::string(text) + std::string(stamp_text).substr(0, kStampLength);
    std::string out = key;
    for (unsigned char b : bytes) {
        // Each byte becomes two key characters, high nibble first: digit d is written as the key
        // character at the position where order holds kHexDigits[d], the inverse of unsubstitute.
        for (int digit : {b >> 4, b & 0x0F})
            out += key[order.find(kHexDigits[static_cast<std::size_t>(digit)])];
    }
    return out;
}

}  // namespace test_support

// The cookie store and the cookie date reader on fuzzed input. A store with
// a fixed clock takes a few fuzzed cookies; what get_cookie gives is always
// sendable as a header (no control byte but a tab), the store keeps its
// caps, and a plain cookie without attributes is sent back to the address
// that set it. A date written in the usual form reads as the same second.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/net/cookie_date.h"
#include "platform/net/cookie_store.h"

namespace {

using platform::net::CookieStore;

bool is_sendable(std::string_view header_value) {
    for (unsigned char c : header_value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}

std::string trim_blanks_and_tabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string pick_address(FuzzedDataProvider& data) {
    static const char* const kHosts[] = {"site1", "a.site1", "b.a.site1", "127.0.0.1", "[::1]"};
    static const char* const kPaths[] = {"", "/", "/a", "/a/", "/a/b", "/a/b?x=1", "/ab"};
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return data.ConsumeRandomLengthString(40);
        default:
            return std::string(data.ConsumeBool() ? "http://" : "HTTP://") +
                   data.PickValueInArray(kHosts) + (data.ConsumeBool() ? ":8080" : "") +
                   data.PickValueInArray(kPaths);
    }
}

void check_date_round_trip(FuzzedDataProvider& data) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto year = data.ConsumeIntegralInRange<int>(1601, 9999);
    const auto month = data.ConsumeIntegralInRange<unsigned>(1, 12);
    const auto day = data.ConsumeIntegralInRange<unsigned>(1, 28);
    const auto hour = data.ConsumeIntegralInRange<int>(0, 23);
    const auto minute = data.ConsumeIntegralInRange<int>(0, 59);
    const auto second = data.ConsumeIntegralInRange<int>(0, 59);
    const std::string text = "Fri, " + std::to_string(day) + "-" + kMonths[month - 1] + "-" +
                             std::to_string(year) + " " + std::to_string(hour) + ":" +
                             std::to_string(minute) + ":" + std::to_string(second) + " GMT";
    const std::int64_t want = platform::net::days_from_civil(year, month, day) * 86400 +
                              hour * 3600 + minute * 60 + second;
    const auto got = platform::net::parse_cookie_date(text);
    FUZZ_CHECK(got && *got == want, fuzz::show(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const auto now = data.ConsumeIntegral<std::int64_t>() >> 8;  // far from the ends of int64
    CookieStore store([now] { return now; });

    check_date_round_trip(data);
    const int cookies = data.ConsumeIntegralInRange<int>(1, 6);
    for (int i = 0; i < cookies && data.remaining_bytes() > 0; ++i) {
        const std::string address = pick_address(data);
        const std::string name = data.ConsumeBool() ? data.ConsumeRandomLengthString(12) : "";
        const std::string cookie_data = data.ConsumeRandomLengthString(120);
        if (const auto when = platform::net::parse_cookie_date(cookie_data)) {
            // Years 1601 to 9999: a reader of at most four digits.
            FUZZ_CHECK(*when >= platform::net::days_from_civil(1601, 1, 1) * 86400 &&
                           *when < platform::net::days_from_civil(10000, 1, 1) * 86400,
                       fuzz::show(cookie_data) + " read as " + std::to_string(*when));
        }
        const bool stored = store.set_cookie(address, name, cookie_data);
        const std::string sent = store.get_cookie(address);
        const std::string details = "address " + fuzz::show(address) + " name " + fuzz::show(name) +
                                    " data " + fuzz::show(cookie_data) + "\nsent " +
                                    fuzz::show(sent);
        FUZZ_CHECK(is_sendable(sent), details);
        FUZZ_CHECK(store.size() <= CookieStore::kMaxCookies, details);

        // A cookie without attributes is a session cookie of this host and
        // of the folder of this address: the address gets it back.
        const std::string text = name.empty() ? cookie_data : name + "=" + cookie_data;
        const std::size_t equals = text.find('=');
        if (stored && text.find(';') == std::string::npos && equals != std::string::npos) {
            const std::string pair = trim_blanks_and_tabs(text.substr(0, equals)) + "=" +
                                     trim_blanks_and_tabs(text.substr(equals + 1));
            FUZZ_CHECK(("; " + sent + "; ").find("; " + pair + "; ") != std::string::npos,
                       "missing " + fuzz::show(pair) + "\n" + details);
        }
    }
    return 0;
}

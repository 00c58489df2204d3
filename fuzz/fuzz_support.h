#pragma once
// Small helpers shared by the fuzz targets: a check that reports what broke
// and stops the run (libFuzzer then saves the input as a crash file).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Printable form of arbitrary bytes: printable ASCII as it stands, the rest
// as \xNN.
inline std::string show(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

inline std::string show(const std::vector<std::string>& list) {
    std::string out = "{";
    for (const auto& item : list)
        out += (out.size() > 1 ? ", " : "") + show(item);
    return out + "}";
}

[[noreturn]] inline void fail(const char* what, const std::string& details) {
    std::fprintf(stderr, "\n*** invariant broken: %s\n%s\n", what, details.c_str());
    std::abort();
}

}  // namespace fuzz

// Checks an invariant; `details` is only built when it fails.
#define FUZZ_CHECK(condition, details)           \
    do {                                         \
        if (!(condition))                        \
            ::fuzz::fail(#condition, (details)); \
    } while (false)

#pragma once
// Host, port and path of an address, split the way the program's
// browser-style requests split it before they connect: loosely, as the
// caller wrote it (the network layer's own parser, http_address.h, is the
// strict one). The two kinds of request find the scheme by different rules;
// everything after it is split alike: the host runs up to the first "/",
// a port follows its first ":", and the path is everything from that "/"
// on (query and fragment included), "/" when there is none. Pure functions.

#include <string>
#include <string_view>

namespace platform::net {

// Where the host begins.
enum class SchemeRule {
    // After a leading "http://" in any letter case; else at the start.
    // (The page requests.)
    leading_any_case,
    // After the first "http://" anywhere, in exactly that case; else at the
    // start. (The gateway's timed requests.)
    first_exact_case,
};

// The host with its port, letter case as written.
std::string_view request_host_part(std::string_view address, SchemeRule rule);
// The host in lower case (ASCII letters), without its port unless `keep_port`.
std::string request_host(std::string_view address, SchemeRule rule, bool keep_port = false);
// 80 when the host names no port, else the leading number after its first
// ":" (0 when there is none; a longer number stays at the largest int).
int request_port(std::string_view address, SchemeRule rule);
// From the first "/" after the start of the host to the end; "/" when none.
std::string request_path(std::string_view address, SchemeRule rule);

}  // namespace platform::net

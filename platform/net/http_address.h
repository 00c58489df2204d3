#pragma once
// Absolute "http://" addresses as the network layer and the cookie store see
// them: host, port and request target. Only plain HTTP is understood.
// Pure functions, safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

struct HttpAddress {
    std::string host;    // as written (IPv6 literals keep their brackets)
    int port = 80;       // 80 when the address names none
    std::string target;  // path and query, always starting with "/", fragment removed

    // "http://host[:port]" + target; the port only when it is not 80.
    std::string text() const;
};

// Parses "http://host[:port][/path][?query][#fragment]". The scheme is matched
// without regard to letter case. nullopt for any other scheme, an empty host,
// or a port that is not a number in 1..65535.
std::optional<HttpAddress> parse_http_address(std::string_view address);

// Resolves a reference (such as the value of a Location header) against a
// base address, as a browser does: absolute "http://" addresses, "//host...",
// "/path", "?query" and relative paths with "." and ".." segments. nullopt when
// the result is not a plain HTTP address (another scheme such as https:).
std::optional<HttpAddress> resolve_http_reference(const HttpAddress& base,
                                                  std::string_view reference);

// A request target as it goes on the wire: without fragment, spaces as
// "%20" (they would split the request line), always starting with "/".
// nullopt when it holds a control byte.
std::optional<std::string> wire_target(std::string_view path);

// True when `host` is a name or literal the layer can connect to: letters,
// digits, "-", ".", "_" or a bracketed IPv6 literal.
bool is_valid_host(std::string_view host);

}  // namespace platform::net

/*
 * Parses, prints and resolves absolute plain-HTTP addresses, and turns paths into request targets.
 * parse_http_address splits scheme, authority and target. resolve_http_reference handles a
 * reference such as a Location value: an absolute one is parsed, a relative one is merged with the
 * base path, and both pass through normalize_target, which removes dot segments from the path and
 * keeps the query. wire_target is a separate step, applied when a target is sent.
 */
#include "platform/net/http_address.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace platform::net {
namespace {

constexpr std::string_view kScheme = "http://";

bool is_host_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    // The cast keeps isalnum defined for bytes above 127.
    return std::isalnum(u) || c == '-' || c == '.' || c == '_';
}

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // "/./x" becomes "/x": only "/." is removed and the slash is kept.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // A size of 3 means the input is exactly "/.."; otherwise "/.." is cut and the slash
            // after it kept. The output loses its last segment, or becomes empty when it has no
            // slash.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from 1 copies a leading slash together with its segment; without a leading
            // slash ("a/b") the copy runs up to the next slash.
            const auto next = input.find('/', 1);
            const auto segment = input.substr(0, next);
            output += segment;
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// Removes "." and ".." segments from the path of a target; the query stays.
std::string normalize_target(std::string_view target) {
    // min maps npos to the end, so a target without "?" is all path.
    const auto query_at = std::min(target.find('?'), target.size());
    std::string out = remove_dot_segments(target.substr(0, query_at));
    // Dot removal can leave nothing (".." gives ""), yet a target must start with "/".
    if (out.empty() || out.front() != '/')
        out.insert(0, "/");
    return out + std::string(target.substr(query_at));
}

std::string_view without_fragment(std::string_view text) {
    return text.substr(0, text.find('#'));
}

}  // namespace

std::string HttpAddress::text() const {
    std::string out(kScheme);
    out += host;
    // Port 80 is left out, and parsing the text gives port 80 back by default.
    if (port != 80)
        out += ":" + std::to_string(port);
    out += target;
    return out;
}

bool is_valid_host(std::string_view host) {
    if (host.empty())
        return false;
    if (host.front() == '[') {
        // At least one character must sit between the brackets, and inside them only hex digits,
        // colons and dots pass.
        if (host.size() < 3 || host.back() != ']')
            return false;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                return false;
            }
        }
        return true;
    }
    for (char c : host) {
        if (!is_host_char(c))
            return false;
    }
    return true;
}

std::optional<HttpAddress> parse_http_address(std::string_view address) {
    if (!starts_with_ignore_case(address, kScheme))
        return std::nullopt;
    std::string_view rest = without_fragment(address.substr(kScheme.size()));
    const auto authority_end = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authority_end);
    std::string_view target =
        authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

    HttpAddress out;
    std::string_view host = authority;
    std::string_view port_text;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port_text = after.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    if (!is_valid_host(host))
        return std::nullopt;
    out.host = std::string(host);
    if (!port_text.empty()) {
        if (port_text.size() > 5)
            return std::nullopt;
        int port = 0;
        for (char c : port_text) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return std::nullopt;
        out.port = port;
    }
    if (target.empty()) {
        out.target = "/";
    } else if (target.front() == '?') {
        out.target = "/" + std::string(target);
    } else {
        out.target = std::string(target);
    }
    return out;
}

std::optional<HttpAddress> resolve_http_reference(const HttpAddress& base,
                                                  std::string_view reference) {
    // Surrounding blanks of a header value are not part of the reference.
    while (!reference.empty() && (reference.front() == ' ' || reference.front() == '\t')) {
        reference.remove_prefix(1);
    }
    while (!reference.empty() && (reference.back() == ' ' || reference.back() == '\t')) {
        reference.remove_suffix(1);
    }
    reference = without_fragment(reference);

    // A scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
    std::size_t i = 0;
    if (!reference.empty() && std::isalpha(static_cast<unsigned char>(reference[0]))) {
        while (i < reference.size() &&
               (std::isalnum(static_cast<unsigned char>(reference[i])) || reference[i] == '+' ||
                reference[i] == '-' || reference[i] == '.')) {
            ++i;
        }
        if (i < reference.size() && reference[i] == ':') {
            auto parsed = parse_http_address(reference);
            if (!parsed)
                return std::nullopt;
            // An absolute reference gets its dot segments removed as well.
            parsed->target = normalize_target(parsed->target);
            return parsed;
        }
    }
    if (reference.starts_with("//")) {
        return resolve_http_reference(base, "http:" + std::string(reference));
    }

    const std::string_view base_target = base.target;
    const std::string_view base_path = base_target.substr(0, base_target.find('?'));
    HttpAddress out = base;
    // An empty reference, after trimming and fragment removal, gives the base itself.
    if (reference.empty())
        return out;
    if (reference.front() == '?') {
        // A query-only reference keeps the base path, without normalising: base "/a/b?x" with "?y"
        // gives "/a/b?y".
        out.target = std::string(base_path) + std::string(reference);
        return out;
    }
    const auto query_at = reference.find('?');
    const std::string_view ref_path = reference.substr(0, query_at);
    const std::string_view ref_query =
        query_at == std::string_view::npos ? std::string_view() : reference.substr(query_at);
    std::string merged;
    if (ref_path.starts_with('/')) {
        merged = std::string(ref_path);
    } else {
        // Everything up to and including the base path's last "/" is kept: base "/a/b" with
        // "c/../d" merges to "/a/c/../d", and normalize_target turns it into "/a/d".
        merged = std::string(base_path.substr(0, base_path.rfind('/') + 1)) + std::string(ref_path);
    }
    out.target = normalize_target(merged + std::string(ref_query));
    return out;
}

std::optional<std::string> wire_target(std::string_view path) {
    path = without_fragment(path);
    // Control bytes are refused, not encoded, because a CR or LF would end the request line.
    if (contains_control_byte(path))
        return std::nullopt;
    std::string out;
    if (path.empty() || path.front() != '/')
        out += '/';
    for (char c : path) {
        // Only spaces are encoded; other bytes, "%" and non-ASCII included, pass through
        // unchanged.
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace platform::net

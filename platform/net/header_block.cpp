/*
 * Gathers an answer's header block one transport line at a time, looks up header values in it, and
 * checks the HTTP token rule used for methods and header names. HeaderBlock::take rebuilds the
 * block on each status line, so after any 1xx interim answers only the final answer is kept, and
 * value scans the gathered text line by line.
 */
#include "platform/net/header_block.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/text.h"

namespace platform::net::detail {

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    });
}

std::string_view trim_blanks_and_tabs(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return value;
}

bool HeaderBlock::take(std::string_view line, std::size_t cap) {
    const bool status_line = line.starts_with("HTTP/");
    // Once the block is complete, only a new status line is taken; trailer lines are accepted but
    // dropped.
    if (complete && !status_line)
        return true;
    // Line breaks are stripped and "\r\n" is added again below, so every stored line ends the same
    // way whatever the transport sent.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (status_line) {
        text.clear();
        complete = false;
        status = 0;
        reason.clear();
        // "HTTP/1.1 200 OK": the code right after the first space.
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            std::size_t i = space + 1;
            // At most three digits: "HTTP/1.1 204 No Content" gives status 204 and reason "No
            // Content"; a status line with no space leaves status 0 and no reason.
            while (i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9')
                status = status * 10 + (line[i++] - '0');
            reason = std::string(trim_blanks_and_tabs(line.substr(i)));
        }
    }
    // The 2 counts the "\r\n" added below; an oversized line is refused whole, so text never grows
    // past cap.
    if (text.size() + line.size() + 2 > cap) {
        too_large = true;
        return false;
    }
    text.append(line);
    text += "\r\n";
    // The empty line of a 1xx answer does not complete the block, because its final answer is
    // still to come; with status 0 the block never completes.
    if (line.empty() && status >= 200)
        complete = true;
    return true;
}

std::optional<std::string> HeaderBlock::value(std::string_view name) const {
    std::string_view rest = text;
    // The status line comes first and never matches a name followed by ":".
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        // The first colon splits name from value, so a value may itself hold colons.
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && equals_ignore_case(line.substr(0, colon), name))
            return std::string(trim_blanks_and_tabs(line.substr(colon + 1)));
    }
    return std::nullopt;
}

}  // namespace platform::net::detail

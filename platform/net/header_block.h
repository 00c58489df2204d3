#pragma once
// Internal to the network layer: the header block of an answer, gathered from
// the lines the transport hands over one at a time, and the token rule of
// methods and header names.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net::detail {

// True for an HTTP token (a method or a header name): one or more letters,
// digits or any of !#$%&'*+-.^_`|~.
bool is_token(std::string_view text);

// `value` without blanks and tabs at either end.
std::string_view trim_blanks_and_tabs(std::string_view value);

struct HeaderBlock {
    std::string text;        // the status line and the headers, each line ending "\r\n"
    int status = 0;          // the status line's code, 0 until one came
    std::string reason;      // its reason phrase, blanks trimmed
    bool complete = false;   // the empty line ending a final (not 1xx) answer came
    bool too_large = false;  // a line would have taken the block past its cap

    void clear() { *this = HeaderBlock(); }

    // Takes one line as the transport gives it, its line break included. A
    // status line starts the block anew (after an interim 1xx answer); lines
    // past the end of a complete block (trailers of a chunked body) are not
    // part of it. False, with `too_large` set, when the line would make the
    // block longer than `cap` bytes.
    bool take(std::string_view line, std::size_t cap);

    // Value of the first header `name` (letter case ignored), blanks trimmed;
    // nullopt when there is none.
    std::optional<std::string> value(std::string_view name) const;
};

}  // namespace platform::net::detail

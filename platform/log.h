#pragma once
// The program's one log: a line on standard error, "<program>: <text>",
// where <program> is the name the program was started by (Pictrawl,
// update). For what a user or a maintainer should see of a failure that is
// shown nowhere else; nothing is logged of ordinary work. Any thread: a
// line goes out whole.

namespace platform {

// printf-style text of one line, without its "\n".
[[gnu::format(printf, 1, 2)]] void log_line(const char* format, ...);

}  // namespace platform

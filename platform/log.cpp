/*
 * Formats one printf-style line, puts the program's short invocation name in front of it and
 * writes it to standard error with a single fwrite.
 */
#include "platform/log.h"

#include <errno.h>  // program_invocation_short_name

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

void log_line(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    // vsnprintf uses up a va_list, so the measuring pass runs on a copy and args stays usable for
    // the real formatting.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string line = std::string(program_invocation_short_name) + ": ";
    if (length > 0) {
        const std::size_t at = line.size();
        // The extra byte holds the NUL that vsnprintf writes; the following resize drops it. An
        // empty format or a format error leaves only the prefix.
        line.resize(at + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(line.data() + at, static_cast<std::size_t>(length) + 1, format, args);
        line.resize(at + static_cast<std::size_t>(length));
    }
    va_end(args);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform

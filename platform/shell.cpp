/*
 * Checks what is to be opened, then starts the configured opener with it as the one argument after
 * the opener's own path. A path must be absolute, free of NUL bytes and must exist; an address
 * must be http(s), name a host and hold no blanks or control bytes.
 */
#include "platform/shell.h"

#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace platform {
namespace {

// The opener is handed exactly one argument; what the argument names (an
// absolute path, an http(s) address) can never be read as an option.
Status run_opener(std::string argument) {
    // A reference into the settings that settings() loads once, read again on every call.
    const std::string& opener = settings().shell_opener;
    if (opener.empty())
        return {Errc::unsupported, "no shell opener is set"};
    // The argument vector has exactly two entries, so the text reaches the opener unsplit.
    return start_detached({native_path(opener), std::move(argument)});
}

}  // namespace

Status open_path_in_shell(std::string_view system_path) {
    const std::string native = native_path(system_path);
    // An embedded NUL would cut the path short at c_str(), so stat would check a different path
    // than the one handed on.
    if (native.empty() || native.front() != '/' || native.find('\0') != std::string::npos) {
        return {Errc::refused, "only an absolute local path is opened"};
    }
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        return {Errc::refused, "only an existing path is opened: " + native};
    }
    return run_opener(native);
}

Status open_address_in_browser(std::string_view address) {
    std::size_t scheme = 0;
    if (starts_with_ignore_case(address, "http://")) {
        scheme = 7;
    } else if (starts_with_ignore_case(address, "https://")) {
        scheme = 8;
    } else {
        return {Errc::refused, "only http:// and https:// addresses are opened"};
    }
    if (address.size() == scheme || address[scheme] == '/') {
        return {Errc::refused, "the address names no host"};
    }
    // Bytes from 0x80 up pass, so GBK characters survive and are converted to UTF-8 for the
    // opener.
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F) {
            return {Errc::refused, "the address holds a control byte or a blank"};
        }
    }
    return run_opener(gbk_to_utf8(address));
}

}  // namespace platform

#pragma once
// What the program's web requests say of themselves: the user agent and the
// default header lines a request carries unless its caller gives its own.
// Header texts are lines that each end with "\r\n".

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::net {

inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
inline constexpr std::string_view kDefaultAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
inline constexpr std::string_view kDefaultLanguageLine = "Accept-Language: zh-cn\r\n";
inline constexpr std::string_view kFormContentTypeLine =
    "Content-Type: application/x-www-form-urlencoded\r\n";

// True when `headers` holds `name_with_colon` ("Accept: ") anywhere, in any
// letter case.
bool has_header_text(std::string_view headers, std::string_view name_with_colon);

// Appends the default Accept, Referer (naming `address` as the caller gave
// it) and Accept-Language lines, in that order, each only when `headers`
// lacks it. A caller's line is never doubled or replaced.
void add_default_header_lines(std::string& headers, std::string_view address);

// Whether a POST's form Content-Type line gives way to the caller's own.
enum class ContentTypeRule {
    always,        // the page requests add theirs whatever the caller gave
    unless_given,  // the gateway's timed requests keep the caller's
};
// The lines of a POST whose body has `length` bytes (none for an empty
// body): the form Content-Type line, then the Content-Length line.
void add_form_body_lines(std::string& headers, std::size_t length, ContentTypeRule rule);

}  // namespace platform::net

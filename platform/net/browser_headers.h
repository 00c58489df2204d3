#pragma once
// What the program's web requests say of themselves: the user agent and the
// default header lines a request carries unless its caller gives its own.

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

}  // namespace platform::net

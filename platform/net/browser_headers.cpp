/*
 * Builds the header text of the program's web requests: the default Accept, Referer and
 * Accept-Language lines and a POST's form body lines, each default appended only where the
 * caller's text lacks it.
 */
#include "platform/net/browser_headers.h"

#include "platform/text.h"

namespace platform::net {

bool has_header_text(std::string_view headers, std::string_view name_with_colon) {
    return find_text_ignore_case(headers, name_with_colon) != npos;
}

void add_default_header_lines(std::string& headers, std::string_view address) {
    if (!has_header_text(headers, "Accept: "))
        headers += kDefaultAcceptLine;
    if (!has_header_text(headers, "Referer: ")) {
        headers += "Referer: ";
        headers += address;
        headers += "\r\n";
    }
    if (!has_header_text(headers, "Accept-Language: "))
        headers += kDefaultLanguageLine;
}

void add_form_body_lines(std::string& headers, std::size_t length, ContentTypeRule rule) {
    // An empty body gets neither line, not even the Content-Type that rule always would add.
    if (length == 0)
        return;
    if (rule == ContentTypeRule::always || !has_header_text(headers, "Content-Type: "))
        headers += kFormContentTypeLine;
    headers += "Content-Length: " + std::to_string(length) + "\r\n";
}

}  // namespace platform::net

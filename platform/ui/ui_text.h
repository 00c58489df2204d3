#pragma once
// The text boundary of the layer (private): the system's GBK texts to the
// toolkit's strings and back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <wx/string.h>

namespace platform::ui::detail {

// GBK to the toolkit; "\r\n" becomes "\n".
wxString to_wx(std::string_view gbk);
// UTF-8 (the layer's own texts) to the toolkit; "\r\n" becomes "\n".
wxString utf8_to_wx(std::string_view utf8);
// The toolkit's text to GBK; a character GBK cannot hold becomes "?".
std::string from_wx(const wxString& text);
// The same with every "\n" written as "\r\n" (multi-line edit boxes).
std::string from_wx_crlf(const wxString& text);
// The first character of `text` that GBK cannot hold, if any.
std::optional<wxUniChar> first_char_outside_gbk(const wxString& text);

}  // namespace platform::ui::detail

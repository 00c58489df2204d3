/*
 * Converts text between the system's GBK strings and the toolkit's wxString, going through UTF-8
 * both ways, and normalises line ends: "\r\n" becomes "\n" going in, and from_wx_crlf writes
 * "\r\n" going out. first_char_outside_gbk lets a caller find a character that from_wx would turn
 * into "?".
 */
#include "platform/ui/ui_text.h"

#include "platform/text.h"

namespace platform::ui::detail {

namespace {
// Drops only a CR that is directly followed by LF, so a lone "\r" stays: "a\r\nb\r" becomes
// "a\nb\r".
std::string without_cr_before_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}
}  // namespace

wxString utf8_to_wx(std::string_view utf8) {
    const std::string lf = without_cr_before_lf(utf8);
    return wxString::FromUTF8(lf.data(), lf.size());
}

wxString to_wx(std::string_view gbk) {
    return utf8_to_wx(gbk_to_utf8(gbk));
}

std::string from_wx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8_to_gbk_lossy(std::string_view(utf8.data(), utf8.length()));
}

std::string from_wx_crlf(const wxString& text) {
    const std::string gbk = from_wx(text);
    std::string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        // A "\n" that already follows a "\r" is left alone, so "a\r\nb\nc" becomes "a\r\nb\r\nc"
        // and the CR is never doubled.
        if (gbk[i] == '\n' && (i == 0 || gbk[i - 1] != '\r')) {
            out.push_back('\r');
        }
        out.push_back(gbk[i]);
    }
    return out;
}

std::optional<wxUniChar> first_char_outside_gbk(const wxString& text) {
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        // ASCII is skipped because GBK holds it unchanged. Every other character is converted on
        // its own, and it fails when utf8_to_gbk returns no value.
        if (c.IsAscii()) {
            continue;
        }
        const wxString one(c);
        const wxScopedCharBuffer utf8 = one.utf8_str();
        if (!utf8_to_gbk(std::string_view(utf8.data(), utf8.length()))) {
            return c;
        }
    }
    return std::nullopt;
}

}  // namespace platform::ui::detail

/*
 * Parses, formats, shifts and applies text skin themes to wxWidgets windows. parse_skin checks
 * each line against a fixed key set and builds a SkinTheme. attach_skin parses first, shifts every
 * colour in HSL, stores the theme in one process-wide SkinState and walks the top-level windows.
 * apply_to_window records per window, in an Applied entry, what the skin itself wrote. A later
 * attach then replaces only skin-set values, and restore_windows undoes only those still
 * unchanged. Entries are dropped when their window is destroyed.
 */
#include "platform/ui/skin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/window.h>

#include "platform/ui/canvas.h"
#include "resources/resources.h"

namespace platform::ui {
namespace {

constexpr std::string_view skin_magic = "PICTRAWL-SKIN ";
constexpr std::string_view skin_version = "1";
constexpr std::size_t max_name_bytes = 63;
constexpr int min_font_points = 6;
constexpr int max_font_points = 36;

// Every format error uses Errc::invalid_argument. Only oversize data and a wrong version get other
// codes in parse_skin.
Status refuse(std::string message) {
    return {Errc::invalid_argument, std::move(message)};
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF) without control characters.
bool is_clean_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The control check applies only to ASCII and lead bytes; continuation bytes are checked
        // by their 10xxxxxx form below. Tab and newline also fail here, so labels stay on one
        // line.
        if (b < 0x20 || b == 0x7F) {
            return false;
        }
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t minimum = 0;
        // The lead byte gives the length, its payload bits and the smallest code point that length
        // may carry. For example, C3 A9 decodes to 0xE9, above the 0x80 minimum, while C0 80
        // decodes to 0 and is refused as overlong.
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            code = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            code = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            code = b & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused rather than read past the end.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (c & 0x3F);
        }
        // Also refuses the C1 control range U+0080..U+009F, which the single-byte check above
        // cannot see.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            (code >= 0x80 && code < 0xA0)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool is_valid_label(std::string_view text) {
    // The limit counts bytes, not characters. An empty label is never valid.
    return !text.empty() && text.size() <= max_name_bytes && is_clean_utf8(text);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Accepts exactly '#' plus six hex digits in either case, so '#1A2B3C' gives 26, 43, 60. Shorthand
// such as '#ABC', or a value without '#', yields nullopt.
std::optional<Colour> parse_colour(std::string_view value) {
    if (value.size() != 7 || value[0] != '#') {
        return std::nullopt;
    }
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t c = 0; c < 3; ++c) {
        const int high = hex_digit(value[1 + 2 * c]);
        const int low = hex_digit(value[2 + 2 * c]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[c] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Colour{channels[0], channels[1], channels[2]};
}

// Points are the one or two digits before the first space, and the face is everything after it,
// spaces included. '100 X' or ' 9 X' is refused. theme is written only once every check passes.
bool parse_font(std::string_view value, SkinTheme& theme) {
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 2) {
        return false;
    }
    int points = 0;
    for (std::size_t i = 0; i < space; ++i) {
        if (value[i] < '0' || value[i] > '9') {
            return false;
        }
        points = points * 10 + (value[i] - '0');
    }
    const std::string_view face = value.substr(space + 1);
    if (points < min_font_points || points > max_font_points || !is_valid_label(face)) {
        return false;
    }
    theme.font_points = points;
    theme.font_face = std::string(face);
    return true;
}

// Writes upper-case hex in the same form parse_colour reads. Eight bytes hold '#', six digits and
// the terminator.
std::string colour_text(Colour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// --- HSL ------------------------------------------------------------------

struct Hsl {
    double hue;  // degrees 0..360
    double saturation;
    double lightness;
};

// For pure red (255,0,0): lightness (1+0)/2 = 0.5, saturation 1/(1 - |0|) = 1, hue 60 * fmod(0, 6)
// = 0. Greys (delta 0) return hue and saturation 0, so nothing is divided by zero.
Hsl to_hsl(Colour c) {
    const double r = c.red / 255.0;
    const double g = c.green / 255.0;
    const double b = c.blue / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double lightness = (high + low) / 2;
    const double delta = high - low;
    if (delta == 0) {
        return {0, 0, lightness};
    }
    const double saturation = delta / (1 - std::fabs(2 * lightness - 1));
    double hue = 0;
    if (high == r) {
        hue = 60 * std::fmod((g - b) / delta, 6.0);
    } else if (high == g) {
        hue = 60 * ((b - r) / delta + 2);
    } else {
        hue = 60 * ((r - g) / delta + 4);
    }
    // fmod keeps the sign of its first argument. A red-dominant colour with blue above green
    // therefore yields a negative hue, which is wrapped into 0..360 here.
    if (hue < 0) {
        hue += 360;
    }
    return {hue, saturation, lightness};
}

// The inverse of to_hsl. Hue 120, saturation 1 and lightness 0.5 give chroma 1, sector 2 and x = 1
// * (1 - |0 - 1|) = 0. Case 2 sets green to 1, and m = 0, so the result is (0, 255, 0).
Colour from_hsl(const Hsl& hsl) {
    const double chroma = (1 - std::fabs(2 * hsl.lightness - 1)) * hsl.saturation;
    const double sector = hsl.hue / 60;
    const double x = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
    double r = 0;
    double g = 0;
    double b = 0;
    // A hue of exactly 360 gives sector 6, which the modulo maps back to case 0.
    switch (static_cast<int>(sector) % 6) {
        case 0:
            r = chroma, g = x;
            break;
        case 1:
            r = x, g = chroma;
            break;
        case 2:
            g = chroma, b = x;
            break;
        case 3:
            g = x, b = chroma;
            break;
        case 4:
            r = x, b = chroma;
            break;
        default:
            r = chroma, b = x;
            break;
    }
    const double m = hsl.lightness - chroma / 2;
    auto channel = [m](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround((v + m) * 255), 0L, 255L));
    };
    return {channel(r), channel(g), channel(b)};
}

// --- applying to windows ---------------------------------------------------

// What the skin wrote into one window, so that a later attach or a detach
// touches only what the program itself did not set since.
struct Applied {
    // Each flag says the skin wrote that attribute. The value beside it is what it wrote, compared
    // later to tell whether the program has replaced it since.
    bool background = false;
    wxColour background_colour;
    bool foreground = false;
    wxColour foreground_colour;
    bool font = false;
    wxFont font_value;
};

// Keys are raw window pointers. They stay valid because forget_window erases an entry when its
// window is destroyed.
struct SkinState {
    std::optional<SkinTheme> theme;
    std::unordered_map<wxWindow*, Applied> applied;
};

SkinState& state() {
    static SkinState instance;
    return instance;
}

wxColour to_wx(Colour c) {
    return {c.red, c.green, c.blue};
}

// The colours a window gets from the theme. An empty foreground means the skin leaves the text
// colour alone.
struct Roles {
    wxColour background;
    std::optional<wxColour> foreground;
};

// Tested by dynamic type. Any window not of the listed kinds gets the plain panel colours, ground
// and text.
Roles roles_of(const wxWindow* window, const SkinTheme& theme) {
    if (dynamic_cast<const wxButton*>(window) != nullptr) {
        return {to_wx(theme.face), to_wx(theme.face_text)};
    }
    if (dynamic_cast<const wxTextCtrl*>(window) != nullptr ||
        dynamic_cast<const wxListBox*>(window) != nullptr ||
        dynamic_cast<const wxListCtrl*>(window) != nullptr ||
        dynamic_cast<const wxComboBox*>(window) != nullptr ||
        dynamic_cast<const wxChoice*>(window) != nullptr) {
        return {to_wx(theme.field), to_wx(theme.field_text)};
    }
    if (dynamic_cast<const wxToolBar*>(window) != nullptr ||
        dynamic_cast<const wxStatusBar*>(window) != nullptr) {
        return {to_wx(theme.bar), to_wx(theme.text)};
    }
    if (dynamic_cast<const wxHyperlinkCtrl*>(window) != nullptr) {
        // A link keeps its link colours; only its ground follows the skin.
        return {to_wx(theme.ground), std::nullopt};
    }
    return {to_wx(theme.ground), to_wx(theme.text)};
}

// Dropping the entry keeps restore_windows from touching a dead window. Skip lets the window's
// other destroy handlers run too.
void forget_window(wxWindowDestroyEvent& event) {
    state().applied.erase(event.GetWindow());
    event.Skip();
}

// The handler is bound only when the entry is first created, so each window has one binding
// however often skins are attached.
Applied& applied_entry(wxWindow* window) {
    auto [it, inserted] = state().applied.try_emplace(window);
    if (inserted) {
        window->Bind(wxEVT_DESTROY, forget_window);
    }
    return it->second;
}

// Canvas controls keep their own colours and font, but the recursion below still visits their
// children.
void apply_to_window(wxWindow* window, const SkinTheme& theme) {
    if (dynamic_cast<CanvasControl*>(window) == nullptr) {
        const Roles roles = roles_of(window, theme);
        Applied& applied = applied_entry(window);
        // A colour or font the program set itself stays; one the skin set
        // earlier (and nobody changed since) is replaced.
        const bool own_background =
            window->UseBgCol() &&
            !(applied.background && window->GetBackgroundColour() == applied.background_colour);
        // For example, if skin A set blue and nobody changed it, the colour still equals the
        // recorded blue, so skin B replaces it. If the program had set red, red differs from the
        // record and stays.
        if (!own_background) {
            window->SetBackgroundColour(roles.background);
            applied.background = true;
            applied.background_colour = roles.background;
        }
        if (roles.foreground) {
            const bool own_foreground =
                window->UseForegroundColour() &&
                !(applied.foreground && window->GetForegroundColour() == applied.foreground_colour);
            if (!own_foreground) {
                window->SetForegroundColour(*roles.foreground);
                applied.foreground = true;
                applied.foreground_colour = *roles.foreground;
            }
        }
        // A font counts as the program's own when it differs from the control's default and is not
        // the font the skin set last.
        const bool own_font = window->GetFont() != window->GetDefaultAttributes().font &&
                              !(applied.font && window->GetFont() == applied.font_value);
        if (!own_font) {
            wxFont font(wxFontInfo(theme.font_points)
                            .FaceName(wxString::FromUTF8(theme.font_face.c_str())));
            // If no valid font can be made from the face, the window keeps its font and no font is
            // recorded.
            if (font.IsOk()) {
                window->SetFont(font);
                applied.font = true;
                applied.font_value = font;
            }
        }
        window->Refresh();
    }
    for (wxWindow* child : window->GetChildren()) {
        apply_to_window(child, theme);
    }
}

// Resets only attributes still equal to what the skin wrote. The entries stay in the map with
// their flags cleared, so their destroy bindings remain and are not added again.
void restore_windows() {
    for (auto& [window, applied] : state().applied) {
        if (applied.background && window->GetBackgroundColour() == applied.background_colour) {
            window->SetBackgroundColour(wxNullColour);
        }
        if (applied.foreground && window->GetForegroundColour() == applied.foreground_colour) {
            window->SetForegroundColour(wxNullColour);
        }
        if (applied.font && window->GetFont() == applied.font_value) {
            window->SetFont(wxNullFont);
        }
        applied = Applied{};
        window->Refresh();
    }
}

// The byte length in each header lets a reader slice out each skin without scanning its text.
std::vector<std::uint8_t> build_skin_pack() {
    std::vector<std::uint8_t> pack;
    auto append = [&pack](std::string_view text) {
        pack.insert(pack.end(), text.begin(), text.end());
    };
    append("PICTRAWL-SKINPACK 1\n");
    for (int n = 1; n <= builtin_skin_count; ++n) {
        const auto skin = builtin_skin(n);
        append("skin " + std::to_string(n) + " " + std::to_string(skin.size()) + "\n");
        pack.insert(pack.end(), skin.begin(), skin.end());
    }
    return pack;
}

}  // namespace

// Stops at the first broken rule and returns its reason, prefixed with the line number for errors
// within a line. On success each key has been seen exactly once.
Result<SkinTheme> parse_skin(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return refuse("skin data is empty");
    }
    if (data.size() > max_skin_bytes) {
        return Status(Errc::too_large,
                      "skin data is larger than " + std::to_string(max_skin_bytes) + " bytes");
    }
    // This runs before any line parsing, so a zero byte anywhere refuses the data, even inside a
    // comment line.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (text.find('\0') != std::string_view::npos) {
        return refuse("skin data holds a zero byte");
    }
    SkinTheme theme;
    // The enum values double as indices into key_names, seen and targets, so all of these must
    // keep the same order.
    enum Key { name, ground, text_key, face, face_text, field, field_text, bar, font, key_count };
    constexpr std::array<std::string_view, key_count> key_names = {
        "name", "ground", "text", "face", "face_text", "field", "field_text", "bar", "font"};
    std::array<bool, key_count> seen{};
    std::size_t line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        // pos may step one past the end after the last line, which ends the loop. A trailing
        // newline therefore adds no empty line.
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string where = "skin line " + std::to_string(line_number) + ": ";
        // The first line must be the magic text followed by exactly the version. Its error code
        // tells foreign data (invalid_argument) apart from another format version (unsupported).
        if (line_number == 1) {
            if (!line.starts_with(skin_magic)) {
                return refuse("not skin data");
            }
            if (line.substr(skin_magic.size()) != skin_version) {
                return Status(Errc::unsupported, "unsupported skin format version");
            }
            continue;
        }
        // Blank and comment lines are skipped only after the first line, so a leading blank line
        // fails the magic check.
        if (line.empty() || line.front() == ';') {
            continue;
        }
        // Only the first space splits key from value, so a font face may itself contain spaces.
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return refuse(where + "no value");
        }
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        const auto found = std::find(key_names.begin(), key_names.end(), key);
        if (found == key_names.end()) {
            return refuse(where + "unknown key");
        }
        const auto index = static_cast<std::size_t>(found - key_names.begin());
        if (seen[index]) {
            return refuse(where + "key given twice");
        }
        seen[index] = true;
        if (index == name) {
            if (!is_valid_label(value)) {
                return refuse(where + "bad name");
            }
            theme.name = std::string(value);
            continue;
        }
        if (index == font) {
            if (!parse_font(value, theme)) {
                return refuse(where + "bad font");
            }
            continue;
        }
        const auto colour = parse_colour(value);
        if (!colour) {
            return refuse(where + "bad colour");
        }
        // Indexed by Key. The null slot for name, and font's index past the end, are never reached
        // because both keys continue above.
        Colour* targets[] = {nullptr,          &theme.ground, &theme.text,       &theme.face,
                             &theme.face_text, &theme.field,  &theme.field_text, &theme.bar};
        *targets[index] = *colour;
    }
    if (line_number == 0) {
        return refuse("not skin data");
    }
    // Reports the first missing key in Key order.
    for (std::size_t k = 0; k < key_count; ++k) {
        if (!seen[k]) {
            return refuse("skin lacks the key " + std::string(key_names[k]));
        }
    }
    return theme;
}

// Keys are written in a fixed order with upper-case hex, so equal themes always give identical
// text.
std::string format_skin(const SkinTheme& theme) {
    std::string text = std::string(skin_magic) + std::string(skin_version) + "\n";
    text += "name " + theme.name + "\n";
    text += "ground " + colour_text(theme.ground) + "\n";
    text += "text " + colour_text(theme.text) + "\n";
    text += "face " + colour_text(theme.face) + "\n";
    text += "face_text " + colour_text(theme.face_text) + "\n";
    text += "field " + colour_text(theme.field) + "\n";
    text += "field_text " + colour_text(theme.field_text) + "\n";
    text += "bar " + colour_text(theme.bar) + "\n";
    text += "font " + std::to_string(theme.font_points) + " " + theme.font_face + "\n";
    return text;
}

// Zero shifts return the colour untouched, avoiding HSL round-trip rounding. Because of hue % 360,
// shifts of 360 or -720 also count as no hue shift.
Colour shift_colour(Colour colour, int hue, int saturation, int brightness) {
    if (hue % 360 == 0 && saturation == 0 && brightness == 0) {
        return colour;
    }
    Hsl hsl = to_hsl(colour);
    // For example, hue 350 shifted by 30 gives fmod(350 + 30 + 360, 360) = 20. Adding 360 first
    // keeps the sum positive for shifts down to -359.
    hsl.hue = std::fmod(hsl.hue + hue % 360 + 360.0, 360.0);
    // Saturation and lightness are fractions, so a shift of 20 points adds 0.2 before clamping to
    // 0..1.
    hsl.saturation =
        std::clamp(hsl.saturation + std::clamp(saturation, -100, 100) / 100.0, 0.0, 1.0);
    hsl.lightness = std::clamp(hsl.lightness + std::clamp(brightness, -100, 100) / 100.0, 0.0, 1.0);
    return from_hsl(hsl);
}

Status attach_skin(const std::uint8_t* data, std::size_t size, std::string_view password, int hue,
                   int saturation, int brightness) {
    (void)password;  // our skin data is never protected
    if (data == nullptr || size == 0) {
        // Undoing the windows first, then clearing the theme, leaves apply_current_skin with
        // nothing to do afterwards.
        restore_windows();
        state().theme.reset();
        return Status::success();
    }
    // Parsing comes before any state change, so refused data leaves the current skin and windows
    // as they were.
    auto parsed = parse_skin({data, size});
    if (!parsed) {
        return parsed.status();
    }
    SkinTheme theme = std::move(parsed).value();
    for (Colour* c : {&theme.ground, &theme.text, &theme.face, &theme.face_text, &theme.field,
                      &theme.field_text, &theme.bar}) {
        *c = shift_colour(*c, hue, saturation, brightness);
    }
    state().theme = std::move(theme);
    // Only windows open now are walked. Windows opened later get the shifted theme through
    // apply_current_skin.
    for (wxWindow* window : wxTopLevelWindows) {
        apply_to_window(window, *state().theme);
    }
    return Status::success();
}

const std::optional<SkinTheme>& current_skin() {
    return state().theme;
}

void apply_current_skin(wxWindow* top_level) {
    if (top_level != nullptr && state().theme) {
        apply_to_window(top_level, *state().theme);
    }
}

std::span<const std::uint8_t> builtin_skin(int n) {
    if (n < 1 || n > builtin_skin_count) {
        return {};
    }
    char name[32];
    // n in 1..33 gives two-digit names, from skins/01.skin to skins/33.skin.
    std::snprintf(name, sizeof name, "skins/%02d.skin", n);
    return resources::get(name);
}

std::span<const std::uint8_t> skin_library_bytes() {
    // Built on the first call and kept for the process, so the returned span stays valid.
    static const std::vector<std::uint8_t> pack = build_skin_pack();
    return pack;
}

}  // namespace platform::ui

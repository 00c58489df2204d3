#pragma once
// Our own skin engine: a skin is a small versioned text theme (colours of the
// window ground, texts, button faces, edit/list fields and bars, plus a font)
// that is applied to the program's windows. Format, line by line, LF or CRLF:
//
//   PICTRAWL-SKIN 1            first line, exactly (1 is the format version)
//   name <text>                1..63 bytes of UTF-8, no control characters
//   ground #RRGGBB             window and panel ground
//   text #RRGGBB               text on the ground
//   face #RRGGBB               button face
//   face_text #RRGGBB          button lettering
//   field #RRGGBB              edit box / list ground
//   field_text #RRGGBB         edit box / list text
//   bar #RRGGBB                toolbar and status bar ground
//   font <points> <face>       points 6..36, face 1..63 bytes of UTF-8
//
// Every key once, in any order; blank lines and lines starting with ';' are
// skipped; anything else (unknown key, bad value, a zero byte, more than
// max_skin_bytes) refuses the whole skin.
//
// Window thread only, except the pure functions parse_skin, format_skin,
// shift_colour, builtin_skin and skin_library_bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/ui/types.h"

class wxWindow;

namespace platform::ui {

inline constexpr std::size_t max_skin_bytes = 16 * 1024;
inline constexpr int builtin_skin_count = 33;

struct SkinTheme {
    std::string name;
    Colour ground;
    Colour text;
    Colour face;
    Colour face_text;
    Colour field;
    Colour field_text;
    Colour bar;
    int font_points = 9;
    std::string font_face;  // UTF-8
    bool operator==(const SkinTheme&) const = default;
};

// Reads skin data; refused (with the reason) when it breaks any rule above.
Result<SkinTheme> parse_skin(std::span<const std::uint8_t> data);
// The canonical text of a theme; parse_skin(format_skin(t)) gives t back.
std::string format_skin(const SkinTheme& theme);

// Shifts a colour in HSL: hue by `hue` degrees (taken modulo 360),
// saturation and lightness by `saturation` and `brightness` percent points
// (each clamped to −100..100, the results to 0..100 %). 0, 0, 0 keeps the
// colour exactly.
Colour shift_colour(Colour colour, int hue, int saturation, int brightness);

// Attaches a skin: the data is parsed, shifted and applied to every existing
// top-level window and, through apply_current_skin, to every later one.
// Null data or size 0 detaches: the windows get back the colours and fonts
// the skin had replaced. Refused data changes nothing. Our skins are never
// protected, so `password` is accepted and not used.
Status attach_skin(const std::uint8_t* data, std::size_t size, std::string_view password, int hue,
                   int saturation, int brightness);

// The theme in force after shifting; nullopt when no skin is attached.
const std::optional<SkinTheme>& current_skin();

// Applies the attached skin (if any) to a window and all its children.
// Colours and fonts that the program set on a control itself are left alone.
void apply_current_skin(wxWindow* top_level);

// Built-in skin n (1..33) in the format above; empty outside 1..33.
std::span<const std::uint8_t> builtin_skin(int n);

// Our skin data pack: every built-in skin, each behind a header line
// "skin <n> <length>", after the first line "PICTRAWL-SKINPACK 1". The
// program writes it as the hidden file SkinH_EL.dll in its folder when that
// file is missing. The file is data only: nothing ever loads or executes it.
std::span<const std::uint8_t> skin_library_bytes();

}  // namespace platform::ui

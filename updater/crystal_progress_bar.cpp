/*
 * Draws a gradient progress bar with a label on a CrystalBarCanvas, keeping the pixel arithmetic
 * in free functions that touch no canvas. Each property setter stores its value and refreshes what
 * depends on it: the palette through update_palette, the rounded regions through
 * apply_corner_regions, or the canvas font. It then calls crystal_bar_paint. A paint turns
 * position and maximum into a percentage, fills the rectangles from crystal_bar_gradient_rects and
 * writes the chosen text as the copies from crystal_bar_text_copies. palette_ is written by
 * crystal_bar_build_palette and update_palette and read by paint. Nothing is drawn until attach
 * supplies the inner canvas.
 */
#include "updater/crystal_progress_bar.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace updater {

using namespace platform::literals;
using platform::ui::canvas_rgb;

namespace {

constexpr CanvasColour kWhite = canvas_rgb(255, 255, 255);
constexpr CanvasColour kBlue = canvas_rgb(0, 0, 255);
constexpr CanvasColour kShadowGrey = canvas_rgb(128, 128, 128);
// Palette entry both canvases take as back colour. Gradients read only the even entries 0 to 14,
// so this entry shows as the one-pixel frame around the inner canvas.
constexpr int kFrameEntry = 16;

// A pixel coordinate from a computed value: cut toward zero, held inside the
// int range.
int to_pixel(double value) {
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    // The comparisons are negated so that a NaN, which fails every comparison, lands here as the
    // int minimum instead of reaching the cast. A value of 1e12 clamps to the maximum below, and
    // -3.7 cuts to -3.
    if (!(value > low)) {
        return std::numeric_limits<int>::min();
    }
    if (!(value < high)) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

// --- fixed palettes -----------------------------------------------------------

// The even entries 0 to 16 of a style, each written red, green, blue as six
// hexadecimal digits.
using StyleColours = std::array<std::uint32_t, 9>;

constexpr std::array<StyleColours, 9> kStyleColours = {{
    {0xF8F6F2, 0xE9E3D3, 0xE2D7B6, 0xEFE9D7, 0xFBF4DF, 0xEFD585, 0xCBA639, 0xEDE0BB, 0xCCA83E},
    {0xF7F8F2, 0xE7E9D3, 0xDEE2B6, 0xEDEFD7, 0xF9FBDF, 0xE6EF85, 0xBECB39, 0xE9EDBB, 0xC0CC3E},
    {0xF2F8F3, 0xD3E9D5, 0xB6E2BA, 0xD7EFD9, 0xDFFBE1, 0x85EF8E, 0x39CB46, 0xBBEDBF, 0x3ECC4A},
    {0xF2F8F7, 0xD3E9E7, 0xB6E2DE, 0xD7EFED, 0xDFFBF9, 0x85EFE6, 0x39CBBE, 0xBBEDE9, 0x3ECCC0},
    {0xF3F2F8, 0xD5D3E9, 0xBAB6E2, 0xD9D7EF, 0xE1DFFB, 0x8E85EF, 0x4639CB, 0xBFBBED, 0x4A3ECC},
    {0xF8F2F7, 0xE9D3E7, 0xE2B6DE, 0xEFD7ED, 0xFBDFF9, 0xEF85E6, 0xCB39BE, 0xEDBBE9, 0xCC3EC0},
    {0xF8F2F2, 0xE9D3D3, 0xE2B6B6, 0xEFD7D7, 0xFBDFDF, 0xEF8585, 0xCB3939, 0xEDBBBB, 0xCC3E3E},
    {0xFAFDFE, 0xE4F3FC, 0xC7E6F9, 0xEDF7FD, 0xE1F7FF, 0x43D0FF, 0x3F70E9, 0x3FE2F6, 0x178BD3},
    {0xE7F3E8, 0xE1DBE1, 0xB3BDB3, 0xE2EEE2, 0xDFFBDF, 0x6CFF6C, 0x1AE41A, 0xD9F4D9, 0xBCB8BC},
}};

constexpr CanvasColour from_rgb_hex(std::uint32_t rgb) {
    return canvas_rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb));
}

// Styles 1 to 8 give each odd entry the colour of the even entry before it;
// style 9 leaves the odd entries alone (they read as 0 here).
constexpr std::array<CrystalProgressBar::Palette, 9> make_fixed_palettes() {
    // Zero-initialised: the loop never writes the odd entries of style 9, so they stay 0.
    std::array<CrystalProgressBar::Palette, 9> palettes{};
    for (std::size_t s = 0; s < kStyleColours.size(); ++s) {
        for (std::size_t i = 0; i < kStyleColours[s].size(); ++i) {
            palettes[s][2 * i] = from_rgb_hex(kStyleColours[s][i]);
            // s < 8 selects styles 1 to 8. The size test skips i = 8, because entry 16 has no odd
            // neighbour in a 17-entry palette.
            if (s < 8 && 2 * i + 1 < palettes[s].size()) {
                palettes[s][2 * i + 1] = palettes[s][2 * i];
            }
        }
    }
    return palettes;
}

constexpr std::array<CrystalProgressBar::Palette, 9> kFixedPalettes = make_fixed_palettes();

}  // namespace

const CrystalProgressBar::Palette* crystal_bar_fixed_palette(int style) {
    if (style < 1 || style > 9) {
        return nullptr;
    }
    return &kFixedPalettes[static_cast<std::size_t>(style - 1)];
}

// --- the paint's arithmetic -----------------------------------------------------

std::vector<GradientRect> crystal_bar_gradient_rects(int direction, int position, double percent,
                                                     int width, int height,
                                                     const CrystalProgressBar::Palette& palette) {
    if (direction != 1 && direction != 2) {
        return {};
    }
    // Bar length in pixels along the chosen axis: 50 percent of a 200-pixel width gives 100.
    const double length = direction == 2 ? percent * height / 100 : percent * width / 100;
    // Checked before the cast, since converting a non-finite or out-of-range double to int is
    // undefined. The upper bound is INT_MAX + 1 because anything below it truncates into range.
    if (!std::isfinite(length) || length <= std::numeric_limits<int>::min() ||
        length >= static_cast<double>(std::numeric_limits<int>::max()) + 1) {
        return {};
    }
    const int l = static_cast<int>(length);
    std::vector<GradientRect> rects;
    rects.reserve(4);
    // Left to right: the background spans from the bar end l to the full width and the bar spans
    // from 0 to l. Each is split at half the height into a top and a bottom gradient. With width
    // 200, height 20 and l 100, the background rects are (100,0)-(200,10) and (100,10)-(200,20).
    if (direction == 1) {
        const GradientMode mode = GradientMode::vertical;
        const int h = height / 2;
        rects.push_back({mode, palette[0], palette[2], l, 0, width, h});
        rects.push_back({mode, palette[4], palette[6], l, h, width, height});
        // Tested on the raw position, not on l. Position 0 draws no bar. Position 1 of 1000 on
        // width 200 gives l = 0, so it adds two zero-width bar rects.
        if (position >= 1) {
            rects.push_back({mode, palette[8], palette[10], 0, 0, l, h});
            rects.push_back({mode, palette[12], palette[14], 0, h, l, height});
        }
    } else {
        // Top to bottom mirrors the case above: l runs down the height, and the halves split the
        // width at width / 2.
        const GradientMode mode = GradientMode::horizontal;
        const int w = width / 2;
        rects.push_back({mode, palette[0], palette[2], 0, l, w, height});
        rects.push_back({mode, palette[4], palette[6], w, l, width, height});
        if (position >= 1) {
            rects.push_back({mode, palette[8], palette[10], 0, 0, w, l});
            rects.push_back({mode, palette[12], palette[14], w, 0, width, l});
        }
    }
    return rects;
}

std::array<GradientVertex, 2> crystal_bar_gradient_vertices(CanvasColour start, CanvasColour end,
                                                            int left, int top, int right,
                                                            int bottom) {
    // Red comes from the lowest byte, green from the second and blue from the third. Each channel
    // is stored as channel * 256 read as signed, so a red of 200 becomes 51200 and then -14336.
    auto vertex = [](int x, int y, CanvasColour c) {
        auto channel = [](std::uint32_t value) {
            return CrystalProgressBar::crystal_bar_convert_color16(
                static_cast<std::uint16_t>(value * 256));
        };
        return GradientVertex{
            x, y, channel(c & 255), channel((c & 65280) / 256), channel((c & 16711680) / 65536), 0};
    };
    return {vertex(left, top, start), vertex(right, bottom, end)};
}

std::string crystal_bar_percent_text(double percent) {
    // to_chars with precision 13 writes what "%.13g" writes in the C locale,
    // whatever locale the toolkit has set.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::general, 13);
    std::string text(buffer, written.ptr);
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        return text + ".00%";
    }
    // "33.33333333333" (from 100/3) has more than two digits after the point and is cut to
    // "33.33%". "12.5" has one and is padded to "12.50%".
    const std::size_t after = text.size() - point - 1;
    if (after >= 2) {
        return text.substr(0, point + 3) + "%";
    }
    return text + "0%";
}

std::pair<int, int> crystal_bar_text_place(int alignment, int width, int height, TextExtent text) {
    if (alignment < 1 || alignment > 9) {
        return {0, 0};
    }
    const double w = width;
    const double h = height;
    const double tw = text.width;
    const double th = text.height;
    // Alignments count down each column: 1 to 3 are the left column from top to bottom, 4 to 6 the
    // centre and 7 to 9 the right.
    const int column = (alignment - 1) / 3;  // left, centre, right
    const int row = (alignment - 1) % 3;     // top, middle, bottom
    // Alignment 5 on a 200 × 20 area with a 40 × 12 text gives x = 100 - 20 - 1 = 79 and y = 10 -
    // 6 - 1 = 3.
    const double x = column == 0 ? 1 : column == 1 ? w / 2 - tw / 2 - 1 : w - tw - 3;
    const double y = row == 0 ? 0 : row == 1 ? h / 2 - th / 2 - 1 : h - th - 1;
    return {to_pixel(x), to_pixel(y)};
}

std::vector<TextCopy> crystal_bar_text_copies(int effect, int x, int y, CanvasColour fore,
                                              CanvasColour back) {
    // A copy one pixel away, held inside the int range.
    auto at = [](int v, int d) { return to_pixel(static_cast<double>(v) + d); };
    // Effect 2 writes back one pixel up-left and grey one pixel down-right. Effect 5 writes a
    // single back copy down-right. Each effect ends with fore at (x, y).
    switch (effect) {
        case 1:
            return {{x, y, fore}};
        case 2:
            return {{at(x, -1), at(y, -1), back}, {at(x, 1), at(y, 1), kShadowGrey}, {x, y, fore}};
        case 3:
            return {{at(x, 1), at(y, 1), back}, {at(x, -1), y, kShadowGrey}, {x, y, fore}};
        case 4:
            return {{at(x, 1), y, back},
                    {at(x, -1), y, back},
                    {at(x, -1), y, back},
                    {at(x, 1), y, back},
                    {x, y, fore}};
        case 5:
            return {{at(x, 1), at(y, 1), back}, {x, y, fore}};
        default:
            return {};
    }
}

// --- the object -----------------------------------------------------------------

CrystalProgressBar::CrystalProgressBar() {
    font_.face_name = "宋体"_gbk;
    font_.size = 9;
}

std::unique_ptr<CrystalProgressBar> CrystalProgressBar::crystal_bar_clone() const {
    return std::make_unique<CrystalProgressBar>(*this);
}

void CrystalProgressBar::crystal_bar_attach(std::shared_ptr<CrystalBarCanvas> host) {
    if (!host) {
        return;
    }
    host->set_retained_drawing(true);
    host->set_border_none();
    host_canvas_ = std::move(host);

    inner_canvas_ = host_canvas_->create_child_copy();
    // Inset one pixel on each side, so a 202 × 22 host gives a 200 × 20 inner canvas and the
    // host's back colour shows around it.
    inner_canvas_->set_bounds(1, 1, host_canvas_->outer_width() - 2,
                              host_canvas_->outer_height() - 2);
    inner_canvas_->show();

    custom_text_ = "水晶进度条-"_gbk;
    text_colour_ = 0;
    font_ = inner_canvas_->font();
    effect_colour_ = kWhite;
    // Called through the setter so both canvases get their region. On a first attach maximum_ is
    // still 0, so its repaint draws nothing.
    crystal_bar_set_corner_radius(5);
    minimum_ = 0;
    position_ = 50;
    maximum_ = 100;
    colour_enabled_ = 1;
    bar_colour_ = kBlue;
    back_colour_ = 0;
    // Builds the style 8 palette, gives both canvases entry 16 and repaints with the range just
    // set. The text and direction fields assigned below reach the canvas only on the next paint.
    crystal_bar_set_style(8);
    text_alignment_ = 5;
    text_effect_ = 5;
    text_kind_ = 1;
    direction_ = 1;
}

int CrystalProgressBar::crystal_bar_set_position(int value, bool set) {
    if (set) {
        position_ = value;
        // Both bounds are compared with the caller's value: with range 0 to 100, 150 stores 100
        // and -5 stores 0.
        if (value > maximum_) {
            position_ = maximum_;
        }
        if (value < minimum_) {
            position_ = minimum_;
        }
        crystal_bar_paint();
    }
    return position_;
}

int CrystalProgressBar::crystal_bar_set_maximum(int value, bool set) {
    if (set) {
        maximum_ = value;
        // The rules act on the caller's value in order, and the later rule wins. With minimum 5, a
        // value of 3 gives 6. With minimum 0, a value of -2 gives 1.
        if (value < 1) {
            maximum_ = 1;
        }
        if (value <= minimum_) {
            maximum_ = minimum_ + 1;
        }
        if (position_ > maximum_) {
            position_ = maximum_;
        }
        crystal_bar_paint();
    }
    return maximum_;
}

int CrystalProgressBar::crystal_bar_set_minimum(int value, bool set) {
    if (set) {
        minimum_ = value;
        // The non-negative rule runs last: with maximum 100, a value of 150 gives 99 and -3 gives
        // 0.
        if (value >= maximum_) {
            minimum_ = maximum_ - 1;
        }
        if (value < 0) {
            minimum_ = 0;
        }
        if (position_ < minimum_) {
            position_ = minimum_;
        }
        crystal_bar_paint();
    }
    return minimum_;
}

int CrystalProgressBar::crystal_bar_set_corner_radius(int value, bool set) {
    if (set) {
        corner_radius_ = value;
        apply_corner_regions();
        crystal_bar_paint();
    }
    return corner_radius_;
}

int CrystalProgressBar::crystal_bar_set_colour_enabled(int value, bool set) {
    if (set) {
        colour_enabled_ = value;
        update_palette(true);
        crystal_bar_paint();
    }
    return colour_enabled_;
}

int CrystalProgressBar::crystal_bar_set_style(int value, bool set) {
    if (set) {
        style_ = value;
        update_palette(true);
        crystal_bar_paint();
    }
    return style_;
}

int CrystalProgressBar::crystal_bar_set_text_kind(int value, bool set) {
    if (set) {
        text_kind_ = value;
        crystal_bar_paint();
    }
    return text_kind_;
}

int CrystalProgressBar::crystal_bar_set_direction(int value, bool set) {
    if (set) {
        direction_ = value;
        crystal_bar_paint();
    }
    return direction_;
}

int CrystalProgressBar::crystal_bar_set_text_alignment(int value, bool set) {
    if (set) {
        text_alignment_ = value;
        crystal_bar_paint();
    }
    return text_alignment_;
}

std::string CrystalProgressBar::crystal_bar_set_custom_text(std::string_view text, bool set) {
    if (set) {
        custom_text_ = text;
        crystal_bar_paint();
    }
    return custom_text_;
}

CanvasColour CrystalProgressBar::crystal_bar_set_effect_colour(CanvasColour value, bool set) {
    if (set) {
        effect_colour_ = value;
        crystal_bar_paint();
    }
    return effect_colour_;
}

int CrystalProgressBar::crystal_bar_set_text_effect(int value, bool set) {
    if (set) {
        text_effect_ = value;
        crystal_bar_paint();
    }
    return text_effect_;
}

CanvasColour CrystalProgressBar::crystal_bar_set_text_colour(CanvasColour value, bool set) {
    if (set) {
        text_colour_ = value;
        crystal_bar_paint();
    }
    return text_colour_;
}

CanvasFont CrystalProgressBar::crystal_bar_set_font(const CanvasFont& font, bool set) {
    if (set) {
        font_ = font;
        if (inner_canvas_) {
            inner_canvas_->set_font(font_);
        }
        crystal_bar_paint();
    }
    return font_;
}

CanvasColour CrystalProgressBar::crystal_bar_set_bar_colour(CanvasColour value, bool set) {
    if (set) {
        bar_colour_ = value;
        // Only style 10 reads bar_colour_, so under any other style this rebuilds the same
        // palette.
        update_palette(false);
        crystal_bar_paint();
    }
    return bar_colour_;
}

CanvasColour CrystalProgressBar::crystal_bar_set_back_colour(CanvasColour value, bool set) {
    if (set) {
        back_colour_ = value;
        update_palette(false);
        crystal_bar_paint();
    }
    return back_colour_;
}

void CrystalProgressBar::update_palette(bool grey_step) {
    crystal_bar_build_palette();
    // Only exactly 0 greys the palette, while draw_text keeps colour only for exactly 1. A value
    // such as 2 therefore gives a coloured palette with grey text.
    if (grey_step && colour_enabled_ == 0) {
        for (CanvasColour& entry : palette_) {
            entry = crystal_bar_grey_colour(entry);
        }
    }
    // By the canvas contract this also clears each picture, so the bar is wiped until the paint
    // that follows.
    if (inner_canvas_) {
        inner_canvas_->set_back_colour(palette_[kFrameEntry]);
    }
    if (host_canvas_) {
        host_canvas_->set_back_colour(palette_[kFrameEntry]);
    }
}

void CrystalProgressBar::apply_corner_regions() {
    for (CrystalBarCanvas* canvas : {host_canvas_.get(), inner_canvas_.get()}) {
        if (canvas) {
            canvas->set_round_region(canvas->drawing_width(), canvas->drawing_height(),
                                     corner_radius_, corner_radius_);
        }
    }
}

// --- painting -------------------------------------------------------------------

void CrystalProgressBar::crystal_bar_paint() {
    if (!inner_canvas_ || maximum_ == 0) {
        return;
    }
    // Measured from 0, not from the minimum: position 25 of maximum 200 gives 12.5 whatever the
    // minimum is.
    const double percent = position_ * 100.0 / maximum_;
    for (const GradientRect& r :
         crystal_bar_gradient_rects(direction_, position_, percent, inner_canvas_->drawing_width(),
                                    inner_canvas_->drawing_height(), palette_)) {
        crystal_bar_fill_gradient_rect(r.mode, r.start, r.end, r.left, r.top, r.right, r.bottom);
    }
    switch (text_kind_) {
        case 1:
            crystal_bar_draw_text(std::to_string(position_), text_alignment_);
            break;
        case 2:
            crystal_bar_draw_text(crystal_bar_percent_text(percent), text_alignment_);
            break;
        case 3:
            crystal_bar_draw_text(custom_text_, text_alignment_);
            break;
        default:
            break;
    }
}

void CrystalProgressBar::crystal_bar_build_palette() {
    // Even entries always come from the table. Odd entries are copied only for styles 1 to 8, so
    // style 9 keeps the odd entries the palette already held.
    if (const Palette* fixed = crystal_bar_fixed_palette(style_)) {
        const bool odd_entries_too = style_ <= 8;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            if (i % 2 == 0 || odd_entries_too) {
                palette_[i] = (*fixed)[i];
            }
        }
        return;
    }
    if (style_ != 10) {
        return;
    }
    auto lighten = [](CanvasColour c, int amount) {
        return crystal_bar_lighten_colour(c, amount, true);
    };
    // Only even entries are written here. The background's top half runs from back + 180 to back +
    // 50 and its bottom half from back to back + 80; the bar follows the same pattern with
    // bar_colour_.
    palette_[0] = lighten(back_colour_, 180);
    palette_[2] = lighten(back_colour_, 50);
    palette_[4] = back_colour_;
    palette_[6] = lighten(back_colour_, 80);
    palette_[8] = lighten(bar_colour_, 180);
    palette_[10] = lighten(bar_colour_, 50);
    palette_[12] = bar_colour_;
    palette_[14] = lighten(bar_colour_, 80);
    palette_[16] = bar_colour_;
}

CanvasColour CrystalProgressBar::crystal_bar_lighten_colour(CanvasColour colour, int amount,
                                                            bool amount_given) {
    const long long n = amount_given ? amount : 1;
    auto channel = [n](std::uint8_t value) {
        // Adding in long long keeps value + n from overflowing for any int amount. A negative sum
        // is mirrored, so 30 with amount -50 gives 20, and 200 with amount 80 caps at 255.
        const long long lit = std::llabs(value + n);
        return static_cast<std::uint8_t>(lit > 255 ? 255 : lit);
    };
    return canvas_rgb(channel(platform::ui::red_of(colour)),
                      channel(platform::ui::green_of(colour)),
                      channel(platform::ui::blue_of(colour)));
}

CanvasColour CrystalProgressBar::crystal_bar_grey_colour(CanvasColour colour) {
    // A colour with its top byte set gives a blue above 255; the sum stays
    // far inside 32 bits.
    const std::uint32_t red = colour % 256;
    const std::uint32_t green = (colour % 65536) / 256;
    const std::uint32_t blue = colour / 65536;
    // Red 30, green 60 and blue 90 give 180 / 3 = 60, which is written into all three bytes.
    const std::uint32_t v = (red + green + blue) / 3;
    return v + 256 * v + 65536 * v;
}

void CrystalProgressBar::crystal_bar_fill_gradient_rect(GradientMode mode, CanvasColour start,
                                                        CanvasColour end, int left, int top,
                                                        int right, int bottom) {
    if (!inner_canvas_) {
        return;
    }
    // The canvas takes the two corners with 8-bit colours: the high byte of
    // each 16-bit channel (the low byte is always 0).
    auto colour_of = [](const GradientVertex& v) {
        auto channel = [](std::int16_t value) {
            return static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
        };
        return canvas_rgb(channel(v.red), channel(v.green), channel(v.blue));
    };
    const auto vertices = crystal_bar_gradient_vertices(start, end, left, top, right, bottom);
    // Only the corners and 8-bit colours reach the canvas. The vertex round trip returns each
    // channel unchanged: -14336 reads back as 51200, whose high byte is 200.
    inner_canvas_->fill_gradient(mode, colour_of(vertices[0]), colour_of(vertices[1]),
                                 vertices[0].x, vertices[0].y, vertices[1].x, vertices[1].y);
}

std::int16_t CrystalProgressBar::crystal_bar_convert_color16(std::uint16_t value) {
    return static_cast<std::int16_t>(value <= 32767 ? value : value - 65536);
}

void CrystalProgressBar::crystal_bar_draw_text(std::string_view text, int alignment) {
    if (!inner_canvas_) {
        return;
    }
    // Text colours are greyed for any value other than 1, whether or not the palette was greyed.
    const bool coloured = colour_enabled_ == 1;
    const CanvasColour fore = coloured ? text_colour_ : crystal_bar_grey_colour(text_colour_);
    const CanvasColour back = coloured ? effect_colour_ : crystal_bar_grey_colour(effect_colour_);
    inner_canvas_->set_text_colour(fore);
    const auto [x, y] =
        crystal_bar_text_place(alignment, inner_canvas_->drawing_width(),
                               inner_canvas_->drawing_height(), inner_canvas_->measure_text(text));
    for (const TextCopy& copy : crystal_bar_text_copies(text_effect_, x, y, fore, back)) {
        inner_canvas_->set_text_colour(copy.colour);
        inner_canvas_->set_write_position(copy.x, copy.y);
        inner_canvas_->write_text(text);
    }
}

platform::Bytes CrystalProgressBar::crystal_bar_pack_vertices(
    std::span<const GradientVertex> vertices) {
    platform::Bytes bytes;
    bytes.reserve(vertices.size() * 16);
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    for (const GradientVertex& v : vertices) {
        // Negative values keep their two's-complement bits: x = -1 packs as four 255 bytes, and a
        // channel of -14336 packs as 0 then 200.
        put(static_cast<std::uint32_t>(v.x), 4);
        put(static_cast<std::uint32_t>(v.y), 4);
        for (std::int16_t channel : {v.red, v.green, v.blue, v.alpha}) {
            put(static_cast<std::uint16_t>(channel), 2);
        }
    }
    return bytes;
}

}  // namespace updater

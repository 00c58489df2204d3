#pragma once
// CrystalProgressBar: a progress bar that paints itself on a canvas control.
// The bar part and the background part are each split into two halves, each
// filled with a gradient between two palette colours; a one-pixel frame in a
// further palette colour surrounds them (the host canvas shows through the
// margin around the inner canvas the bar draws on); the corners are rounded.
// Over the gradient it writes the position, the percentage or a custom text
// in one of nine places with one of five effects.
//
// The updater holds two bars for the whole process. The bar draws through
// CrystalBarCanvas, which the updater's window code implements over the
// toolkit's canvas (crystal_progress_bar_window.h) and tests implement with a
// recorder. Window thread only: every property call repaints at once, inside
// the call. Nothing is locked.
//
// Every property operation takes a value and a set flag: with the flag the
// value is stored (the position, maximum and minimum by their range rules)
// and the bar repaints; without it nothing changes. Either way the call
// returns the field's value after the call. Once attached, the bar keeps
// 0 <= minimum < maximum, maximum >= 1 and minimum <= position <= maximum.
//
// Colours: red in the lowest byte, green in the second, blue in the third.
// Texts are GBK.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/ui/canvas_font.h"

namespace updater {

using platform::ui::CanvasColour;
using platform::ui::CanvasFont;
using platform::ui::GradientMode;
using platform::ui::TextExtent;

// What the bar needs of a canvas control. Coordinates of draws are relative
// to the drawing area. A canvas whose control is gone does nothing and reads
// as empty (sizes 0). Window thread only.
class CrystalBarCanvas {
  public:
    virtual ~CrystalBarCanvas() = default;

    virtual int outer_width() const = 0;
    virtual int outer_height() const = 0;
    virtual int drawing_width() const = 0;
    virtual int drawing_height() const = 0;

    // The canvas keeps a picture of what was drawn and repaints from it.
    virtual void set_retained_drawing(bool on) = 0;
    virtual void set_border_none() = 0;
    // Sets the ground colour and clears the picture to it.
    virtual void set_back_colour(CanvasColour colour) = 0;
    virtual CanvasFont font() const = 0;
    virtual void set_font(const CanvasFont& font) = 0;

    // A new canvas with this one's properties, as a child of this one. It
    // starts hidden; the window owns it, the handle only refers to it.
    virtual std::shared_ptr<CrystalBarCanvas> create_child_copy() = 0;
    // Place and size within the parent (a negative size counts as 0).
    virtual void set_bounds(int left, int top, int width, int height) = 0;
    virtual void show() = 0;
    // Shows only the rounded rectangle from (0, 0) to (right, bottom), its
    // corners rounded by an ellipse of the given width and height.
    virtual void set_round_region(int right, int bottom, int ellipse_width, int ellipse_height) = 0;

    // Fills the rectangle from (left, top) to (right, bottom) with a gradient
    // from `start` at the first corner to `end` at the second.
    virtual void fill_gradient(GradientMode mode, CanvasColour start, CanvasColour end, int left,
                               int top, int right, int bottom) = 0;
    virtual TextExtent measure_text(std::string_view text) const = 0;
    virtual void set_text_colour(CanvasColour colour) = 0;
    virtual void set_write_position(int x, int y) = 0;
    // Draws the glyphs only, over what the canvas shows.
    virtual void write_text(std::string_view text) = 0;
};

// One corner of a gradient rectangle in the fill's memory form: position,
// then each colour channel as 16 bits (channel × 256) and alpha.
struct GradientVertex {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t red = 0;
    std::int16_t green = 0;
    std::int16_t blue = 0;
    std::int16_t alpha = 0;
    bool operator==(const GradientVertex&) const = default;
};

// One gradient fill of a paint.
struct GradientRect {
    GradientMode mode = GradientMode::vertical;
    CanvasColour start = 0;
    CanvasColour end = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const GradientRect&) const = default;
};

// One write of the bar's text: its top-left corner and colour.
struct TextCopy {
    int x = 0;
    int y = 0;
    CanvasColour colour = 0;
    bool operator==(const TextCopy&) const = default;
};

class CrystalProgressBar {
  public:
    static constexpr int kPaletteSize = 17;
    using Palette = std::array<CanvasColour, kPaletteSize>;

    // Creation state: every number 0, font "宋体" of size 9, empty custom
    // text, a black palette, no canvas.
    CrystalProgressBar();

    // A copy with its own font, text and palette that draws on the same two
    // canvases.
    std::unique_ptr<CrystalProgressBar> crystal_bar_clone() const;

    // Makes `host` the frame of the bar: switches on its retained drawing,
    // drops its border, puts a copy of it inside at (1, 1) with 2 pixels less
    // width and height, and sets every attach default (position 50 of 0 to
    // 100, style 8, number centred with effect 5, left to right, corner
    // radius 5, black text over a white copy). Attaching again puts a further
    // inner canvas over the earlier one and resets the defaults.
    void crystal_bar_attach(std::shared_ptr<CrystalBarCanvas> host);

    int crystal_bar_set_position(int value, bool set = true);
    int crystal_bar_set_maximum(int value, bool set = true);
    int crystal_bar_set_minimum(int value, bool set = true);
    // Rounds the corners of both canvases, then repaints.
    int crystal_bar_set_corner_radius(int value, bool set = true);
    // 0 paints the palette in greys (until the next bar or back colour); any
    // value but 1 writes the text in greys.
    int crystal_bar_set_colour_enabled(int value, bool set = true);
    // 1 to 10 (Palettes below); other values keep the palette.
    int crystal_bar_set_style(int value, bool set = true);
    // 1 position, 2 percentage, 3 custom text; other values: no text.
    int crystal_bar_set_text_kind(int value, bool set = true);
    // 1 left to right, 2 top to bottom; other values: no gradient.
    int crystal_bar_set_direction(int value, bool set = true);
    // 1 to 9, down the columns left, centre, right; other values: (0, 0).
    int crystal_bar_set_text_alignment(int value, bool set = true);
    std::string crystal_bar_set_custom_text(std::string_view text, bool set = true);
    CanvasColour crystal_bar_set_effect_colour(CanvasColour value, bool set = true);
    // 1 to 5 (text_copies below); other values: no text.
    int crystal_bar_set_text_effect(int value, bool set = true);
    CanvasColour crystal_bar_set_text_colour(CanvasColour value, bool set = true);
    // Also becomes the inner canvas's font.
    CanvasFont crystal_bar_set_font(const CanvasFont& font, bool set = true);
    // Base colours of style 10; both rebuild the palette without greying it.
    CanvasColour crystal_bar_set_bar_colour(CanvasColour value, bool set = true);
    CanvasColour crystal_bar_set_back_colour(CanvasColour value, bool set = true);

    // Draws gradient and text on the inner canvas over what it shows. Draws
    // nothing before attach (no canvas, or a maximum of 0).
    void crystal_bar_paint();
    // Rewrites the palette for the current style.
    void crystal_bar_build_palette();
    // Each channel becomes |channel + amount|, at most 255; without an
    // amount it grows by 1.
    static CanvasColour crystal_bar_lighten_colour(CanvasColour colour, int amount,
                                                   bool amount_given);
    // The mean of the three channels, truncated, in all three.
    static CanvasColour crystal_bar_grey_colour(CanvasColour colour);
    // One gradient rectangle on the inner canvas, from `start` at
    // (left, top) to `end` at (right, bottom).
    void crystal_bar_fill_gradient_rect(GradientMode mode, CanvasColour start, CanvasColour end,
                                        int left, int top, int right, int bottom);
    // The signed 16-bit number with the bits of `value`.
    static std::int16_t crystal_bar_convert_color16(std::uint16_t value);
    // Writes `text` at `alignment` with the current effect and colours.
    void crystal_bar_draw_text(std::string_view text, int alignment);
    // Memory form of vertex records: x, y (4 bytes each), red, green, blue,
    // alpha (2 bytes each), little-endian, 16 bytes a record.
    static platform::Bytes crystal_bar_pack_vertices(std::span<const GradientVertex> vertices);

    // Reads of what no property operation returns.
    const Palette& palette() const { return palette_; }
    const std::shared_ptr<CrystalBarCanvas>& host_canvas() const { return host_canvas_; }
    const std::shared_ptr<CrystalBarCanvas>& inner_canvas() const { return inner_canvas_; }

  private:
    // Palette update A (style, colour enabled) greys the palette when colour
    // is off; update B (bar and back colour) does not. Both give the two
    // canvases palette entry 16 as back colour.
    void update_palette(bool grey_step);
    void apply_corner_regions();

    CanvasFont font_;
    int colour_enabled_ = 0;
    std::string custom_text_;
    CanvasColour text_colour_ = 0;
    CanvasColour effect_colour_ = 0;
    int corner_radius_ = 0;
    int minimum_ = 0;
    int position_ = 0;
    int maximum_ = 0;
    Palette palette_{};
    CanvasColour bar_colour_ = 0;
    CanvasColour back_colour_ = 0;
    std::shared_ptr<CrystalBarCanvas> inner_canvas_;
    int style_ = 0;
    int text_kind_ = 0;
    int direction_ = 0;
    int text_alignment_ = 0;
    int text_effect_ = 0;
    std::shared_ptr<CrystalBarCanvas> host_canvas_;
};

// --- the paint's arithmetic, free of any canvas -------------------------------

// The fixed palette of styles 1 to 9 (odd entries as styles 1 to 8 set
// them); an empty palette for any other style.
const CrystalProgressBar::Palette* crystal_bar_fixed_palette(int style);

// The gradient rectangles of one paint of a `width` × `height` drawing area:
// the two background halves, then (when `position` >= 1) the two bar halves;
// none for a direction other than 1 or 2, or a `percent` whose bar length
// is no pixel coordinate (not finite, or beyond the int range).
std::vector<GradientRect> crystal_bar_gradient_rects(int direction, int position, double percent,
                                                     int width, int height,
                                                     const CrystalProgressBar::Palette& palette);

// The two corners of a gradient rectangle: (left, top) in `start`, (right,
// bottom) in `end`, each channel c as the 16-bit c × 256, alpha 0.
std::array<GradientVertex, 2> crystal_bar_gradient_vertices(CanvasColour start, CanvasColour end,
                                                            int left, int top, int right,
                                                            int bottom);

// The percentage text of `percent`: its "%.13g" form cut (not rounded) to
// two places after the point, then "%"; "50" gives "50.00%".
std::string crystal_bar_percent_text(double percent);

// Top-left corner of a text of size `text` placed at `alignment` on a
// `width` × `height` drawing area; (0, 0) for an alignment outside 1 to 9.
std::pair<int, int> crystal_bar_text_place(int alignment, int width, int height, TextExtent text);

// The writes of `effect` for a text at (x, y), in order; the last is the
// text itself in `fore`, the copies before it lie behind it. None for an
// effect outside 1 to 5.
std::vector<TextCopy> crystal_bar_text_copies(int effect, int x, int y, CanvasColour fore,
                                              CanvasColour back);

}  // namespace updater

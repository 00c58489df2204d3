#pragma once
// Canvas control with retained drawing. Every draw goes into a stored picture
// the size of the drawing area; the control repaints itself from that picture,
// so nothing drawn is lost when the window is covered or hidden.
//
// Coordinates of draws are relative to the drawing area (inside the border).
// Texts are GBK. Window thread only.
//
// Window regions: GTK cannot give a child window a non-rectangular shape
// (wxNonOwnedWindow::SetShape serves top-level windows only), so a rounded
// region is a clip applied when the control paints: outside the region the
// control shows what lies beneath it (the parent canvas's picture, or the
// parent window's ground colour). Mouse input outside the region still
// reaches the control.

#include <optional>
#include <string_view>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/ui/canvas_font.h"

class wxDC;
class wxPaintEvent;

namespace platform::ui {

class CanvasControl : public wxWindow {
  public:
    // Created visible with border `sunken`, back colour white, text colour
    // black, the default CanvasFont and retained drawing switched on.
    CanvasControl(wxWindow* parent, const wxPoint& pos, const wxSize& size);

    // The picture is kept in either state: GTK offers no drawing straight onto
    // the screen outside a repaint, so the switch is stored and reported only.
    void set_retained_drawing(bool on) { retained_ = on; }
    bool retained_drawing() const { return retained_; }

    // The border lies inside the outer size: none 0, single 1 and sunken 2
    // pixels on each side. Changing it keeps the picture's top-left content.
    void set_border(CanvasBorder border);
    CanvasBorder border() const { return border_; }

    int outer_width() const { return GetSize().GetWidth(); }
    int outer_height() const { return GetSize().GetHeight(); }
    int drawing_width() const;
    int drawing_height() const;

    // Sets the ground colour and clears the whole picture to it.
    void set_back_colour(CanvasColour colour);
    CanvasColour back_colour() const { return back_colour_; }

    void set_canvas_font(const CanvasFont& font);
    const CanvasFont& canvas_font() const { return font_; }

    // Colour of later text writes.
    void set_text_colour(CanvasColour colour) { text_colour_ = colour; }
    CanvasColour text_colour() const { return text_colour_; }

    // Size of a single-line text in the current font (unturned).
    TextExtent measure_text(std::string_view text) const;

    // Write position for write_text (its top-left corner); a write leaves it
    // where it is.
    void set_write_position(int x, int y);
    int write_x() const { return write_x_; }
    int write_y() const { return write_y_; }

    // Writes a text at the write position in the text colour and the current
    // font; only the glyphs are drawn, the picture beneath stays.
    void write_text(std::string_view text);

    // Fills the rectangle from (left, top) to (right, bottom) — right and
    // bottom exclusive — with a two-colour gradient: `start` belongs to the
    // corner (left, top), `end` to (right, bottom), and the colour of each
    // column (horizontal) or row (vertical) is start + (end − start) × offset
    // / extent, cut toward zero. Corners given the other way round swap the
    // ends. An empty rectangle draws nothing; the part outside the drawing
    // area is dropped.
    void fill_gradient(GradientMode mode, CanvasColour start, CanvasColour end, int left, int top,
                       int right, int bottom);

    // Limits what the control shows to the rounded rectangle from (0, 0) to
    // (right, bottom) in outer coordinates, its corners rounded by an ellipse
    // of the given width and height (0 gives square corners). Replaces any
    // earlier region; clear_region shows the whole control again.
    void set_round_region(int right, int bottom, int ellipse_width, int ellipse_height);
    void clear_region();
    bool has_region() const { return region_.has_value(); }

    // A new canvas with this one's properties (size, position, border, back
    // colour, font, text colour, retained switch, write position) as a child
    // of `parent`. It starts hidden with a clear picture and no region; the
    // parent window owns it.
    CanvasControl* create_copy(wxWindow* parent) const;

    // The stored picture (drawing-area size).
    const wxBitmap& picture() const;
    // What the control shows: border, picture, and beneath-content outside
    // the region; outer size.
    wxImage snapshot() const;

  private:
    struct RoundRegion {
        int right;
        int bottom;
        int ellipse_width;
        int ellipse_height;
    };

    int border_width() const;
    void sync_picture_size() const;
    void clear_picture() const;
    void draw_border(wxImage& image) const;
    bool inside_region(int x, int y) const;
    wxColour beneath_colour(int x, int y, const wxImage* parent_view) const;
    void on_paint(wxPaintEvent& event);

    bool retained_ = true;
    CanvasBorder border_ = CanvasBorder::sunken;
    CanvasColour back_colour_;
    CanvasColour text_colour_;
    CanvasFont font_;
    int write_x_ = 0;
    int write_y_ = 0;
    std::optional<RoundRegion> region_;
    // The picture follows the drawing area lazily: a move/size through
    // wxWindow is picked up by the next draw, read or repaint.
    mutable wxBitmap picture_;
};

}  // namespace platform::ui

/*
 * Implements a canvas window whose drawing is kept in a 24-bit bitmap, picture_, the size of the
 * area inside the border. Every draw or read first calls sync_picture_size, which resizes the
 * bitmap lazily after the window has changed size. Draws go into the bitmap through a memory DC
 * and then ask for a repaint with Refresh(false). A repaint composes snapshot(): the back colour,
 * the picture at the border offset, and the border. When a rounded region is set, the colour
 * beneath the control replaces each pixel outside it.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "platform/text.h"

namespace platform::ui {
namespace {

wxColour to_wx(CanvasColour c) {
    return {red_of(c), green_of(c), blue_of(c)};
}

wxString to_wx_text(std::string_view gbk) {
    return wxString::FromUTF8(gbk_to_utf8(gbk));
}

// The GBK face name goes through UTF-8, and a size below 1 becomes 1. When a font with this face
// and these styles is not valid, a plain font of the same size is used, dropping the face and the
// styles.
wxFont make_wx_font(const CanvasFont& font) {
    wxFontInfo info(std::max(1, font.size));
    info.FaceName(to_wx_text(font.face_name))
        .Bold(font.bold)
        .Italic(font.italic)
        .Underlined(font.underline)
        .Strikethrough(font.strike_out);
    wxFont result(info);
    if (!result.IsOk()) {
        result = wxFont(wxFontInfo(std::max(1, font.size)));
    }
    return result;
}

// Channel of a gradient column: both ends in 16-bit units (channel × 256),
// interpolated and cut toward zero, then back to 8 bits.
std::uint8_t gradient_channel(std::uint8_t start, std::uint8_t end, long offset, long extent) {
    // Example: start 0, end 255, offset 1, extent 2 gives 0 + 65280 × 1 / 2 = 32640, and 32640 >>
    // 8 = 127. Offsets from fill_gradient run from 0 to extent − 1, so the last column or row
    // stops short of end.
    const long s16 = static_cast<long>(start) * 256;
    const long e16 = static_cast<long>(end) * 256;
    const long v16 = s16 + (e16 - s16) * offset / extent;
    return static_cast<std::uint8_t>(v16 >> 8);
}

void put_pixel(wxImage& image, int x, int y, const wxColour& c) {
    image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
}

}  // namespace

CanvasControl::CanvasControl(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      back_colour_(canvas_rgb(255, 255, 255)),
      text_colour_(canvas_rgb(0, 0, 0)) {
    // The paint handler covers the whole window from the snapshot, so wx is told not to erase the
    // background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(to_wx(back_colour_));
    Bind(wxEVT_PAINT, &CanvasControl::on_paint, this);
    sync_picture_size();
}

int CanvasControl::border_width() const {
    switch (border_) {
        case CanvasBorder::none:
            return 0;
        case CanvasBorder::single:
            return 1;
        case CanvasBorder::sunken:
            return 2;
    }
    return 0;
}

int CanvasControl::drawing_width() const {
    return std::max(0, outer_width() - 2 * border_width());
}

int CanvasControl::drawing_height() const {
    return std::max(0, outer_height() - 2 * border_width());
}

void CanvasControl::sync_picture_size() const {
    // A bitmap cannot be empty: a zero drawing area keeps a 1 x 1 picture.
    const int width = std::max(1, drawing_width());
    const int height = std::max(1, drawing_height());
    // While the sizes already match nothing happens, so the calls before each draw and read cost
    // only this check.
    if (picture_.IsOk() && picture_.GetWidth() == width && picture_.GetHeight() == height) {
        return;
    }
    wxBitmap resized(width, height, 24);
    {
        wxMemoryDC dc(resized);
        dc.SetBackground(wxBrush(to_wx(back_colour_)));
        dc.Clear();
        if (picture_.IsOk()) {
            // The old picture stays at the top-left. A larger area shows the back colour to the
            // right and below; a smaller one drops the right and bottom edges.
            dc.DrawBitmap(picture_, 0, 0);
        }
    }
    picture_ = resized;
}

void CanvasControl::clear_picture() const {
    sync_picture_size();
    wxMemoryDC dc(picture_);
    dc.SetBackground(wxBrush(to_wx(back_colour_)));
    dc.Clear();
}

const wxBitmap& CanvasControl::picture() const {
    sync_picture_size();
    return picture_;
}

void CanvasControl::set_border(CanvasBorder border) {
    border_ = border;
    sync_picture_size();
    Refresh(false);
}

void CanvasControl::set_back_colour(CanvasColour colour) {
    back_colour_ = colour;
    SetBackgroundColour(to_wx(colour));
    clear_picture();
    Refresh(false);
}

void CanvasControl::set_canvas_font(const CanvasFont& font) {
    font_ = font;
}

TextExtent CanvasControl::measure_text(std::string_view text) const {
    sync_picture_size();
    // The memory DC on the picture only supplies text metrics in the chosen font; nothing is
    // drawn.
    wxMemoryDC dc(picture_);
    dc.SetFont(make_wx_font(font_));
    wxCoord width = 0;
    wxCoord height = 0;
    dc.GetTextExtent(to_wx_text(text), &width, &height);
    return {width, height};
}

void CanvasControl::set_write_position(int x, int y) {
    write_x_ = x;
    write_y_ = y;
}

void CanvasControl::write_text(std::string_view text) {
    sync_picture_size();
    {
        wxMemoryDC dc(picture_);
        dc.SetFont(make_wx_font(font_));
        dc.SetTextForeground(to_wx(text_colour_));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxString wx_text = to_wx_text(text);
        // Any multiple of 360, negative ones included, draws plain text. Other angles draw the
        // text turned about the write position.
        if (font_.angle % 360 == 0) {
            dc.DrawText(wx_text, write_x_, write_y_);
        } else {
            dc.DrawRotatedText(wx_text, write_x_, write_y_, font_.angle);
        }
    }
    // The inner block has already ended the memory DC, which releases the picture before the next
    // paint reads it.
    Refresh(false);
}

void CanvasControl::fill_gradient(GradientMode mode, CanvasColour start, CanvasColour end, int left,
                                  int top, int right, int bottom) {
    // The colour follows its vertex: corners given the other way round along
    // the gradient's axis swap the ends.
    if (mode == GradientMode::horizontal && left > right) {
        std::swap(left, right);
        std::swap(start, end);
    }
    if (mode == GradientMode::vertical && top > bottom) {
        std::swap(top, bottom);
        std::swap(start, end);
    }
    // Across the gradient's axis only the coordinates are put in order; the colours are not
    // swapped.
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    if (left == right || top == bottom) {
        return;
    }
    sync_picture_size();
    const int clip_left = std::max(left, 0);
    const int clip_top = std::max(top, 0);
    const int clip_right = std::min(right, drawing_width());
    const int clip_bottom = std::min(bottom, drawing_height());
    if (clip_left >= clip_right || clip_top >= clip_bottom) {
        return;
    }
    const bool horizontal = mode == GradientMode::horizontal;
    // Taken from the unclipped rectangle, so a partly hidden fill keeps the colours it would have
    // had in full. Example: left −5, right 5 gives extent 10, and the first visible column, x 0,
    // has offset 5.
    const long extent =
        horizontal ? static_cast<long>(right) - left : static_cast<long>(bottom) - top;
    // The colour changes along one axis only: one line of the patch is
    // worked out and copied to the others.
    const int patch_width = clip_right - clip_left;
    const int patch_height = clip_bottom - clip_top;
    wxImage patch(patch_width, patch_height, false);
    // wxImage data is packed RGB, three bytes a pixel with rows one after another, which row_bytes
    // and the offsets rely on.
    unsigned char* const data = patch.GetData();
    auto put_colour = [&](unsigned char* at, long offset) {
        at[0] = gradient_channel(red_of(start), red_of(end), offset, extent);
        at[1] = gradient_channel(green_of(start), green_of(end), offset, extent);
        at[2] = gradient_channel(blue_of(start), blue_of(end), offset, extent);
    };
    const std::size_t row_bytes = static_cast<std::size_t>(patch_width) * 3;
    for (int y = 0; y < patch_height; ++y) {
        unsigned char* const row = data + row_bytes * static_cast<std::size_t>(y);
        // A horizontal gradient gives every row the same colours, so rows after the first are
        // copies of row 0.
        if (horizontal && y > 0) {
            std::copy_n(data, row_bytes, row);
            continue;
        }
        const long row_offset = static_cast<long>(clip_top) + y - top;
        put_colour(row, horizontal ? static_cast<long>(clip_left) - left : row_offset);
        for (int x = 1; x < patch_width; ++x) {
            if (horizontal) {
                put_colour(row + 3 * x, static_cast<long>(clip_left) + x - left);
            } else {
                std::copy_n(row, 3, row + 3 * x);
            }
        }
    }
    {
        wxMemoryDC dc(picture_);
        dc.DrawBitmap(wxBitmap(patch, 24), clip_left, clip_top);
    }
    Refresh(false);
}

void CanvasControl::set_round_region(int right, int bottom, int ellipse_width, int ellipse_height) {
    region_ = RoundRegion{right, bottom, ellipse_width, ellipse_height};
    Refresh(false);
}

void CanvasControl::clear_region() {
    region_.reset();
    Refresh(false);
}

bool CanvasControl::inside_region(int x, int y) const {
    if (!region_) {
        return true;
    }
    const RoundRegion& r = *region_;
    if (x < 0 || y < 0 || x >= r.right || y >= r.bottom) {
        return false;
    }
    // The ellipse cannot be larger than the rectangle it rounds.
    const double rx = std::min(r.ellipse_width, r.right) / 2.0;
    const double ry = std::min(r.ellipse_height, r.bottom) / 2.0;
    // A zero ellipse width or height gives square corners, so every pixel inside the rectangle
    // counts.
    if (rx <= 0 || ry <= 0) {
        return true;
    }
    const double px = x + 0.5;
    const double py = y + 0.5;
    double cx = 0;
    double cy = 0;
    // Only pixels in one of the four rx × ry corner boxes are tested against the ellipse, and a
    // pixel in the middle band of either axis is inside. cx and cy become the centre of that
    // corner's ellipse.
    if (px < rx) {
        cx = rx;
    } else if (px > r.right - rx) {
        cx = r.right - rx;
    } else {
        return true;
    }
    if (py < ry) {
        cy = ry;
    } else if (py > r.bottom - ry) {
        cy = r.bottom - ry;
    } else {
        return true;
    }
    const double dx = (px - cx) / rx;
    const double dy = (py - cy) / ry;
    // The pixel's centre is tested. Example: right 100, bottom 50 and a 20 × 20 ellipse give rx =
    // ry = 10. Pixel (0, 0) has centre 0.5, so dx = dy = −0.95 and the sum is 1.805, and it is cut
    // off. Pixel (5, 5) gives 0.405 and stays.
    return dx * dx + dy * dy <= 1.0;
}

wxColour CanvasControl::beneath_colour(int x, int y, const wxImage* parent_view) const {
    if (parent_view != nullptr) {
        const wxPoint at = GetPosition() + wxPoint(x, y);
        if (at.x >= 0 && at.y >= 0 && at.x < parent_view->GetWidth() &&
            at.y < parent_view->GetHeight()) {
            return {parent_view->GetRed(at.x, at.y), parent_view->GetGreen(at.x, at.y),
                    parent_view->GetBlue(at.x, at.y)};
        }
    }
    const wxWindow* parent = GetParent();
    // Without a parent snapshot covering the point, the parent's background colour is used, or the
    // control's own back colour when it has no parent.
    return parent != nullptr ? parent->GetBackgroundColour() : to_wx(back_colour_);
}

void CanvasControl::draw_border(wxImage& image) const {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // Top row and left column take top_left, while the bottom row and right column take
    // bottom_right. The right column is drawn last, so the top-right corner pixel ends in
    // bottom_right and the bottom-left one in top_left.
    auto frame = [&](int inset, const wxColour& top_left, const wxColour& bottom_right) {
        for (int x = inset; x < width - inset; ++x) {
            put_pixel(image, x, inset, top_left);
            put_pixel(image, x, height - 1 - inset, bottom_right);
        }
        for (int y = inset; y < height - inset; ++y) {
            put_pixel(image, inset, y, top_left);
            put_pixel(image, width - 1 - inset, y, bottom_right);
        }
    };
    switch (border_) {
        case CanvasBorder::none:
            break;
        case CanvasBorder::single:
            frame(0, wxColour(100, 100, 100), wxColour(100, 100, 100));
            break;
        case CanvasBorder::sunken:
            frame(0, wxColour(160, 160, 160), wxColour(255, 255, 255));
            frame(1, wxColour(105, 105, 105), wxColour(227, 227, 227));
            break;
    }
}

wxImage CanvasControl::snapshot() const {
    sync_picture_size();
    const int width = std::max(1, outer_width());
    const int height = std::max(1, outer_height());
    wxImage image(width, height, false);
    const wxColour back = to_wx(back_colour_);
    image.SetRGB(wxRect(0, 0, width, height), back.Red(), back.Green(), back.Blue());
    const int b = border_width();
    // With an empty drawing area the picture is only a 1 × 1 placeholder and is not shown.
    if (drawing_width() > 0 && drawing_height() > 0) {
        image.Paste(picture_.ConvertToImage(), b, b);
    }
    if (width > 2 * b && height > 2 * b) {
        draw_border(image);
    }
    if (region_) {
        std::optional<wxImage> parent_view;
        if (const auto* parent_canvas = dynamic_cast<const CanvasControl*>(GetParent())) {
            // Computed once for all pixels. A parent canvas that has its own region composes its
            // parent's view in turn.
            parent_view = parent_canvas->snapshot();
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!inside_region(x, y)) {
                    put_pixel(image, x, y,
                              beneath_colour(x, y, parent_view ? &*parent_view : nullptr));
                }
            }
        }
    }
    return image;
}

void CanvasControl::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(wxBitmap(snapshot(), 24), 0, 0);
}

CanvasControl* CanvasControl::create_copy(wxWindow* parent) const {
    auto* copy = new CanvasControl(parent, GetPosition(), GetSize());
    // Hidden before its properties are set. The fields are copied directly, and set_back_colour
    // last clears the copy's picture and sets its wx background. The region and the drawn contents
    // are not copied.
    copy->Hide();
    copy->retained_ = retained_;
    copy->border_ = border_;
    copy->text_colour_ = text_colour_;
    copy->font_ = font_;
    copy->write_x_ = write_x_;
    copy->write_y_ = write_y_;
    copy->set_back_colour(back_colour_);
    return copy;
}

}  // namespace platform::ui

#include "platform/ui/program_icon.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>

#include "platform/ui/widgets.h"

namespace platform::ui {

namespace {

// The icon is drawn on a grid of 64 x 64 units, scaled to each size.
constexpr double grid = 64.0;

wxGraphicsPath polygon(wxGraphicsContext& gc, std::initializer_list<wxPoint2DDouble> points) {
    wxGraphicsPath path = gc.CreatePath();
    bool first = true;
    for (const wxPoint2DDouble& p : points) {
        if (first) {
            path.MoveToPoint(p);
            first = false;
        } else {
            path.AddLineToPoint(p);
        }
    }
    path.CloseSubpath();
    return path;
}

void fill(wxGraphicsContext& gc, const wxGraphicsPath& path, const wxColour& colour,
          const wxColour& outline = wxNullColour, double width = 2.5) {
    gc.SetBrush(wxBrush(colour));
    if (outline.IsOk()) {
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(outline).Width(width)));
    } else {
        gc.SetPen(*wxTRANSPARENT_PEN);
    }
    gc.DrawPath(path);
}

// A photograph (sky, sun, hills in a white frame) and, over its lower right
// corner, a green disc with a white arrow pointing down: pictures fetched.
void draw_icon(wxGraphicsContext& gc) {
    gc.SetAntialiasMode(wxANTIALIAS_DEFAULT);

    wxGraphicsPath frame = gc.CreatePath();
    frame.AddRoundedRectangle(3, 7, 52, 44, 5);
    fill(gc, frame, wxColour(255, 255, 255), wxColour(70, 85, 110));

    const double left = 8;
    const double top = 12;
    const double right = 50;
    const double bottom = 46;
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(gc.CreateLinearGradientBrush(0, top, 0, bottom, wxColour(88, 150, 226),
                                             wxColour(170, 212, 248)));
    gc.DrawRectangle(left, top, right - left, bottom - top);
    wxGraphicsPath sun = gc.CreatePath();
    sun.AddCircle(19, 21, 4.5);
    fill(gc, sun, wxColour(250, 200, 50));
    fill(gc,
         polygon(gc, {{left, bottom},
                      {left, 40},
                      {21, 28},
                      {30, 37},
                      {38, 30},
                      {right, 41},
                      {right, bottom}}),
         wxColour(64, 150, 72));

    wxGraphicsPath disc = gc.CreatePath();
    disc.AddCircle(46, 46, 15);
    fill(gc, disc, wxColour(40, 170, 60), wxColour(20, 110, 40));
    fill(
        gc,
        polygon(gc, {{42.5, 35}, {49.5, 35}, {49.5, 44}, {55, 44}, {46, 55}, {37, 44}, {42.5, 44}}),
        wxColour(255, 255, 255));
}

wxImage draw_at(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), size * size, 0);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (gc) {
            gc->Scale(size / grid, size / grid);
            draw_icon(*gc);
        }
    }  // the context writes the image when it ends
    return image;
}

}  // namespace

std::vector<Picture> program_icon_pictures() {
    std::vector<Picture> pictures;
    for (const int size : program_icon_sizes) {
        pictures.emplace_back(draw_at(size));
    }
    return pictures;
}

namespace detail {

void apply_program_icon(wxTopLevelWindow* window) {
    // Made once and kept to the end of the process: the toolkit's pictures
    // must not outlive the toolkit in a static's destructor.
    static const wxIconBundle* const icons = [] {
        auto* bundle = new wxIconBundle;
        for (const int size : program_icon_sizes) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(draw_at(size)));
            bundle->AddIcon(icon);
        }
        return bundle;
    }();
    if (window != nullptr) {
        window->SetIcons(*icons);
    }
}

}  // namespace detail

}  // namespace platform::ui

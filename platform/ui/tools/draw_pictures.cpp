// Draws the pictures of the programs and writes them as JPEG files:
//   toolbar_strip.jpg  17 toolbar pictures of 16 x 16 side by side
//   side_globe.jpg     the updater's 100 x 240 side picture
// Every shape is drawn here; nothing is taken from elsewhere. Shapes are
// drawn at four times the size and scaled down, which smooths their edges.
//
// Usage (needs a display, e.g. under xvfb-run):  draw_pictures <folder>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/init.h>
#include <wx/wx.h>

#include "platform/ui/jpeg_image.h"

namespace {

// Shapes are drawn on a grid this many times larger than the output. An icon is 16 x 16, so its
// painter draws on a 64 x 64 grid.
constexpr int scale = 4;
constexpr int icon_size = 16;
constexpr int icon_count = 17;
constexpr int big = icon_size * scale;  // 64: the drawing grid of one icon
// The strip's ground colour; the settings gear also uses it to fill its hole, so the hole matches
// the ground.
const wxColour strip_ground(240, 240, 240);

using Painter = std::function<void(wxGraphicsContext&)>;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Renders a picture at `scale` times its size on a plain ground and scales
// it down with box filtering.
wxImage render(int width, int height, const wxColour& ground, const Painter& paint) {
    // Rendering at 4 x size: a 16 x 16 icon is painted on a 64 x 64 bitmap.
    wxBitmap bitmap(width * scale, height * scale, 24);
    {
        // This inner scope ends the graphics context and the DC before ConvertToImage, so
        // everything drawn has reached the bitmap by then.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(ground));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        paint(*gc);
    }
    wxImage image = bitmap.ConvertToImage();
    // Box averaging turns each 4 x 4 block into one pixel, and this smooths the edges.
    image.Rescale(width, height, wxIMAGE_QUALITY_BOX_AVERAGE);
    return image;
}

void fill_path(wxGraphicsContext& gc, const wxGraphicsPath& path, const wxColour& fill,
               const wxColour& outline = wxNullColour, double width = 3) {
    gc.SetBrush(wxBrush(fill));
    // With the default wxNullColour, IsOk is false, so the shape is filled with no outline.
    if (outline.IsOk()) {
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(outline).Width(width)));
    } else {
        gc.SetPen(*wxTRANSPARENT_PEN);
    }
    gc.DrawPath(path);
}

void stroke_path(wxGraphicsContext& gc, const wxGraphicsPath& path, const wxColour& colour,
                 double width) {
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Round caps and joins keep the ends and corners of thick strokes smooth after scaling down.
    gc.SetPen(
        gc.CreatePen(wxGraphicsPenInfo(colour).Width(width).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
    gc.StrokePath(path);
}

wxGraphicsPath polygon(wxGraphicsContext& gc, const std::vector<wxPoint2DDouble>& points) {
    wxGraphicsPath path = gc.CreatePath();
    // front() needs at least one point; the path is closed back to the first point.
    path.MoveToPoint(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.AddLineToPoint(points[i]);
    }
    path.CloseSubpath();
    return path;
}

wxGraphicsPath circle(wxGraphicsContext& gc, double x, double y, double r) {
    wxGraphicsPath path = gc.CreatePath();
    path.AddCircle(x, y, r);
    return path;
}

wxGraphicsPath rounded(wxGraphicsContext& gc, double x, double y, double w, double h, double r) {
    wxGraphicsPath path = gc.CreatePath();
    path.AddRoundedRectangle(x, y, w, h, r);
    return path;
}

// An arrow head whose tip lies `length` ahead of (x, y) along `angle`.
wxGraphicsPath arrow_head(wxGraphicsContext& gc, double x, double y, double angle, double length,
                          double half_width) {
    // (dx, dy) is the unit direction. The two base corners lie `half_width` to each side of (x,
    // y), perpendicular to it. For example, angle 0 with length 14 and half width 12 gives the tip
    // (x+14, y) and the base (x, y+12) and (x, y-12).
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    return polygon(gc, {{x + dx * length, y + dy * length},
                        {x - dy * half_width, y + dx * half_width},
                        {x + dy * half_width, y - dx * half_width}});
}

void draw_glyph(wxGraphicsContext& gc, const wxString& glyph, double cx, double cy, double points,
                const wxColour& colour) {
    gc.SetFont(wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS).Bold()), colour);
    double w = 0;
    double h = 0;
    // The measured extent centres the glyph on (cx, cy).
    gc.GetTextExtent(glyph, &w, &h);
    gc.DrawText(glyph, cx - w / 2, cy - h / 2);
}

// A white page with a folded corner and a few lines of text.
void draw_page(wxGraphicsContext& gc, double x, double y, double w, double h) {
    // The folded corner takes 30% of the page width.
    const double fold = w * 0.3;
    fill_path(
        gc, polygon(gc, {{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}}),
        wxColour(255, 255, 255), wxColour(110, 120, 135), 3);
    fill_path(gc, polygon(gc, {{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}),
              wxColour(210, 216, 224), wxColour(110, 120, 135), 2.5);
    for (int line = 0; line < 4; ++line) {
        // Text lines start 6 below the fold and are 8 apart. They stop once a line would come
        // within 6 of the bottom. For new_task (y 4, w 38, h 52), the fold is 11.4 and the lines
        // fall at 21.4, 29.4, 37.4 and 45.4, all above the limit of 50.
        const double ly = y + fold + 6 + line * 8;
        if (ly > y + h - 6) {
            break;
        }
        wxGraphicsPath path = gc.CreatePath();
        path.MoveToPoint(x + 6, ly);
        path.AddLineToPoint(x + w - 7, ly);
        stroke_path(gc, path, wxColour(150, 160, 175), 3);
    }
}

// --- the 17 toolbar pictures, numbered from 0 ------------------------------

void icon_save(wxGraphicsContext& gc) {
    fill_path(gc, rounded(gc, 8, 8, 48, 48, 6), wxColour(40, 90, 170), wxColour(20, 50, 110));
    fill_path(gc, rounded(gc, 16, 10, 32, 20, 2), wxColour(250, 250, 250));
    fill_path(gc, rounded(gc, 20, 38, 24, 18, 2), wxColour(190, 198, 210));
    fill_path(gc, rounded(gc, 34, 41, 6, 12, 1), wxColour(40, 90, 170));
}

void icon_start_download(wxGraphicsContext& gc) {
    wxGraphicsPath tray = gc.CreatePath();
    tray.MoveToPoint(8, 42);
    tray.AddLineToPoint(8, 56);
    tray.AddLineToPoint(56, 56);
    tray.AddLineToPoint(56, 42);
    stroke_path(gc, tray, wxColour(90, 100, 115), 6);
    fill_path(gc, polygon(gc, {{25, 4}, {39, 4}, {39, 26}, {52, 26}, {32, 48}, {12, 26}, {25, 26}}),
              wxColour(40, 170, 60), wxColour(20, 110, 40));
}

void icon_pause(wxGraphicsContext& gc) {
    fill_path(gc, rounded(gc, 14, 10, 13, 44, 3), wxColour(50, 110, 200), wxColour(25, 65, 140));
    fill_path(gc, rounded(gc, 37, 10, 13, 44, 3), wxColour(50, 110, 200), wxColour(25, 65, 140));
}

void icon_new_task(wxGraphicsContext& gc) {
    draw_page(gc, 8, 4, 38, 52);
    fill_path(gc, circle(gc, 46, 46, 15), wxColour(40, 170, 60), wxColour(20, 110, 40));
    wxGraphicsPath plus = gc.CreatePath();
    plus.MoveToPoint(46, 37);
    plus.AddLineToPoint(46, 55);
    plus.MoveToPoint(37, 46);
    plus.AddLineToPoint(55, 46);
    stroke_path(gc, plus, wxColour(255, 255, 255), 6);
}

void icon_delete(wxGraphicsContext& gc) {
    wxGraphicsPath cross = gc.CreatePath();
    cross.MoveToPoint(14, 14);
    cross.AddLineToPoint(50, 50);
    cross.MoveToPoint(50, 14);
    cross.AddLineToPoint(14, 50);
    // A wide dark stroke, then a narrower bright one over the same path, which leaves a dark
    // border 2.5 wide on each side.
    stroke_path(gc, cross, wxColour(150, 20, 20), 14);
    stroke_path(gc, cross, wxColour(220, 50, 50), 9);
}

void icon_open_folder(wxGraphicsContext& gc) {
    fill_path(gc, polygon(gc, {{4, 12}, {22, 12}, {27, 18}, {54, 18}, {54, 52}, {4, 52}}),
              wxColour(220, 160, 40), wxColour(150, 100, 20));
    fill_path(gc, rounded(gc, 12, 22, 34, 16, 1), wxColour(255, 255, 255));
    fill_path(gc, polygon(gc, {{12, 28}, {62, 28}, {52, 54}, {3, 54}}), wxColour(250, 208, 90),
              wxColour(170, 120, 25));
}

void icon_settings(wxGraphicsContext& gc) {
    const wxColour metal(120, 130, 145);
    for (int tooth = 0; tooth < 8; ++tooth) {
        const double a = radians(tooth * 45.0);
        const double c = std::cos(a);
        const double s = std::sin(a);
        const double half = 6;
        // Rotates a point given along and across the tooth's direction about the centre (32, 32).
        // Each tooth reaches from radius 14 to 28 and is one unit narrower on each side at its
        // outer end.
        auto at = [&](double along, double across) {
            return wxPoint2DDouble(32 + c * along - s * across, 32 + s * along + c * across);
        };
        fill_path(gc,
                  polygon(gc, {at(14, -half), at(28, -half + 1), at(28, half - 1), at(14, half)}),
                  metal);
    }
    // The body circle of radius 19 covers the teeth's inner ends, so only 9 units of each tooth
    // show.
    fill_path(gc, circle(gc, 32, 32, 19), metal, wxColour(80, 88, 100));
    fill_path(gc, circle(gc, 32, 32, 8), strip_ground, wxColour(80, 88, 100));
}

void icon_refresh(wxGraphicsContext& gc) {
    wxGraphicsPath arc = gc.CreatePath();
    // The arc runs clockwise on screen from -60 degrees to 220 degrees, 280 degrees in all, which
    // leaves a gap for the head.
    arc.AddArc(32, 32, 20, radians(-60), radians(220), true);
    stroke_path(gc, arc, wxColour(40, 110, 200), 8);
    const double end = radians(220);
    fill_path(
        gc,
        arrow_head(gc, 32 + 20 * std::cos(end), 32 + 20 * std::sin(end), end + radians(90), 14, 12),
        wxColour(40, 110, 200));
}

void icon_stop(wxGraphicsContext& gc) {
    std::vector<wxPoint2DDouble> octagon;
    for (int k = 0; k < 8; ++k) {
        // Starting at 22.5 degrees puts flat edges at the top and bottom instead of corners.
        const double a = radians(22.5 + k * 45.0);
        octagon.emplace_back(32 + 27 * std::cos(a), 32 + 27 * std::sin(a));
    }
    fill_path(gc, polygon(gc, octagon), wxColour(215, 40, 40), wxColour(140, 20, 20));
    fill_path(gc, rounded(gc, 21, 21, 22, 22, 2), wxColour(255, 255, 255));
}

void icon_offline_download(wxGraphicsContext& gc) {
    wxGraphicsPath cloud = gc.CreatePath();
    cloud.AddCircle(22, 30, 12);
    cloud.AddCircle(36, 24, 15);
    cloud.AddCircle(48, 33, 10);
    cloud.AddRoundedRectangle(12, 30, 44, 13, 6);
    gc.SetBrush(wxBrush(wxColour(110, 150, 200)));
    gc.SetPen(*wxTRANSPARENT_PEN);
    // The winding rule fills the overlapping circles and the rectangle as one shape, with no holes
    // where they overlap.
    gc.DrawPath(cloud, wxWINDING_RULE);
    wxGraphicsPath inner = gc.CreatePath();
    // The same shapes, each 2.5 smaller, filled lighter; this leaves a darker rim 2.5 wide as the
    // cloud's outline.
    inner.AddCircle(22, 30, 9.5);
    inner.AddCircle(36, 24, 12.5);
    inner.AddCircle(48, 33, 7.5);
    inner.AddRoundedRectangle(14.5, 32.5, 39, 8, 4);
    gc.SetBrush(wxBrush(wxColour(225, 238, 252)));
    gc.DrawPath(inner, wxWINDING_RULE);
    fill_path(gc,
              polygon(gc, {{28, 28}, {36, 28}, {36, 46}, {45, 46}, {32, 60}, {19, 46}, {28, 46}}),
              wxColour(40, 170, 60), wxColour(20, 110, 40), 2.5);
}

void icon_star(wxGraphicsContext& gc) {
    std::vector<wxPoint2DDouble> star;
    for (int k = 0; k < 10; ++k) {
        // Even points lie on the outer radius 28 and odd ones on the inner radius 12, 36 degrees
        // apart, starting straight up at -90 degrees. The centre is at y 34 so the star sits a
        // little low.
        const double r = k % 2 == 0 ? 28 : 12;
        const double a = radians(-90 + k * 36.0);
        star.emplace_back(32 + r * std::cos(a), 34 + r * std::sin(a));
    }
    fill_path(gc, polygon(gc, star), wxColour(250, 195, 40), wxColour(190, 130, 10));
}

void icon_list(wxGraphicsContext& gc) {
    for (int row = 0; row < 3; ++row) {
        // Three rows, at y 16, 32 and 48.
        const double y = 16 + row * 16;
        fill_path(gc, rounded(gc, 6, y - 5, 10, 10, 2), wxColour(50, 110, 200));
        wxGraphicsPath line = gc.CreatePath();
        line.MoveToPoint(24, y);
        line.AddLineToPoint(58, y);
        stroke_path(gc, line, wxColour(90, 100, 115), 6);
    }
}

void draw_globe(wxGraphicsContext& gc, double cx, double cy, double r, double line_width) {
    // The gradient's light centre sits up and to the left of the middle, which shades the ball.
    gc.SetBrush(gc.CreateRadialGradientBrush(cx - r * 0.35, cy - r * 0.4, cx, cy, r * 1.1,
                                             wxColour(125, 185, 245), wxColour(22, 72, 160)));
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawPath(circle(gc, cx, cy, r));
    gc.PushState();
    // Clips to the globe's bounding square during the grid drawing, and restores the state
    // afterwards with PopState.
    gc.Clip(wxRegion(static_cast<int>(cx - r), static_cast<int>(cy - r),
                     static_cast<int>(2 * r + 1), static_cast<int>(2 * r + 1)));
    const wxColour grid(255, 255, 255, 110);
    for (int k = 1; k <= 2; ++k) {
        // Each meridian is an ellipse of width 2 r cos(30k). For r 26 that gives half-widths of
        // about 22.5 and 13.
        const double w = r * std::cos(radians(k * 30.0));
        wxGraphicsPath meridian = gc.CreatePath();
        meridian.AddEllipse(cx - r + (r - w), cy - r, 2 * w, 2 * r);
        stroke_path(gc, meridian, grid, line_width);
    }
    wxGraphicsPath axis = gc.CreatePath();
    axis.MoveToPoint(cx, cy - r);
    axis.AddLineToPoint(cx, cy + r);
    for (int k = -2; k <= 2; ++k) {
        const double y = cy + k * r * 0.4;
        // Half-chord of the circle at height y, so each parallel ends on the rim. At k = ±2 (0.8 r
        // from the centre) it is 0.6 r. max keeps the square root away from negative values.
        const double half = std::sqrt(std::max(0.0, r * r - (y - cy) * (y - cy)));
        axis.MoveToPoint(cx - half, y);
        axis.AddLineToPoint(cx + half, y);
    }
    stroke_path(gc, axis, grid, line_width);
    gc.PopState();
    wxGraphicsPath gloss = gc.CreatePath();
    gloss.AddEllipse(cx - r * 0.6, cy - r * 0.8, r * 0.8, r * 0.45);
    gc.SetBrush(wxBrush(wxColour(255, 255, 255, 60)));
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawPath(gloss);
    // The rim is stroked last, so it covers the ends of the grid lines.
    stroke_path(gc, circle(gc, cx, cy, r), wxColour(15, 50, 120), line_width);
}

void icon_globe(wxGraphicsContext& gc) {
    draw_globe(gc, 32, 32, 26, 3);
}

void icon_round_sign(wxGraphicsContext& gc, const wxString& glyph) {
    gc.SetBrush(gc.CreateRadialGradientBrush(24, 20, 32, 32, 32, wxColour(90, 160, 240),
                                             wxColour(25, 85, 185)));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(15, 55, 130)).Width(3)));
    gc.DrawPath(circle(gc, 32, 32, 27));
    // The glyph centre is one unit below the circle's centre.
    draw_glyph(gc, glyph, 32, 33, 30, wxColour(255, 255, 255));
}

void icon_information(wxGraphicsContext& gc) {
    icon_round_sign(gc, "i");
}
void icon_help(wxGraphicsContext& gc) {
    icon_round_sign(gc, "?");
}

void icon_start_analysis(wxGraphicsContext& gc) {
    draw_page(gc, 6, 4, 36, 50);
    wxGraphicsPath handle = gc.CreatePath();
    handle.MoveToPoint(46, 46);
    handle.AddLineToPoint(59, 59);
    // The handle is drawn before the lens, so the lens covers the handle's inner end.
    stroke_path(gc, handle, wxColour(120, 80, 40), 9);
    gc.SetBrush(wxBrush(wxColour(200, 230, 255, 170)));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(60, 70, 85)).Width(5)));
    gc.DrawPath(circle(gc, 38, 38, 13));
}

void icon_exit(wxGraphicsContext& gc) {
    wxGraphicsPath ring = gc.CreatePath();
    // A 300 degree arc, leaving a 60 degree gap at the top that the bar passes through.
    ring.AddArc(32, 34, 21, radians(-60), radians(240), true);
    stroke_path(gc, ring, wxColour(200, 40, 40), 8);
    wxGraphicsPath bar = gc.CreatePath();
    bar.MoveToPoint(32, 6);
    bar.AddLineToPoint(32, 32);
    stroke_path(gc, bar, wxColour(200, 40, 40), 8);
}

wxImage draw_toolbar_strip() {
    // The order here sets the picture numbers 0 to 16 within the strip.
    const std::vector<Painter> icons = {
        icon_save,   icon_start_download,   icon_pause,    icon_new_task,
        icon_delete, icon_open_folder,      icon_settings, icon_refresh,
        icon_stop,   icon_offline_download, icon_star,     icon_list,
        icon_globe,  icon_information,      icon_help,     icon_start_analysis,
        icon_exit,
    };
    // A 272 x 16 strip with no alpha channel. Picture i is pasted at x = 16 i.
    wxImage strip(icon_size * icon_count, icon_size, false);
    for (int i = 0; i < icon_count; ++i) {
        strip.Paste(render(icon_size, icon_size, strip_ground, icons[static_cast<std::size_t>(i)]),
                    i * icon_size, 0);
    }
    return strip;
}

// --- the side picture: a blue globe with two orange circular arrows --------

wxImage draw_side_picture() {
    constexpr int width = 100;
    constexpr int height = 240;
    return render(width, height, wxColour(255, 255, 255), [](wxGraphicsContext& gc) {
        // Coordinates below are on the 4 x grid of 400 x 960, so the globe's centre at y 440 is y
        // 110 in the output.
        const double w = width * scale;
        const double h = height * scale;
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, h, wxColour(238, 245, 253),
                                                 wxColour(190, 216, 244)));
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.DrawRectangle(0, 0, w, h);
        const double cx = w / 2;
        const double cy = 440;
        wxGraphicsPath shadow = gc.CreatePath();
        // The shadow starts 190 below the centre, beyond the globe's radius of 138, so it lies
        // under the ball.
        shadow.AddEllipse(cx - 120, cy + 190, 240, 34);
        gc.SetBrush(wxBrush(wxColour(60, 90, 140, 60)));
        gc.DrawPath(shadow);
        draw_globe(gc, cx, cy, 138, 5);
        // Two arcs around the globe, each with its head in the gap before
        // the other one: the sign of an update going round.
        const double ring = 172;
        // Two arcs, each 165 degrees long and ending 8 degrees early, so each leaves a 15 degree
        // gap before the next one starts. Each head is placed 10 degrees before its arc's end and
        // points clockwise along the tangent.
        for (double start : {165.0, 345.0}) {
            const double end = start + 165.0;
            wxGraphicsPath arc = gc.CreatePath();
            arc.AddArc(cx, cy, ring, radians(start), radians(end - 8), true);
            // A wide dark stroke under a narrower orange one gives each arc a border 5 wide.
            stroke_path(gc, arc, wxColour(190, 95, 10), 30);
            stroke_path(gc, arc, wxColour(250, 150, 40), 20);
            const double a = radians(end - 10);
            const double hx = cx + ring * std::cos(a);
            const double hy = cy + ring * std::sin(a);
            fill_path(gc, arrow_head(gc, hx, hy, a + radians(90), 44, 34), wxColour(250, 150, 40),
                      wxColour(190, 95, 10), 5);
        }
    });
}

bool write_jpeg(const wxImage& image, const std::string& path) {
    // Encodes at quality 95. An empty result counts as a failure below, even if the file opened.
    const std::vector<std::uint8_t> bytes = platform::ui::encode_jpeg(image, 95);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && out.good();
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 on bad arguments and 1 when the toolkit fails to start or a file fails to
    // write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // A GUI application object, so that the toolkit (GTK) starts for drawing.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the window toolkit cannot start (no display?)\n");
        return 1;
    }
    const std::string folder = argv[1];
    bool ok = write_jpeg(draw_toolbar_strip(), folder + "/toolbar_strip.jpg");
    // The write comes before && ok, so the side picture is still attempted when the strip failed.
    ok = write_jpeg(draw_side_picture(), folder + "/side_globe.jpg") && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the pictures into %s\n", folder.c_str());
        wxEntryCleanup();
        return 1;
    }
    wxEntryCleanup();
    return 0;
}

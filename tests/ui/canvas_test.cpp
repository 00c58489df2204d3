// Canvas control: retained picture, gradients, text writes, rounded region,
// run-time copies. Pixels are read back from the stored picture or from the
// snapshot of what the control shows.

#include "platform/ui/canvas.h"

#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::ui::canvas_rgb;
using platform::ui::CanvasBorder;
using platform::ui::CanvasColour;
using platform::ui::CanvasControl;
using platform::ui::CanvasFont;
using platform::ui::GradientMode;

// The layer's test start: the toolkit without a message loop, once for the
// whole test program (a second call does nothing).
void ensure_toolkit() {
    // ASSERT_TRUE inside a void helper returns from this helper only; the failure is still
    // recorded, here against the suite's set-up, with the streamed hint as its message.
    ASSERT_TRUE(platform::ui::start_application_for_testing())
        << "the toolkit cannot start (no display?)";
}

// A plain channel triple with a defaulted ==, so probes can be written as brace literals and
// compared with EXPECT_EQ; the operator<< below makes a failed comparison print all three
// channels.
struct Rgb {
    int r;
    int g;
    int b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Reads one pixel from an image converted from a picture or snapshot; callers keep x and y inside
// the image, since nothing here clips them.
Rgb pixel(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Each test gets a fresh 400 x 300 frame whose ground is (10, 20, 30); that ground is what a
// rounded region lets through at a canvas's corners. Canvases are created with new as children of
// the frame and go away when TearDown deletes it.
class CanvasTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensure_toolkit(); }

    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "canvas", wxDefaultPosition, wxSize(400, 300));
        frame_->SetBackgroundColour(wxColour(10, 20, 30));
    }
    void TearDown() override { delete frame_; }

    // Every canvas sits at (5, 5) over the frame; switching the border to none makes the drawing
    // area and the picture equal to the requested size, so probe coordinates need no border
    // offset.
    CanvasControl* make_canvas(int width, int height) {
        auto* canvas = new CanvasControl(frame_, wxPoint(5, 5), wxSize(width, height));
        canvas->set_border(CanvasBorder::none);
        return canvas;
    }

    wxFrame* frame_ = nullptr;
};

// A new canvas starts with the sunken border, which takes 2 pixels from each side: 297 x 20
// outside leaves 293 x 16 to draw in, and the picture follows the drawing area. Dropping the
// border resizes the picture back to 297 x 20.
TEST_F(CanvasTest, SizesFollowTheBorder) {
    auto* canvas = new CanvasControl(frame_, wxPoint(0, 0), wxSize(297, 20));
    EXPECT_EQ(canvas->border(), CanvasBorder::sunken);
    EXPECT_EQ(canvas->outer_width(), 297);
    EXPECT_EQ(canvas->outer_height(), 20);
    EXPECT_EQ(canvas->drawing_width(), 293);
    EXPECT_EQ(canvas->drawing_height(), 16);
    EXPECT_EQ(canvas->picture().GetWidth(), 293);

    canvas->set_border(CanvasBorder::none);
    EXPECT_EQ(canvas->drawing_width(), 297);
    EXPECT_EQ(canvas->drawing_height(), 20);
    EXPECT_EQ(canvas->picture().GetWidth(), 297);
    EXPECT_EQ(canvas->picture().GetHeight(), 20);
}

// The gradient is drawn first so that the checks show set_back_colour repaints the whole picture
// and does not only change the colour used for later clears; probes at both corners and the centre
// all read the new colour.
TEST_F(CanvasTest, BackColourClearsThePictureAndShowsInTheSnapshot) {
    CanvasControl* canvas = make_canvas(30, 12);
    canvas->fill_gradient(GradientMode::horizontal, canvas_rgb(255, 0, 0), canvas_rgb(0, 0, 255), 0,
                          0, 30, 12);
    canvas->set_back_colour(canvas_rgb(12, 200, 34));
    const wxImage picture = canvas->picture().ConvertToImage();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {15, 6}, {29, 11}}) {
        EXPECT_EQ(pixel(picture, x, y), (Rgb{12, 200, 34})) << "at " << x << "," << y;
    }
    const wxImage shown = canvas->snapshot();
    EXPECT_EQ(shown.GetWidth(), 30);
    EXPECT_EQ(pixel(shown, 0, 0), (Rgb{12, 200, 34}));
}

// The rectangle's right and bottom are exclusive: in the vertical case, right 30 leaves x = 30 at
// the ground and x = 29 filled, and bottom 12 leaves y = 12 at the ground.
struct GradientCase {
    std::string name;
    GradientMode mode;
    CanvasColour start;
    CanvasColour end;
    int left, top, right, bottom;
    // probes: x, y, expected colour
    std::vector<std::tuple<int, int, Rgb>> probes;
};

// Worked values from the formula below: horizontal over 100 columns, column 50 gives red (65280 -
// 32640) >> 8 = 127 and blue 32640 >> 8 = 127; column 99 gives red (65280 - 64627) >> 8 = 2 and
// blue 64627 >> 8 = 252. Vertical rows run from top 2, so y = 11 is row 9 of 10: red 6528 >> 8 =
// 25, blue 58752 >> 8 = 229. In the clipped case x = 0 is column 100 of 200, giving 25600 >> 8 =
// 100.
TEST_F(CanvasTest, GradientFillsFollowTheirVertices) {
    const CanvasColour red = canvas_rgb(255, 0, 0);
    const CanvasColour blue = canvas_rgb(0, 0, 255);
    // White is set as back colour before every fill, so a probe outside the filled rectangle, or
    // in an empty one, must read exactly this.
    const Rgb ground{255, 255, 255};
    // Column i of n: channel = (S*256 + (E-S)*256*i/n) >> 8.
    const std::vector<GradientCase> cases = {
        {"horizontal",
         GradientMode::horizontal,
         red,
         blue,
         0,
         0,
         100,
         20,
         {{0, 0, {255, 0, 0}},
          {0, 19, {255, 0, 0}},
          {50, 10, {127, 0, 127}},
          {99, 5, {2, 0, 252}}}},
        {"vertical",
         GradientMode::vertical,
         red,
         blue,
         10,
         2,
         30,
         12,
         {{10, 2, {255, 0, 0}},
          {29, 2, {255, 0, 0}},
          {20, 7, {127, 0, 127}},
          {10, 11, {25, 0, 229}},
          {9, 5, ground},
          {30, 5, ground},
          {15, 12, ground}}},
        {"corners given right to left swap the ends",
         GradientMode::horizontal,
         red,
         blue,
         100,
         0,
         0,
         20,
         {{0, 0, {0, 0, 255}}, {99, 0, {252, 0, 2}}}},
        {"the part outside the drawing area is dropped",
         GradientMode::horizontal,
         canvas_rgb(0, 0, 0),
         canvas_rgb(200, 200, 200),
         -100,
         -5,
         100,
         30,
         {{0, 0, {100, 100, 100}}, {99, 19, {199, 199, 199}}}},
        {"an empty rectangle draws nothing",
         GradientMode::vertical,
         red,
         blue,
         40,
         0,
         40,
         20,
         {{40, 0, ground}, {39, 10, ground}}},
    };
    // Each case draws on its own new canvas so earlier fills cannot leak into later probes; the
    // canvases stay in the frame until TearDown, and only their pictures are read.
    for (const GradientCase& c : cases) {
        CanvasControl* canvas = make_canvas(100, 20);
        canvas->set_back_colour(canvas_rgb(255, 255, 255));
        canvas->fill_gradient(c.mode, c.start, c.end, c.left, c.top, c.right, c.bottom);
        const wxImage picture = canvas->picture().ConvertToImage();
        for (const auto& [x, y, expected] : c.probes) {
            EXPECT_EQ(pixel(picture, x, y), expected) << c.name << " at " << x << "," << y;
        }
    }
}

TEST_F(CanvasTest, TextWritesOnlyTheGlyphsInTheTextColour) {
    CanvasControl* canvas = make_canvas(200, 60);
    // A gradient ground makes every pixel's before and after comparable, so both pixels changed by
    // the write and pixels it left alone can be counted.
    canvas->fill_gradient(GradientMode::horizontal, canvas_rgb(0, 0, 0), canvas_rgb(0, 0, 250), 0,
                          0, 200, 60);
    CanvasFont font;
    font.size = 22;
    font.bold = true;
    canvas->set_canvas_font(font);
    canvas->set_text_colour(canvas_rgb(255, 0, 0));
    // Captured before the write; the extent is measured with the same font and text that are
    // written next.
    const wxImage before = canvas->picture().ConvertToImage();

    const std::string text = "Hi\xD6\xD0";  // "Hi" and a Chinese character, GBK
    const auto extent = canvas->measure_text(text);
    canvas->set_write_position(10, 8);
    canvas->write_text(text);
    // Writing does not move the write position; it stays where set_write_position put it.
    EXPECT_EQ(canvas->write_x(), 10);
    EXPECT_EQ(canvas->write_y(), 8);

    const wxImage after = canvas->picture().ConvertToImage();
    int in_text_colour = 0;
    int unchanged_in_box = 0;
    int changed_outside = 0;
    // One pass over the whole picture counts three things: changed pixels outside the measured box
    // (must be none), unchanged pixels inside it (most of the box, since the write is
    // transparent), and pixels exactly in the text colour.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool in_box = x >= 10 && x < 10 + extent.width && y >= 8 && y < 8 + extent.height;
            const bool changed = pixel(before, x, y) != pixel(after, x, y);
            if (!in_box && changed) {
                ++changed_outside;
            }
            if (in_box && !changed) {
                ++unchanged_in_box;
            }
            if (pixel(after, x, y) == (Rgb{255, 0, 0})) {
                ++in_text_colour;
            }
        }
    }
    EXPECT_GT(in_text_colour, 20) << "solid glyph pixels carry the text colour";
    EXPECT_EQ(changed_outside, 0) << "nothing is drawn outside the text's extent";
    // A transparent write keeps the ground between the glyphs: most of the
    // box still shows the gradient.
    EXPECT_GT(unchanged_in_box, extent.width * extent.height / 2);
}

// Only relations are checked, not pixel sizes: a longer text is wider, a larger font is taller,
// and canvas_font returns a font equal to the one set.
TEST_F(CanvasTest, TextExtentFollowsTextAndFont) {
    CanvasControl* canvas = make_canvas(100, 20);
    const auto one = canvas->measure_text("\xD6\xD0");
    const auto two = canvas->measure_text("\xD6\xD0\xCE\xC4");
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    EXPECT_GT(two.width, one.width);
    CanvasFont large;
    large.size = 24;
    canvas->set_canvas_font(large);
    const auto big = canvas->measure_text("\xD6\xD0");
    EXPECT_GT(big.height, one.height);
    EXPECT_EQ(canvas->canvas_font(), large);
}

// The canvas at (5, 5) covers part of the frame, so pixels clipped by the region show the frame's
// ground in the snapshot.
TEST_F(CanvasTest, RoundRegionShowsWhatLiesBeneathAtTheCorners) {
    CanvasControl* canvas = make_canvas(40, 20);
    canvas->set_back_colour(canvas_rgb(0, 200, 0));
    const Rgb green{0, 200, 0};
    const Rgb beneath{10, 20, 30};  // the frame's ground

    // A 40 x 20 region with 10 x 10 corner ellipses cuts each corner pixel away, while edge
    // midpoints and (5, 5) lie inside the rounding.
    canvas->set_round_region(40, 20, 10, 10);
    wxImage shown = canvas->snapshot();
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {39, 0}, {0, 19}, {39, 19}}) {
        EXPECT_EQ(pixel(shown, x, y), beneath) << "corner " << x << "," << y;
    }
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{20, 0}, {0, 10}, {5, 5}, {34, 15}}) {
        EXPECT_EQ(pixel(shown, x, y), green) << "inside " << x << "," << y;
    }
    // The picture itself keeps every pixel; only what is shown is clipped.
    EXPECT_EQ(pixel(canvas->picture().ConvertToImage(), 0, 0), green);

    canvas->set_round_region(40, 20, 0, 0);
    EXPECT_EQ(pixel(canvas->snapshot(), 0, 0), green) << "ellipse 0 gives square corners";

    // A region smaller than the canvas clips everything outside 30 x 10 as well, so x = 30 or y =
    // 10 shows the ground beneath.
    canvas->set_round_region(30, 10, 0, 0);
    shown = canvas->snapshot();
    EXPECT_EQ(pixel(shown, 29, 9), green);
    EXPECT_EQ(pixel(shown, 30, 9), beneath) << "outside the region's rectangle";
    EXPECT_EQ(pixel(shown, 29, 10), beneath);

    // Removing the region makes the far corner (39, 19) visible again.
    canvas->clear_region();
    EXPECT_EQ(pixel(canvas->snapshot(), 39, 19), green);
}

// create_copy makes a hidden, borderless child of the given parent that takes the host's font,
// text colour and back colour but not its region.
TEST_F(CanvasTest, CopyInsideAHostCanvasShowsTheHostBeneathItsCorners) {
    // The way a framed bar is built: a host canvas, and a copy of it inside
    // with a one-pixel margin that shows the host's back colour.
    CanvasControl* host = make_canvas(297, 20);
    CanvasFont font;
    font.size = 11;
    font.italic = true;
    host->set_canvas_font(font);
    host->set_text_colour(canvas_rgb(1, 2, 3));
    host->set_back_colour(canvas_rgb(23, 139, 211));

    CanvasControl* inner = host->create_copy(host);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetParent(), host);
    EXPECT_FALSE(inner->IsShown());
    EXPECT_EQ(inner->border(), CanvasBorder::none);
    EXPECT_EQ(inner->canvas_font(), font);
    EXPECT_EQ(inner->text_colour(), canvas_rgb(1, 2, 3));
    EXPECT_EQ(inner->back_colour(), canvas_rgb(23, 139, 211));
    EXPECT_FALSE(inner->has_region());

    // The copy is placed at (1, 1) and made 297 - 2 = 295 by 20 - 2 = 18; with no border its
    // drawing area and picture take exactly that size.
    inner->SetSize(1, 1, host->outer_width() - 2, host->outer_height() - 2);
    inner->Show();
    EXPECT_TRUE(inner->IsShown());
    EXPECT_EQ(inner->drawing_width(), 295);
    EXPECT_EQ(inner->drawing_height(), 18);
    EXPECT_EQ(inner->picture().GetWidth(), 295);

    // Equal start and end colours give a solid red fill over the copy's whole drawing area.
    inner->fill_gradient(GradientMode::vertical, canvas_rgb(200, 0, 0), canvas_rgb(200, 0, 0), 0, 0,
                         295, 18);
    EXPECT_EQ(pixel(host->picture().ConvertToImage(), 5, 5), (Rgb{23, 139, 211}))
        << "drawing on the copy leaves the host's picture alone";

    // The copy's clipped corners show what lies beneath it, here the host's picture in its back
    // colour, while (10, 9) stays red.
    inner->set_round_region(295, 18, 5, 5);
    const wxImage shown = inner->snapshot();
    EXPECT_EQ(pixel(shown, 0, 0), (Rgb{23, 139, 211})) << "the host's picture shows beneath";
    EXPECT_EQ(pixel(shown, 10, 9), (Rgb{200, 0, 0}));
}

// Enlarging the canvas from 20 x 10 to 40 x 30 keeps the old pixels in place, so (19, 9) still
// holds the fill, and paints only the new area in the back colour.
TEST_F(CanvasTest, ResizingKeepsWhatWasDrawn) {
    CanvasControl* canvas = make_canvas(20, 10);
    canvas->set_back_colour(canvas_rgb(255, 255, 255));
    canvas->fill_gradient(GradientMode::horizontal, canvas_rgb(9, 9, 9), canvas_rgb(9, 9, 9), 0, 0,
                          20, 10);
    canvas->SetSize(40, 30);
    const wxImage picture = canvas->picture().ConvertToImage();
    ASSERT_EQ(picture.GetWidth(), 40);
    ASSERT_EQ(picture.GetHeight(), 30);
    EXPECT_EQ(pixel(picture, 19, 9), (Rgb{9, 9, 9}));
    EXPECT_EQ(pixel(picture, 30, 20), (Rgb{255, 255, 255})) << "new area gets the back colour";
}

}  // namespace

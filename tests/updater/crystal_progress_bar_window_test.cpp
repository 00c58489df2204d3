// The progress bar on the toolkit's canvas, read back from what the window
// shows: gradient halves, frame, rounded corners, the text at its place. A
// demonstration window of every style writes its picture to
// <build>/screenshots/crystal_progress_bar_styles.png.

#include "updater/crystal_progress_bar_window.h"

#include <gtest/gtest.h>

#include <wx/window.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/window.h"
#include "tests/ui/screenshot.h"

namespace platform::ui {
// Each channel is widened to int so gtest failure messages print it as a number rather than as a
// raw character.
inline std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}
}  // namespace platform::ui

namespace {

using namespace platform::literals;
using platform::ui::CanvasColour;
using platform::ui::Colour;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::Picture;
using platform::ui::Window;
using platform::ui::WindowLayout;
using updater::CrystalProgressBar;

// The wizard's canvas: 297 x 20 at (112, 219) of the client area.
constexpr int kHostX = 112;
constexpr int kHostY = 219;
constexpr int kHostWidth = 297;
constexpr int kHostHeight = 20;
// The inner canvas lies at (1, 1) of the host.
constexpr int kInnerX = kHostX + 1;
// Probe offsets in the tests are added to kInnerX and kInnerY, so a probe at (0, 0) is the inner
// canvas's own top-left pixel, at client (113, 220).
constexpr int kInnerY = kHostY + 1;

// Splits a CanvasColour into its channels so palette entries can be compared directly with
// captured pixels.
Colour colour(CanvasColour c) {
    return {platform::ui::red_of(c), platform::ui::green_of(c), platform::ui::blue_of(c)};
}

// The canvas's gradient: row `offset` of `extent` rows from `start` to `end`,
// each channel in 16-bit steps cut toward zero.
Colour gradient_at(CanvasColour start, CanvasColour end, int offset, int extent) {
    // The multiply happens before the divide, and the result is shifted down afterwards. For
    // example, start 0, end 255, offset 4, extent 9 gives 65280 * 4 / 9 = 29013, and 29013 >> 8 =
    // 113. An offset equal to the extent gives the end channel exactly.
    auto channel = [&](std::uint8_t s, std::uint8_t e) {
        const long s16 = s * 256L;
        const long e16 = e * 256L;
        return static_cast<std::uint8_t>((s16 + (e16 - s16) * offset / extent) >> 8);
    };
    const Colour a = colour(start);
    const Colour b = colour(end);
    return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

// Marks text pixels: all three channels must be below 90. The text tests expect no gradient pixel
// of the bar's style to pass this check.
bool dark(Colour c) {
    return c.red < 90 && c.green < 90 && c.blue < 90;
}

// Counts over the half-open rectangle [x0, x0 + width) by [y0, y0 + height), in window capture
// coordinates.
int count_dark(const Picture& p, int x0, int y0, int width, int height) {
    int n = 0;
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            n += dark(p.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Describes one canvas control at client position (x, y). The fields left unset keep
// ControlLayout's defaults.
ControlLayout canvas_layout(std::string name, int x, int y, int width, int height) {
    ControlLayout c;
    c.kind = ControlKind::canvas;
    c.name = std::move(name);
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}

// The host's name is shared by SetUp, attachment and every lookup, so they all refer to the same
// control.
const std::string& canvas_name() {
    return "画板_水晶进度条_1"_gbk;
}

// Opens a 520 x 320 window with the wizard-sized host canvas and two tiny canvases. It attaches
// bar_ to the host and then applies maximum 100 and style 9, as the wizard does.
class CrystalBarWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        WindowLayout layout;
        layout.caption = "水晶进度条"_gbk;
        layout.width = 520;
        layout.height = 320;
        layout.controls.push_back(
            canvas_layout(canvas_name(), kHostX, kHostY, kHostWidth, kHostHeight));
        // The tiny hosts are declared here only so TinyCanvasesAndClosedWindowsAreHarmless can
        // attach fresh bars to them.
        layout.controls.push_back(canvas_layout("小画板"_gbk, 10, 10, 1, 1));
        layout.controls.push_back(canvas_layout("窄画板"_gbk, 10, 20, 2, 20));
        window_ = Window::open(layout);
        ASSERT_TRUE(window_);
        // Attachment must follow Window::open because it finds the host by name in the open
        // window; ASSERT stops SetUp if either step fails.
        ASSERT_TRUE(updater::crystal_bar_attach_to_canvas(bar_, *window_, canvas_name()));
        // What the updater's wizard does next.
        bar_.crystal_bar_set_maximum(100);
        bar_.crystal_bar_set_style(9);
    }
    void TearDown() override {
        // The window is destroyed and its queued events are run before the next test opens a new
        // one. bar_ is a member, so it outlives the window here.
        window_.reset();
        platform::ui::run_pending_events();
    }

    // What the window shows, once the toolkit has drawn the bar's frame.
    Picture shown() {
        Picture screen;
        const Colour frame = colour(bar_.palette()[16]);
        // Captures repeatedly until the host's left edge at mid-height shows palette entry 16. On
        // timeout it records a non-fatal failure and still returns the last capture.
        EXPECT_TRUE(platform::ui::run_events_until([&] {
            screen = window_->capture();
            return !screen.empty() && screen.pixel(kHostX, kHostY + 10) == frame;
        })) << "the window never showed the bar's frame";
        return screen;
    }

    std::unique_ptr<Window> window_;
    CrystalProgressBar bar_;
};

TEST_F(CrystalBarWindow, InnerCanvasIsAChildOfTheHostInsideItsFrame) {
    platform::ui::CanvasControl* host = window_->canvas(canvas_name());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->retained_drawing());
    EXPECT_EQ(host->border(), platform::ui::CanvasBorder::none);
    // Before a second attach the host holds exactly one child. Its position (1, 1) and its size of
    // the host minus 2 each way leave a one-pixel frame.
    ASSERT_EQ(host->GetChildren().size(), 1u);
    auto* inner = dynamic_cast<platform::ui::CanvasControl*>(host->GetChildren().front());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetPosition(), wxPoint(1, 1));
    EXPECT_EQ(inner->drawing_width(), kHostWidth - 2);
    EXPECT_EQ(inner->drawing_height(), kHostHeight - 2);
    EXPECT_TRUE(inner->IsShown());
    // Calling crystal_bar_set_font with an empty font and false yields a value that must match the
    // font the inner canvas actually uses.
    EXPECT_EQ(inner->canvas_font(), bar_.crystal_bar_set_font({}, false));

    // The wizard hides the host: the bar goes with it.
    window_->control(canvas_name()).hide();
    // IsShownOnScreen also accounts for hidden parents, unlike IsShown, so it shows that hiding
    // the host hides the bar.
    EXPECT_FALSE(inner->IsShownOnScreen());
    window_->control(canvas_name()).show();
    EXPECT_TRUE(inner->IsShownOnScreen());

    // Attaching again lays a further inner canvas over the first.
    ASSERT_TRUE(updater::crystal_bar_attach_to_canvas(bar_, *window_, canvas_name()));
    EXPECT_EQ(host->GetChildren().size(), 2u);
    // A name with no matching canvas makes attachment report false.
    EXPECT_FALSE(updater::crystal_bar_attach_to_canvas(bar_, *window_, "没有这个"_gbk));
}

TEST_F(CrystalBarWindow, GradientHalvesAndFrameOfSeveralStyles) {
    struct Case {
        const char* name;
        std::function<void(CrystalProgressBar&)> set;
    };
    const std::vector<Case> cases = {
        {"style 9", [](CrystalProgressBar& b) { b.crystal_bar_set_style(9); }},
        {"style 8", [](CrystalProgressBar& b) { b.crystal_bar_set_style(8); }},
        {"style 1", [](CrystalProgressBar& b) { b.crystal_bar_set_style(1); }},
        {"style 10", [](CrystalProgressBar& b) { b.crystal_bar_set_style(10); }},
        {"style 9 in grey",
         [](CrystalProgressBar& b) {
             b.crystal_bar_set_style(9);
             b.crystal_bar_set_colour_enabled(0);
         }},
    };
    // Text kind 0 keeps text away from the probed pixels, so only gradient and frame colours are
    // compared.
    bar_.crystal_bar_set_text_kind(0);
    for (const Case& c : cases) {
        c.set(bar_);
        bar_.crystal_bar_set_position(50);
        // The palette is read after each case's setter runs, so the expectations follow that
        // case's colours, including the grey one.
        const auto& p = bar_.palette();
        const Picture screen = shown();
        // 295 x 18 inside: the bar ends at x 147, the halves meet at y 9.
        struct Probe {
            int x, y;
            Colour want;
            const char* what;
        };
        // Row 4 is offset 4 of the upper half's 9 rows, and row 13 is offset 13 - 9 = 4 of the
        // lower half. Column 146 at row 0 is offset 0, so it equals entry 8 exactly. Probing
        // columns 146 and 147 pins the bar's end between them for position 50 of 295 columns.
        const Probe probes[] = {
            {40, 4, gradient_at(p[8], p[10], 4, 9), "bar, upper half"},
            {40, 13, gradient_at(p[12], p[14], 4, 9), "bar, lower half"},
            {250, 4, gradient_at(p[0], p[2], 4, 9), "background, upper half"},
            {250, 13, gradient_at(p[4], p[6], 4, 9), "background, lower half"},
            {146, 0, colour(p[8]), "last column of the bar"},
            {147, 17, gradient_at(p[4], p[6], 8, 9), "first column of the background"},
        };
        for (const Probe& probe : probes) {
            EXPECT_EQ(screen.pixel(kInnerX + probe.x, kInnerY + probe.y), probe.want)
                << c.name << ": " << probe.what;
        }
        // The frame is checked at the middle of each host edge, away from the rounded corners.
        const Colour frame = colour(p[16]);
        EXPECT_EQ(screen.pixel(kHostX, kHostY + 10), frame) << c.name << ": left frame";
        EXPECT_EQ(screen.pixel(kHostX + 150, kHostY), frame) << c.name << ": top frame";
        EXPECT_EQ(screen.pixel(kHostX + kHostWidth - 1, kHostY + 10), frame) << c.name;
        EXPECT_EQ(screen.pixel(kHostX + 150, kHostY + kHostHeight - 1), frame) << c.name;
    }
}

TEST_F(CrystalBarWindow, CornersOutsideTheRoundedRegionShowWhatLiesBeneath) {
    // Position 100 fills the inner canvas, so every pixel inside its rounded corner shows the bar.
    bar_.crystal_bar_set_position(100);
    Picture screen = shown();
    // The ground is sampled three pixels left of the host, outside every control. The ASSERT
    // ensures ground and frame can be told apart.
    const Colour ground = screen.pixel(kHostX - 3, kHostY);
    const Colour frame = colour(bar_.palette()[16]);
    const Colour bar_start = colour(bar_.palette()[8]);
    ASSERT_NE(ground, frame);
    // The host's corner shows the window's ground; the inner canvas's corner
    // shows the host (the frame colour); a pixel further in shows the bar.
    EXPECT_EQ(screen.pixel(kHostX, kHostY), ground);
    EXPECT_EQ(screen.pixel(kHostX + kHostWidth - 1, kHostY + kHostHeight - 1), ground);
    // The inner canvas's clipped corner shows the host beneath it, and three pixels along row 0
    // sits at offset 0 of the bar's upper gradient.
    EXPECT_EQ(screen.pixel(kInnerX, kInnerY), frame);
    EXPECT_EQ(screen.pixel(kInnerX + 3, kInnerY), bar_start);

    // With radius 0 neither corner is cut, so the host corner shows the frame and the inner corner
    // shows the bar.
    bar_.crystal_bar_set_corner_radius(0);
    screen = shown();
    EXPECT_EQ(screen.pixel(kHostX, kHostY), frame) << "square corners";
    EXPECT_EQ(screen.pixel(kInnerX, kInnerY), bar_start);
}

TEST_F(CrystalBarWindow, TextAppearsAtItsPlace) {
    bar_.crystal_bar_set_text_effect(1);
    bar_.crystal_bar_set_text_kind(3);
    // 295 / 3 = 98, so the three thirds span inner columns 0 to 293 and the last column is never
    // counted.
    const int third = (kHostWidth - 2) / 3;
    struct Case {
        int alignment;
        int column;  // 0 left, 1 centre, 2 right third
    };
    for (const Case& c : {Case{1, 0}, Case{5, 1}, Case{9, 2}}) {
        bar_.crystal_bar_set_text_alignment(c.alignment);
        const Picture screen = shown();
        for (int column = 0; column < 3; ++column) {
            // Eighteen rows cover the whole inner height. More than 20 dark pixels must fall in
            // the aligned third and none in the other two.
            const int n = count_dark(screen, kInnerX + column * third, kInnerY, third, 18);
            if (column == c.column) {
                EXPECT_GT(n, 20) << "alignment " << c.alignment << ": text in third " << column;
            } else {
                EXPECT_EQ(n, 0) << "alignment " << c.alignment << ": nothing in third " << column;
            }
        }
    }
    // Text kind 0 writes nothing over the gradient.
    bar_.crystal_bar_set_text_kind(0);
    const Picture screen = shown();
    // The whole inner canvas is checked, since no text of any alignment may remain.
    EXPECT_EQ(count_dark(screen, kInnerX, kInnerY, kHostWidth - 2, 18), 0);
}

TEST_F(CrystalBarWindow, TinyCanvasesAndClosedWindowsAreHarmless) {
    // Hosts of 1 x 1 and 2 x 20 give inner canvases of no width.
    for (const std::string& name : {"小画板"_gbk, "窄画板"_gbk}) {
        // A local bar is used for each tiny host, leaving bar_ attached to the real host.
        CrystalProgressBar bar;
        ASSERT_TRUE(updater::crystal_bar_attach_to_canvas(bar, *window_, name));
        bar.crystal_bar_set_text_kind(2);
        bar.crystal_bar_set_position(30);
        // The 1 x 1 host would give width 1 - 2 = -1 and the 2 x 20 host gives 0. Both must read 0
        // after drawing text and a position.
        EXPECT_EQ(bar.inner_canvas()->drawing_width(), 0);
    }
    // Once the window is gone the bar draws on nothing.
    window_->close();
    // Pending events are run so the close completes before the bar is drawn again.
    platform::ui::run_pending_events();
    // crystal_bar_set_position still returns the position it was given after the window is closed.
    EXPECT_EQ(bar_.crystal_bar_set_position(70), 70);
    bar_.crystal_bar_set_style(3);
    EXPECT_EQ(bar_.inner_canvas()->drawing_width(), 0);
}

// --- the demonstration window ---------------------------------------------------

struct DemoBar {
    // The label appears only in failure messages. x, y, width and height are the host's client
    // rectangle, and set configures the bar.
    const char* label;
    int x, y, width, height;
    std::function<void(CrystalProgressBar&)> set;
};

TEST(CrystalBarDemo, EveryStyleAndTextKind) {
    std::vector<DemoBar> bars;
    // Styles 1 to 10 go down the left column 28 pixels apart, each at position style * 10 so the
    // fill lengths differ.
    for (int style = 1; style <= 10; ++style) {
        bars.push_back({"", 12, 12 + (style - 1) * 28, 297, 20, [style](CrystalProgressBar& b) {
                            b.crystal_bar_set_style(style);
                            b.crystal_bar_set_position(style * 10);
                        }});
    }
    const int right = 330;
    bars.push_back({"percentage", right, 12, 297, 20, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(3);
                        // This runs after the maximum of 100 set in the attach loop, so it
                        // replaces that maximum with 3.
                        b.crystal_bar_set_maximum(3);
                        b.crystal_bar_set_position(1);
                        b.crystal_bar_set_text_kind(2);
                    }});
    bars.push_back({"custom text, effect 2, left", right, 40, 297, 20, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(1);
                        b.crystal_bar_set_text_kind(3);
                        b.crystal_bar_set_text_effect(2);
                        b.crystal_bar_set_text_alignment(2);
                    }});
    bars.push_back({"effect 3, right", right, 68, 297, 20, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(5);
                        b.crystal_bar_set_position(75);
                        b.crystal_bar_set_text_effect(3);
                        b.crystal_bar_set_text_alignment(8);
                    }});
    bars.push_back({"effect 4, white on red", right, 96, 297, 20, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(7);
                        b.crystal_bar_set_text_effect(4);
                        b.crystal_bar_set_text_colour(platform::ui::canvas_rgb(255, 255, 255));
                        b.crystal_bar_set_effect_colour(platform::ui::canvas_rgb(120, 0, 0));
                    }});
    bars.push_back({"grey", right, 124, 297, 20, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(9);
                        b.crystal_bar_set_colour_enabled(0);
                        b.crystal_bar_set_position(60);
                    }});
    bars.push_back({"style 10, own colours", right, 152, 297, 20, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(10);
                        b.crystal_bar_set_bar_colour(platform::ui::canvas_rgb(200, 60, 0));
                        b.crystal_bar_set_back_colour(platform::ui::canvas_rgb(30, 30, 60));
                        b.crystal_bar_set_text_colour(platform::ui::canvas_rgb(255, 255, 255));
                        b.crystal_bar_set_effect_colour(0);
                        b.crystal_bar_set_position(40);
                    }});
    // The tall bar comes last, so the wait samples its left edge at client (330, 230).
    bars.push_back({"top to bottom", right, 180, 297, 100, [](CrystalProgressBar& b) {
                        b.crystal_bar_set_style(4);
                        b.crystal_bar_set_direction(2);
                        b.crystal_bar_set_corner_radius(16);
                        b.crystal_bar_set_position(35);
                        b.crystal_bar_set_text_kind(2);
                    }});

    WindowLayout layout;
    layout.caption = "水晶进度条样式"_gbk;
    layout.width = 650;
    layout.height = 320;
    // Each canvas is named by its index so the attach loop can find it by the same composed name.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const DemoBar& d = bars[i];
        layout.controls.push_back(
            canvas_layout("画板"_gbk + std::to_string(i), d.x, d.y, d.width, d.height));
    }
    auto window = Window::open(layout);
    ASSERT_TRUE(window);
    // One bar per canvas, matched by index with bars and the control names.
    std::vector<CrystalProgressBar> objects(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        ASSERT_TRUE(updater::crystal_bar_attach_to_canvas(objects[i], *window,
                                                          "画板"_gbk + std::to_string(i)));
        // The maximum is set before each setter runs, so a setter may override it.
        objects[i].crystal_bar_set_maximum(100);
        bars[i].set(objects[i]);
    }
    // Wait until the last bar's frame is on the window.
    Picture screen;
    const DemoBar& last = bars.back();
    const Colour last_frame = colour(objects.back().palette()[16]);
    ASSERT_TRUE(platform::ui::run_events_until([&] {
        screen = window->capture();
        return !screen.empty() && screen.pixel(last.x, last.y + last.height / 2) == last_frame;
    }));
    // Every bar shows its frame colour on its left edge.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Each bar's left edge at mid-height must show its own palette entry 16, which proves
        // every host was drawn and not only the last.
        EXPECT_EQ(screen.pixel(bars[i].x, bars[i].y + bars[i].height / 2),
                  colour(objects[i].palette()[16]))
            << "bar " << i << " " << bars[i].label;
    }

    // The checks above are non-fatal, so the screenshot is written even when a frame check fails.
    test_support::save_screenshot(screen, "updater/crystal_progress_bar_styles");
}

}  // namespace

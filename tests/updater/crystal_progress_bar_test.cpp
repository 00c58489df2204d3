// Progress bar object: creation and attach state, property range rules,
// palettes, the paint's rectangles and text writes, the vertex memory form.
// The bar draws on a recording canvas; the pixels on the toolkit's canvas are
// checked in crystal_progress_bar_window_test.cpp.

#include "updater/crystal_progress_bar.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

// Failure messages print rectangles and text copies.
namespace updater {
// Google Test finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// GradientRect. It prints the mode letter, the two colours in hex, then the corners in decimal,
// switching the stream back with std::dec so that later numbers are not written in hex.
void PrintTo(const GradientRect& r, std::ostream* out) {
    *out << (r.mode == GradientMode::vertical ? "V " : "H ") << std::hex << r.start << "->" << r.end
         << std::dec << " (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
         << ")";
}
// Prints the copy's place in decimal and its colour in hex. The stream is reset to decimal so the
// rest of the failure message is not affected.
void PrintTo(const TextCopy& c, std::ostream* out) {
    *out << "(" << c.x << "," << c.y << ") colour 0x" << std::hex << c.colour << std::dec;
}
}  // namespace updater

namespace {

using namespace platform::literals;
using platform::ui::canvas_rgb;
using updater::CanvasColour;
using updater::CanvasFont;
using updater::CrystalBarCanvas;
using updater::CrystalProgressBar;
using updater::GradientMode;
using updater::GradientRect;
using updater::GradientVertex;
using updater::TextCopy;
using updater::TextExtent;

// Default back colour of every RecordingCanvas. It is also the effect colour the bar takes on
// attach, so white copies appear in the expected writes.
constexpr CanvasColour kWhite = canvas_rgb(255, 255, 255);
// Shadow colour that text effects 2 and 3 use. It stays the same when colour is turned off.
constexpr CanvasColour kGrey = canvas_rgb(128, 128, 128);

// A text is 6 pixels a byte wide and 12 high on the recording canvas.
constexpr int kGlyphWidth = 6;
// Every text measures its byte count times kGlyphWidth by this height, whatever the font. For
// example, "50" measures 12 by 12, which is the extent the placement sums below use.
constexpr int kGlyphHeight = 12;

// One recorded text write: the bytes written, plus the place and colour current at that moment.
// The defaulted equality lets whole write lists be compared in one EXPECT_EQ.
struct Write {
    std::string text;
    TextCopy copy;
    bool operator==(const Write&) const = default;
};

// Google Test prints a Write through this operator when a list comparison fails. The colour is
// shown in hex and the stream is restored to decimal afterwards.
std::ostream& operator<<(std::ostream& out, const Write& w) {
    return out << "\"" << w.text << "\" at (" << w.copy.x << "," << w.copy.y << ") colour 0x"
               << std::hex << w.copy.colour << std::dec;
}

// Records what the bar draws. Sizes follow the border as the toolkit's
// canvas does (sunken: 2 pixels a side).
class RecordingCanvas : public CrystalBarCanvas {
  public:
    // The border starts at 2 pixels a side, so the drawing size is 4 less than the outer size
    // until set_border_none is called.
    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

    int outer_width() const override { return width_; }
    int outer_height() const override { return height_; }
    // Clamped at zero. A 2-wide canvas with its 2-pixel border reports 0, not -2.
    int drawing_width() const override { return std::max(0, width_ - 2 * border_); }
    int drawing_height() const override { return std::max(0, height_ - 2 * border_); }
    // Only recorded, so that the attach test can see that the host was switched to retained
    // drawing.
    void set_retained_drawing(bool on) override { retained = on; }
    void set_border_none() override { border_ = 0; }
    // The counter lets a test prove that a call set no back colour even when the colour it would
    // set is unchanged.
    void set_back_colour(CanvasColour colour) override {
        back_colour = colour;
        back_colour_sets++;
    }
    CanvasFont font() const override { return font_; }
    void set_font(const CanvasFont& font) override { font_ = font; }
    // The child starts with the parent's size, border, font and back colour, and keeps a raw
    // back-pointer to its parent. The parent owns the child through children, so an inner canvas
    // keeps its recording even after the bar moves to a newer one. AttachedBar picks up the newest
    // child from the back of that list.
    std::shared_ptr<CrystalBarCanvas> create_child_copy() override {
        auto copy = std::make_shared<RecordingCanvas>(width_, height_);
        copy->border_ = border_;
        copy->font_ = font_;
        copy->back_colour = back_colour;
        copy->parent = this;
        children.push_back(copy);
        return copy;
    }
    // Negative sizes are stored as 0. A 1 x 1 host asks for a 1 - 2 = -1 wide inner canvas, and
    // that comes out 0 here.
    void set_bounds(int left, int top, int width, int height) override {
        x = left;
        y = top;
        width_ = std::max(0, width);
        height_ = std::max(0, height);
    }
    void show() override { visible = true; }
    // The four arguments are kept exactly as given, so tests compare them as an array of outer
    // right, outer bottom and the ellipse size taken twice.
    void set_round_region(int right, int bottom, int ellipse_width, int ellipse_height) override {
        region = {right, bottom, ellipse_width, ellipse_height};
    }
    // Every fill is appended in call order, so a paint's rectangles can be compared in sequence.
    void fill_gradient(GradientMode mode, CanvasColour start, CanvasColour end, int left, int top,
                       int right, int bottom) override {
        fills.push_back({mode, start, end, left, top, right, bottom});
    }
    // Depends only on the byte length. A GBK text therefore measures two glyph widths for each
    // character.
    TextExtent measure_text(std::string_view text) const override {
        return {static_cast<int>(text.size()) * kGlyphWidth, kGlyphHeight};
    }
    // Colour and write position are state held between calls, as on a stateful canvas. write_text
    // takes whichever values were set last.
    void set_text_colour(CanvasColour colour) override { text_colour_ = colour; }
    void set_write_position(int wx, int wy) override {
        write_x_ = wx;
        write_y_ = wy;
    }
    // Takes a snapshot of the current position and colour for this write. Later setter calls do
    // not alter writes already recorded.
    void write_text(std::string_view text) override {
        writes.push_back({std::string(text), {write_x_, write_y_, text_colour_}});
    }

    // Clears only the drawing record. Back colour, its counter, region, font and bounds stay as
    // they are, so a test can isolate what one later call draws.
    void forget_drawing() {
        fills.clear();
        writes.clear();
    }

    bool retained = false;
    bool visible = false;
    int x = 0;
    int y = 0;
    CanvasColour back_colour = kWhite;
    int back_colour_sets = 0;
    // Stays empty until set_round_region is first called.
    std::optional<std::array<int, 4>> region;
    std::vector<GradientRect> fills;
    std::vector<Write> writes;
    // Not owning; set only on canvases made by create_child_copy.
    RecordingCanvas* parent = nullptr;
    std::vector<std::shared_ptr<RecordingCanvas>> children;

  private:
    int width_;
    int height_;
    // Pixels a side, used by drawing_width and drawing_height; set_border_none sets it to 0.
    int border_ = 2;
    CanvasFont font_;
    CanvasColour text_colour_ = 0;
    int write_x_ = 0;
    int write_y_ = 0;
};

// A bar attached to a 297 x 20 host, as the updater's wizard holds it.
struct AttachedBar {
    // Attach makes exactly one child canvas on the host, placed at (1, 1) and 2 pixels smaller
    // each way, so the default host gives a 295 x 18 inner canvas.
    AttachedBar(int width = 297, int height = 20)
        : host(std::make_shared<RecordingCanvas>(width, height)) {
        bar.crystal_bar_attach(host);
        // The last child is the one the most recent attach created, because create_child_copy
        // appends.
        inner = host->children.back();
    }
    std::shared_ptr<RecordingCanvas> host;
    std::shared_ptr<RecordingCanvas> inner;
    CrystalProgressBar bar;
};

// Returns a copy of a style's built-in table. It is only called with styles 1 to 9; for 0 and 11
// the lookup returns null.
CrystalProgressBar::Palette fixed(int style) {
    return *updater::crystal_bar_fixed_palette(style);
}

// --- creation and attach -----------------------------------------------------

TEST(CrystalProgressBar, CreationStateIsAllZeroWithTheDefaultFont) {
    // Calling a setter with false as the second argument only reads. The value passed is ignored
    // and the stored value is returned, so these lines read the state of a new object.
    CrystalProgressBar bar;
    EXPECT_EQ(bar.crystal_bar_set_position(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_maximum(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_minimum(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_style(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_direction(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_text_kind(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_colour_enabled(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_effect_colour(0, false), 0u);
    EXPECT_EQ(bar.crystal_bar_set_custom_text("", false), "");
    // The font is read the same way: the empty font argument is ignored when the flag is false.
    const CanvasFont font = bar.crystal_bar_set_font({}, false);
    EXPECT_EQ(font.face_name, "宋体"_gbk);
    EXPECT_EQ(font.size, 9);
    EXPECT_FALSE(font.bold || font.italic || font.strike_out || font.underline || font.angle);
    EXPECT_EQ(bar.palette(), CrystalProgressBar::Palette{});
    // No canvas exists until attach, so nothing can be drawn yet.
    EXPECT_EQ(bar.inner_canvas(), nullptr);

    // Before attach there is nothing to draw on; calls neither fail nor draw.
    EXPECT_EQ(bar.crystal_bar_set_position(7), 0) << "clamped to the maximum 0";
    // Only checks that painting with no canvas returns.
    bar.crystal_bar_paint();
}

// After attach the host has no border, is retained and is rounded. The inner canvas is inset by
// one pixel on each side, and the properties take their attach defaults.
TEST(CrystalProgressBar, AttachPutsTheInnerCanvasInsideAndSetsTheDefaults) {
    AttachedBar b;
    RecordingCanvas& host = *b.host;
    RecordingCanvas& inner = *b.inner;
    CrystalProgressBar& bar = b.bar;

    EXPECT_TRUE(host.retained);
    // 297 equals the outer width, which shows the 2-pixel border was removed.
    EXPECT_EQ(host.drawing_width(), 297) << "border none";
    ASSERT_EQ(host.children.size(), 1u);
    EXPECT_EQ(inner.parent, &host);
    // One-pixel inset: 297 - 2 = 295 wide and 20 - 2 = 18 high.
    EXPECT_EQ(std::tie(inner.x, inner.y), std::make_tuple(1, 1));
    EXPECT_EQ(inner.outer_width(), 295);
    EXPECT_EQ(inner.outer_height(), 18);
    EXPECT_TRUE(inner.visible);
    EXPECT_EQ(bar.host_canvas().get(), &host);
    EXPECT_EQ(bar.inner_canvas().get(), &inner);

    EXPECT_EQ(bar.crystal_bar_set_minimum(0, false), 0);
    EXPECT_EQ(bar.crystal_bar_set_position(0, false), 50);
    EXPECT_EQ(bar.crystal_bar_set_maximum(0, false), 100);
    EXPECT_EQ(bar.crystal_bar_set_style(0, false), 8);
    EXPECT_EQ(bar.crystal_bar_set_text_kind(0, false), 1);
    EXPECT_EQ(bar.crystal_bar_set_text_alignment(0, false), 5);
    EXPECT_EQ(bar.crystal_bar_set_text_effect(0, false), 5);
    EXPECT_EQ(bar.crystal_bar_set_direction(0, false), 1);
    EXPECT_EQ(bar.crystal_bar_set_corner_radius(0, false), 5);
    EXPECT_EQ(bar.crystal_bar_set_colour_enabled(0, false), 1);
    EXPECT_EQ(bar.crystal_bar_set_text_colour(0, false), 0u);
    EXPECT_EQ(bar.crystal_bar_set_effect_colour(0, false), kWhite);
    EXPECT_EQ(bar.crystal_bar_set_bar_colour(0, false), canvas_rgb(0, 0, 255));
    EXPECT_EQ(bar.crystal_bar_set_back_colour(0, false), 0u);
    EXPECT_EQ(bar.crystal_bar_set_custom_text("", false), "水晶进度条-"_gbk);
    EXPECT_EQ(bar.crystal_bar_set_font({}, false), inner.font());
    // The default style is 8, so the palette is style 8's table.
    EXPECT_EQ(bar.palette(), fixed(8));

    // The frame: both canvases take entry 16; both are rounded by 5.
    EXPECT_EQ(host.back_colour, fixed(8)[16]);
    // The frame colour is entry 16 of the palette, and both canvases take it.
    EXPECT_EQ(inner.back_colour, fixed(8)[16]);
    // Region arguments are each canvas's own outer size followed by the corner radius 5 twice.
    EXPECT_EQ(host.region, (std::array<int, 4>{297, 20, 5, 5}));
    EXPECT_EQ(inner.region, (std::array<int, 4>{295, 18, 5, 5}));

    // Attach's own repaints ran with direction and text kind still 0.
    EXPECT_TRUE(inner.fills.empty());
    // No writes either: with text kind 0 nothing is written, and with direction 0 nothing is
    // filled.
    EXPECT_TRUE(inner.writes.empty());

    // What the updater does next draws the whole bar: two halves each side
    // and the number centred over a white copy.
    bar.crystal_bar_set_maximum(100);
    // Position 50 of 100 is at least 1, so the paint draws the two background halves and then the
    // two bar halves.
    EXPECT_EQ(inner.fills.size(), 4u);
    // "50" measures 12 x 12. The centre column is 295 / 2.0 - 6 - 1 = 140.5, which the cast cuts
    // to 140; the middle row is 9 - 6 - 1 = 2.
    const int x = static_cast<int>(295 / 2.0 - 12 / 2.0 - 1);
    const int y = static_cast<int>(18 / 2.0 - 12 / 2.0 - 1);
    // Text effect 5 writes a copy in the effect colour, white, one pixel down and right, then the
    // text in colour 0 at the place itself.
    EXPECT_EQ(inner.writes,
              (std::vector<Write>{{"50", {x + 1, y + 1, kWhite}}, {"50", {x, y, 0}}}));
}

TEST(CrystalProgressBar, AttachingAgainAddsAnInnerCanvasAndRestoresTheDefaults) {
    AttachedBar b;
    b.bar.crystal_bar_set_maximum(7);
    b.bar.crystal_bar_set_style(3);
    b.bar.crystal_bar_set_custom_text("x");
    // Attaching to the same host again creates a second child rather than reusing the first one.
    b.bar.crystal_bar_attach(b.host);
    ASSERT_EQ(b.host->children.size(), 2u);
    const auto& second = b.host->children[1];
    EXPECT_EQ(b.bar.inner_canvas(), second);
    EXPECT_EQ(std::tie(second->x, second->y), std::make_tuple(1, 1));
    EXPECT_EQ(second->outer_width(), 295);
    // The maximum of 7 and the other values set before are replaced by the attach defaults again.
    EXPECT_EQ(b.bar.crystal_bar_set_maximum(0, false), 100);
    EXPECT_EQ(b.bar.crystal_bar_set_style(0, false), 8);
    EXPECT_EQ(b.bar.crystal_bar_set_custom_text("", false), "水晶进度条-"_gbk);
    EXPECT_EQ(second->region, (std::array<int, 4>{295, 18, 5, 5}));
    // Direction and text kind kept their values through attach's repaints.
    EXPECT_FALSE(second->fills.empty());
    // The host's children vector keeps the first inner canvas alive, and nothing clears its
    // record.
    EXPECT_TRUE(b.inner->writes.size() >= 2) << "the first inner canvas keeps what it showed";
}

// A null host is ignored: no defaults are set and no inner canvas is made.
TEST(CrystalProgressBar, AttachToNoCanvasLeavesTheBarAsItWas) {
    CrystalProgressBar bar;
    bar.crystal_bar_attach(nullptr);
    EXPECT_EQ(bar.crystal_bar_set_maximum(0, false), 0);
    EXPECT_EQ(bar.inner_canvas(), nullptr);
}

// The clone points at the same host and inner canvases but holds its own property values. Changes
// to one object's text, font or style do not show in the other.
TEST(CrystalProgressBar, CloneHasItsOwnValuesOnTheSameCanvases) {
    AttachedBar b;
    b.bar.crystal_bar_set_custom_text("a");
    const auto copy = b.bar.crystal_bar_clone();
    EXPECT_EQ(copy->inner_canvas(), b.bar.inner_canvas());
    EXPECT_EQ(copy->host_canvas(), b.bar.host_canvas());
    EXPECT_EQ(copy->palette(), b.bar.palette());
    // Position 50 is the attach default, copied into the clone.
    EXPECT_EQ(copy->crystal_bar_set_position(0, false), 50);

    copy->crystal_bar_set_custom_text("b");
    CanvasFont font;
    font.size = 20;
    copy->crystal_bar_set_font(font);
    copy->crystal_bar_set_style(1);
    EXPECT_EQ(b.bar.crystal_bar_set_custom_text("", false), "a");
    EXPECT_EQ(b.bar.crystal_bar_set_font({}, false).size, 9);
    // The original still has style 8's palette after the clone switched to style 1.
    EXPECT_EQ(b.bar.palette(), fixed(8));
}

// --- property operations -------------------------------------------------------

TEST(CrystalProgressBar, WithoutTheSetFlagNothingChangesAndNothingIsDrawn) {
    AttachedBar b;
    // Drops what attach painted, so any fill or write after this point would come from the reads.
    b.inner->forget_drawing();
    // Taken before the reads, so any back colour set during them would show as a changed count.
    const int sets = b.inner->back_colour_sets;
    const auto before = b.bar.palette();
    CrystalProgressBar& bar = b.bar;
    // Each entry reads a property while passing a value it must not store. Colour enabled is
    // passed 0: storing it would grey the palette, and the palette check at the end would then
    // fail.
    const std::vector<std::pair<std::string, std::function<long long()>>> reads = {
        {"position", [&] { return bar.crystal_bar_set_position(3, false); }},
        {"maximum", [&] { return bar.crystal_bar_set_maximum(3, false); }},
        {"minimum", [&] { return bar.crystal_bar_set_minimum(3, false); }},
        {"corner radius", [&] { return bar.crystal_bar_set_corner_radius(3, false); }},
        {"colour enabled", [&] { return bar.crystal_bar_set_colour_enabled(0, false); }},
        {"style", [&] { return bar.crystal_bar_set_style(3, false); }},
        {"text kind", [&] { return bar.crystal_bar_set_text_kind(3, false); }},
        {"direction", [&] { return bar.crystal_bar_set_direction(3, false); }},
        {"alignment", [&] { return bar.crystal_bar_set_text_alignment(3, false); }},
        {"effect colour", [&] { return bar.crystal_bar_set_effect_colour(3, false); }},
        {"text effect", [&] { return bar.crystal_bar_set_text_effect(3, false); }},
        {"text colour", [&] { return bar.crystal_bar_set_text_colour(3, false); }},
        {"bar colour", [&] { return bar.crystal_bar_set_bar_colour(3, false); }},
        {"back colour", [&] { return bar.crystal_bar_set_back_colour(3, false); }},
        {"custom text",
         [&] {
             // Cast so the text can share the table's long long return type; its byte count stands
             // in for the text.
             return static_cast<long long>(bar.crystal_bar_set_custom_text("z", false).size());
         }},
        {"font", [&] { return static_cast<long long>(bar.crystal_bar_set_font({}, false).size); }},
    };
    // Each property is read twice. Equal results show that the first read changed nothing, and a
    // result other than 3 shows the argument was not taken.
    for (const auto& [name, read] : reads) {
        const long long first = read();
        EXPECT_EQ(read(), first) << name;
        EXPECT_NE(first, 3) << name << " took the value";
    }
    EXPECT_TRUE(b.inner->fills.empty());
    EXPECT_TRUE(b.inner->writes.empty());
    EXPECT_EQ(b.inner->back_colour_sets, sets);
    EXPECT_EQ(b.bar.palette(), before);
}

// Describes one call to the range setters on a bar whose minimum, maximum and position are
// prepared first.
struct RangeCase {
    const char* name;
    int minimum, maximum, position;  // state before the call, set directly
    char op;                         // 'p' position, 'x' maximum, 'n' minimum
    int value;
    // The state expected after the call. The setter's return value must equal the stored value of
    // the property it set.
    int want_minimum, want_maximum, want_position;
};

// Position is clamped into [minimum, maximum]. A maximum not above the minimum becomes minimum +
// 1, and a minimum at or above the maximum becomes maximum - 1; a negative minimum becomes 0. The
// other value is then pulled in. For example, minimum 500 with maximum 100 gives 99, and position
// 50 rises to 99.
TEST(CrystalProgressBar, RangeRulesKeepTheInvariant) {
    const std::vector<RangeCase> cases = {
        {"position above the maximum", 0, 100, 50, 'p', 150, 0, 100, 100},
        {"position below the minimum", 0, 100, 50, 'p', -5, 0, 100, 0},
        {"position inside", 10, 100, 50, 'p', 10, 10, 100, 10},
        {"position INT_MAX", 0, 100, 50, 'p', INT_MAX, 0, 100, 100},
        {"position INT_MIN", 0, 100, 50, 'p', INT_MIN, 0, 100, 0},
        {"maximum 0 with minimum 0", 0, 100, 50, 'x', 0, 0, 1, 1},
        {"maximum below the minimum", 5, 100, 50, 'x', 3, 5, 6, 6},
        {"maximum equal to the minimum", 5, 100, 5, 'x', 5, 5, 6, 5},
        {"maximum negative", 0, 100, 50, 'x', -7, 0, 1, 1},
        {"maximum INT_MIN", 0, 100, 50, 'x', INT_MIN, 0, 1, 1},
        {"maximum INT_MAX", 0, 100, 50, 'x', INT_MAX, 0, INT_MAX, 50},
        {"maximum above the position", 0, 100, 50, 'x', 80, 0, 80, 50},
        {"minimum equal to the maximum", 0, 100, 50, 'n', 100, 99, 100, 99},
        {"minimum above the maximum", 0, 100, 50, 'n', 500, 99, 100, 99},
        {"minimum negative", 0, 100, 50, 'n', -3, 0, 100, 50},
        {"minimum INT_MIN", 0, 100, 50, 'n', INT_MIN, 0, 100, 50},
        {"minimum below the position", 0, 100, 50, 'n', 20, 20, 100, 50},
        {"minimum above the position", 0, 100, 50, 'n', 70, 70, 100, 70},
        {"minimum with maximum 1", 0, 1, 1, 'n', 1, 0, 1, 1},
    };
    for (const RangeCase& c : cases) {
        AttachedBar b;
        CrystalProgressBar& bar = b.bar;
        // The maximum is opened to INT_MAX first, so the minimum set next is not clamped against
        // the attach default of 100 before the case's maximum is applied.
        bar.crystal_bar_set_maximum(INT_MAX);
        bar.crystal_bar_set_minimum(c.minimum);
        bar.crystal_bar_set_maximum(c.maximum);
        bar.crystal_bar_set_position(c.position);
        b.inner->forget_drawing();
        int result = 0;
        // Any op other than 'p' or 'x' sets the minimum.
        switch (c.op) {
            case 'p':
                result = bar.crystal_bar_set_position(c.value);
                break;
            case 'x':
                result = bar.crystal_bar_set_maximum(c.value);
                break;
            default:
                result = bar.crystal_bar_set_minimum(c.value);
                break;
        }
        const int minimum = bar.crystal_bar_set_minimum(0, false);
        const int maximum = bar.crystal_bar_set_maximum(0, false);
        const int position = bar.crystal_bar_set_position(0, false);
        EXPECT_EQ(std::make_tuple(minimum, maximum, position),
                  std::make_tuple(c.want_minimum, c.want_maximum, c.want_position))
            << c.name;
        // Each setter returns the value that was stored after clamping, not the argument it was
        // given.
        EXPECT_EQ(result, c.op == 'p' ? position : c.op == 'x' ? maximum : minimum) << c.name;
        // The invariant every case must keep, however the argument overflowed or crossed the other
        // bound.
        EXPECT_TRUE(0 <= minimum && minimum < maximum && maximum >= 1 && minimum <= position &&
                    position <= maximum)
            << c.name;
        // A range call repaints even when clamping leaves the value unchanged.
        EXPECT_FALSE(b.inner->fills.empty()) << c.name << ": repainted";
    }
}

// These setters keep any int or colour unchanged, with no range check, and repaint once per call.
TEST(CrystalProgressBar, PlainSettersStoreAnyValueAndRepaintOnce) {
    AttachedBar b;
    CrystalProgressBar& bar = b.bar;
    const std::vector<std::pair<std::string, std::function<long long(int)>>> setters = {
        {"text kind", [&](int v) { return bar.crystal_bar_set_text_kind(v); }},
        {"direction", [&](int v) { return bar.crystal_bar_set_direction(v); }},
        {"alignment", [&](int v) { return bar.crystal_bar_set_text_alignment(v); }},
        {"text effect", [&](int v) { return bar.crystal_bar_set_text_effect(v); }},
        {"corner radius", [&](int v) { return bar.crystal_bar_set_corner_radius(v); }},
        {"style", [&](int v) { return bar.crystal_bar_set_style(v); }},
        {"colour enabled", [&](int v) { return bar.crystal_bar_set_colour_enabled(v); }},
    };
    for (const auto& [name, set] : setters) {
        // Negative, zero, large and INT_MAX values all come back exactly as given.
        for (int v : {-4, 0, 77, INT_MAX}) {
            EXPECT_EQ(set(v), v) << name;
        }
    }
    // Colours with high bits set beyond the three channels are stored unchanged as well.
    for (CanvasColour c : {0u, 0xFFFFFFFFu, 0x01000000u}) {
        EXPECT_EQ(bar.crystal_bar_set_text_colour(c), c);
        EXPECT_EQ(bar.crystal_bar_set_effect_colour(c), c);
        EXPECT_EQ(bar.crystal_bar_set_bar_colour(c), c);
        EXPECT_EQ(bar.crystal_bar_set_back_colour(c), c);
    }
    // With values that draw (one write: effect 1), each call paints once.
    bar.crystal_bar_set_direction(1);
    bar.crystal_bar_set_text_kind(1);
    bar.crystal_bar_set_text_effect(1);
    bar.crystal_bar_set_text_alignment(5);
    // Calling each setter with 1 keeps the paint countable. Style 1 only changes the colours and
    // alignment 1 only moves the text, so one paint shows as 4 fills and 1 write.
    for (const auto& [name, set] : setters) {
        b.inner->forget_drawing();
        set(1);
        EXPECT_EQ(b.inner->writes.size(), 1u) << name;
        EXPECT_EQ(b.inner->fills.size(), 4u) << name;
    }
}

// The bar keeps its own copy of the text and of the font. Changing the caller's string afterwards
// has no effect, and an empty text set with the flag is stored as empty.
TEST(CrystalProgressBar, CustomTextAndFontAreCopies) {
    AttachedBar b;
    std::string text = "进度"_gbk;
    EXPECT_EQ(b.bar.crystal_bar_set_custom_text(text), text);
    text.clear();
    EXPECT_EQ(b.bar.crystal_bar_set_custom_text("", false), "进度"_gbk);
    EXPECT_EQ(b.bar.crystal_bar_set_custom_text(""), "") << "an empty text stays empty";

    CanvasFont font;
    font.face_name = "黑体"_gbk;
    font.size = 12;
    font.bold = true;
    font.angle = 90;
    EXPECT_EQ(b.bar.crystal_bar_set_font(font), font);
    // The font goes to the inner canvas, where the text is written; the host keeps the one it had.
    EXPECT_EQ(b.inner->font(), font) << "the inner canvas takes the font";
    EXPECT_NE(b.host->font(), font);
}

// Any radius, including 0 and negatives, goes unchanged into both canvases' regions as both
// ellipse sizes.
TEST(CrystalProgressBar, CornerRadiusRoundsBothCanvases) {
    AttachedBar b;
    for (int radius : {0, 1, 12, -3}) {
        b.bar.crystal_bar_set_corner_radius(radius);
        EXPECT_EQ(b.host->region, (std::array<int, 4>{297, 20, radius, radius})) << radius;
        EXPECT_EQ(b.inner->region, (std::array<int, 4>{295, 18, radius, radius})) << radius;
    }
}

// --- palettes ------------------------------------------------------------------

TEST(CrystalProgressBar, FixedPalettesAreTheStyleColours) {
    // Entry 0 and 16 of each style, written red-green-blue.
    const std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> cases = {
        {1, 0xF8F6F2, 0xCCA83E}, {2, 0xF7F8F2, 0xC0CC3E}, {3, 0xF2F8F3, 0x3ECC4A},
        {4, 0xF2F8F7, 0x3ECCC0}, {5, 0xF3F2F8, 0x4A3ECC}, {6, 0xF8F2F7, 0xCC3EC0},
        {7, 0xF8F2F2, 0xCC3E3E}, {8, 0xFAFDFE, 0x178BD3}, {9, 0xE7F3E8, 0xBCB8BC},
    };
    // Splits an 0xRRGGBB literal into canvas_rgb's three channel arguments.
    auto rgb = [](std::uint32_t hex) {
        return canvas_rgb(static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                          static_cast<std::uint8_t>(hex));
    };
    // Checks the first and the frame entry of each style table, 1 to 9.
    for (const auto& [style, first, frame] : cases) {
        const auto p = fixed(style);
        EXPECT_EQ(p[0], rgb(first)) << style;
        EXPECT_EQ(p[16], rgb(frame)) << style;
    }
    // Style 9 in full, and the reversed byte order of a cell.
    EXPECT_EQ(fixed(9)[0], 0xE8F3E7u);
    // The even entries of style 9, 0 to 16 in order; index i of this array is palette entry 2 * i.
    const std::array<std::uint32_t, 9> style9 = {0xE7F3E8, 0xE1DBE1, 0xB3BDB3, 0xE2EEE2, 0xDFFBDF,
                                                 0x6CFF6C, 0x1AE41A, 0xD9F4D9, 0xBCB8BC};
    for (std::size_t i = 0; i < style9.size(); ++i) {
        EXPECT_EQ(fixed(9)[2 * i], rgb(style9[i])) << "entry " << 2 * i;
    }
    EXPECT_EQ(fixed(8)[14], rgb(0x3FE2F6));
    // Styles outside 1 to 9 have no table.
    EXPECT_EQ(updater::crystal_bar_fixed_palette(0), nullptr);
    EXPECT_EQ(updater::crystal_bar_fixed_palette(11), nullptr);
}

// Builds the expected palette for each style from the bar's palette before the call. This is
// checked both with colour on and with colour off, where every entry is greyed.
TEST(CrystalProgressBar, EveryStyleWithAndWithoutColour) {
    const auto l = [](CanvasColour c, int n) {
        return CrystalProgressBar::crystal_bar_lighten_colour(c, n, true);
    };
    for (int enabled : {1, 0}) {
        for (int style = 1; style <= 10; ++style) {
            // A new bar for each style, so the palette before the call is always style 8's, greyed
            // when colour is off.
            AttachedBar b;  // palette of style 8 before the call
            b.bar.crystal_bar_set_colour_enabled(enabled);
            CrystalProgressBar::Palette want = b.bar.palette();
            // Styles 1 to 8 replace all entries with the style's table.
            if (style <= 8) {
                want = fixed(style);
            } else if (style == 9) {
                for (std::size_t i = 0; i < want.size(); i += 2) {
                    want[i] = fixed(9)[i];
                }
            } else {
                // Style 10 is built from the bar colour (blue on attach) and the back colour (0).
                // Entries 0 to 6 lighten the back colour by 180, 50, 0 and 80, entries 8 to 14
                // lighten the bar colour the same way, and the frame is the bar colour. Odd
                // entries are kept.
                const CanvasColour bar = canvas_rgb(0, 0, 255);
                const CanvasColour back = 0;
                want[0] = l(back, 180);
                want[2] = l(back, 50);
                want[4] = back;
                want[6] = l(back, 80);
                want[8] = l(bar, 180);
                want[10] = l(bar, 50);
                want[12] = bar;
                want[14] = l(bar, 80);
                want[16] = bar;
            }
            if (enabled == 0) {
                // The grey of a grey is itself: odd entries greyed before stay.
                for (CanvasColour& entry : want) {
                    // Greying is applied to the expected palette after it is built, which matches
                    // the bar greying its new palette when colour is off.
                    entry = CrystalProgressBar::crystal_bar_grey_colour(entry);
                }
            }
            b.bar.crystal_bar_set_style(style);
            EXPECT_EQ(b.bar.palette(), want) << "style " << style << " colour " << enabled;
            // Both canvases take entry 16 as back colour after each style change.
            EXPECT_EQ(b.inner->back_colour, want[16]) << "style " << style;
            EXPECT_EQ(b.host->back_colour, want[16]) << "style " << style;
        }
    }
}

// Lightening works per channel and clamps at 255. For example, blue (0, 0, 255) lightened by 180
// gives (180, 180, 255).
TEST(CrystalProgressBar, StyleTenFromTheAttachDefaults) {
    AttachedBar b;
    b.bar.crystal_bar_set_style(10);
    const auto& p = b.bar.palette();
    EXPECT_EQ(p[0], canvas_rgb(180, 180, 180));
    EXPECT_EQ(p[2], canvas_rgb(50, 50, 50));
    EXPECT_EQ(p[4], canvas_rgb(0, 0, 0));
    EXPECT_EQ(p[6], canvas_rgb(80, 80, 80));
    EXPECT_EQ(p[8], canvas_rgb(180, 180, 255));
    EXPECT_EQ(p[10], canvas_rgb(50, 50, 255));
    EXPECT_EQ(p[12], canvas_rgb(0, 0, 255));
    EXPECT_EQ(p[14], canvas_rgb(80, 80, 255));
    EXPECT_EQ(p[16], canvas_rgb(0, 0, 255));
    EXPECT_EQ(b.host->back_colour, canvas_rgb(0, 0, 255));

    // The bar and back colours rebuild it.
    b.bar.crystal_bar_set_bar_colour(canvas_rgb(200, 10, 0));
    b.bar.crystal_bar_set_back_colour(canvas_rgb(0, 100, 0));
    // Style 10 is rebuilt from the new colours: bar (200, 10, 0) + 80 clamps to (255, 90, 80), and
    // back (0, 100, 0) + 180 gives (180, 255, 180).
    EXPECT_EQ(b.bar.palette()[14], canvas_rgb(255, 90, 80));
    EXPECT_EQ(b.bar.palette()[0], canvas_rgb(180, 255, 180));
    // The frame follows the new bar colour.
    EXPECT_EQ(b.inner->back_colour, canvas_rgb(200, 10, 0));
}

// Switching from the attach style 8 to 9 leaves style 8 in every odd entry.
TEST(CrystalProgressBar, StyleNineAfterEightKeepsTheOddEntries) {
    AttachedBar b;
    b.bar.crystal_bar_set_style(9);
    for (std::size_t i = 0; i < CrystalProgressBar::kPaletteSize; ++i) {
        EXPECT_EQ(b.bar.palette()[i], i % 2 == 0 ? fixed(9)[i] : fixed(8)[i]) << "entry " << i;
    }
}

// A style without a table keeps the palette but still greys it when colour is off and sets the
// frame colour again. On a new object that palette is all zero.
TEST(CrystalProgressBar, OtherStylesKeepTheEntriesButApplyGreyAndFrameAgain) {
    for (int style : {0, 11, -1}) {
        CrystalProgressBar fresh;
        fresh.crystal_bar_set_style(style);
        EXPECT_EQ(fresh.palette(), CrystalProgressBar::Palette{})
            << "fresh object, style " << style;

        AttachedBar b;
        b.bar.crystal_bar_set_style(3);
        // The host's back colour is spoiled by hand so that reapplying the frame can be seen.
        b.host->back_colour = 0;
        b.inner->forget_drawing();
        b.bar.crystal_bar_set_style(style);
        EXPECT_EQ(b.bar.palette(), fixed(3)) << style;
        EXPECT_EQ(b.host->back_colour, fixed(3)[16]) << "frame applied again, style " << style;
        EXPECT_FALSE(b.inner->fills.empty()) << "repainted, style " << style;

        // With colour off, the same style call now greys the entries it kept.
        b.bar.crystal_bar_set_colour_enabled(0);
        b.bar.crystal_bar_set_style(style);
        EXPECT_EQ(b.bar.palette()[12], CrystalProgressBar::crystal_bar_grey_colour(fixed(3)[12]));
    }
}

// Turning colour off greys the palette and the frame.
TEST(CrystalProgressBar, GreyPaletteUntilABarOrBackColourCall) {
    AttachedBar b;
    b.bar.crystal_bar_set_style(9);
    const auto coloured = b.bar.palette();
    b.bar.crystal_bar_set_colour_enabled(0);
    for (std::size_t i = 0; i < coloured.size(); ++i) {
        EXPECT_EQ(b.bar.palette()[i], CrystalProgressBar::crystal_bar_grey_colour(coloured[i]))
            << "entry " << i;
    }
    EXPECT_EQ(b.inner->back_colour, CrystalProgressBar::crystal_bar_grey_colour(coloured[16]));
    // Palette update B has no grey step: the even entries come back in colour.
    b.bar.crystal_bar_set_bar_colour(canvas_rgb(1, 2, 3));
    for (std::size_t i = 0; i < coloured.size(); i += 2) {
        EXPECT_EQ(b.bar.palette()[i], coloured[i]) << "entry " << i;
    }
    EXPECT_EQ(b.host->back_colour, coloured[16]);
}

// Colour-enabled 2 leaves the palette in colour but greys the text copies. For example, effect
// blue (0, 0, 255) averages to 255 / 3 = 85, and text (10, 20, 31) to 61 / 3 = 20.
TEST(CrystalProgressBar, ColourEnabledTwoGreysOnlyTheText) {
    AttachedBar b;
    b.bar.crystal_bar_set_style(9);
    b.bar.crystal_bar_set_text_colour(canvas_rgb(10, 20, 31));
    b.bar.crystal_bar_set_effect_colour(canvas_rgb(0, 0, 255));
    b.inner->forget_drawing();
    b.bar.crystal_bar_set_colour_enabled(2);
    EXPECT_EQ(b.bar.palette()[8], fixed(9)[8]) << "the palette stays in colour";
    // The default effect 5 writes the effect copy first and then the text.
    ASSERT_EQ(b.inner->writes.size(), 2u);
    EXPECT_EQ(b.inner->writes[0].copy.colour, canvas_rgb(85, 85, 85));
    EXPECT_EQ(b.inner->writes[1].copy.colour, canvas_rgb(20, 20, 20));
}

// Lightening with the flag true adds n to each channel and clamps to 0..255. With the flag false
// it adds 1 whatever n is. A channel that drops below zero comes back mirrored: 10 - 30 gives 20,
// and 0 - 30 gives 30. Both INT_MIN and INT_MAX end at 255, and bits above the three channels are
// dropped.
TEST(CrystalProgressBar, LightenAndGrey) {
    using B = CrystalProgressBar;
    const std::vector<std::tuple<CanvasColour, int, bool, CanvasColour>> lighten = {
        {canvas_rgb(200, 10, 250), 80, true, canvas_rgb(255, 90, 255)},
        {canvas_rgb(200, 10, 250), 999, false, canvas_rgb(201, 11, 251)},
        {canvas_rgb(255, 255, 255), 0, false, canvas_rgb(255, 255, 255)},
        {canvas_rgb(10, 0, 200), -30, true, canvas_rgb(20, 30, 170)},
        {canvas_rgb(0, 0, 0), INT_MIN, true, canvas_rgb(255, 255, 255)},
        {canvas_rgb(0, 0, 0), INT_MAX, true, canvas_rgb(255, 255, 255)},
        {0xFF000000u | canvas_rgb(1, 2, 3), 1, true, canvas_rgb(2, 3, 4)},
    };
    for (const auto& [c, n, given, want] : lighten) {
        EXPECT_EQ(B::crystal_bar_lighten_colour(c, n, given), want)
            << std::hex << c << std::dec << " by " << n << " given " << given;
    }
    const std::vector<std::pair<CanvasColour, CanvasColour>> grey = {
        {canvas_rgb(10, 20, 31), canvas_rgb(20, 20, 20)},
        {canvas_rgb(0, 0, 255), canvas_rgb(85, 85, 85)},
        {canvas_rgb(255, 255, 255), canvas_rgb(255, 255, 255)},
        {0, 0},
    };
    // Grey is the three channels' sum divided by 3 and truncated, put in all three channels. For
    // example, (10, 20, 31) has sum 61, giving 20.
    for (const auto& [c, want] : grey) {
        EXPECT_EQ(B::crystal_bar_grey_colour(c), want) << std::hex << c;
    }
}

// --- painting -------------------------------------------------------------------

TEST(CrystalProgressBar, GradientRectanglesPerDirection) {
    const auto p = fixed(9);
    const auto V = GradientMode::vertical;
    const auto H = GradientMode::horizontal;
    struct Case {
        const char* name;
        std::array<int, 5> in;  // direction, position, maximum, width, height
        std::vector<GradientRect> want;
    };
    const std::vector<Case> cases = {
        {"left to right, half",
         {1, 50, 100, 295, 18},
         {{V, p[0], p[2], 147, 0, 295, 9},
          {V, p[4], p[6], 147, 9, 295, 18},
          {V, p[8], p[10], 0, 0, 147, 9},
          {V, p[12], p[14], 0, 9, 147, 18}}},
        {"left to right, position 0: background only",
         {1, 0, 100, 295, 18},
         {{V, p[0], p[2], 0, 0, 295, 9}, {V, p[4], p[6], 0, 9, 295, 18}}},
        {"left to right, 1 of 1000: bar of width 0",
         {1, 1, 1000, 295, 18},
         {{V, p[0], p[2], 0, 0, 295, 9},
          {V, p[4], p[6], 0, 9, 295, 18},
          {V, p[8], p[10], 0, 0, 0, 9},
          {V, p[12], p[14], 0, 9, 0, 18}}},
        {"left to right, full",
         {1, 100, 100, 295, 17},
         {{V, p[0], p[2], 295, 0, 295, 8},
          {V, p[4], p[6], 295, 8, 295, 17},
          {V, p[8], p[10], 0, 0, 295, 8},
          {V, p[12], p[14], 0, 8, 295, 17}}},
        {"top to bottom, a third",
         {2, 1, 3, 295, 18},
         {{H, p[0], p[2], 0, 6, 147, 18},
          {H, p[4], p[6], 147, 6, 295, 18},
          {H, p[8], p[10], 0, 0, 147, 6},
          {H, p[12], p[14], 147, 0, 295, 6}}},
        {"top to bottom, position 0",
         {2, 0, 1000, 295, 18},
         {{H, p[0], p[2], 0, 0, 147, 18}, {H, p[4], p[6], 147, 0, 295, 18}}},
        {"top to bottom, full",
         {2, 1000, 1000, 295, 18},
         {{H, p[0], p[2], 0, 18, 147, 18},
          {H, p[4], p[6], 147, 18, 295, 18},
          {H, p[8], p[10], 0, 0, 147, 18},
          {H, p[12], p[14], 147, 0, 295, 18}}},
        {"width 0",
         {1, 50, 100, 0, 0},
         {{V, p[0], p[2], 0, 0, 0, 0},
          {V, p[4], p[6], 0, 0, 0, 0},
          {V, p[8], p[10], 0, 0, 0, 0},
          {V, p[12], p[14], 0, 0, 0, 0}}},
        {"direction 0", {0, 50, 100, 295, 18}, {}},
        {"direction 3", {3, 50, 100, 295, 18}, {}},
    };
    for (const Case& c : cases) {
        const auto [direction, position, maximum, width, height] = c.in;
        // Percent is computed in double, so 1 of 3 gives 33.33…, and direction 2 on height 18 cuts
        // 6 pixels for the bar.
        const double percent = position * 100.0 / maximum;
        EXPECT_EQ(
            updater::crystal_bar_gradient_rects(direction, position, percent, width, height, p),
            c.want)
            << c.name;
    }
    // A length that is no pixel coordinate draws nothing.
    for (double percent : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        // Lengths this large, infinite or NaN cannot be a pixel coordinate, so no rectangles are
        // returned.
        EXPECT_TRUE(updater::crystal_bar_gradient_rects(1, 1, percent, 295, 18, p).empty())
            << percent;
    }
}

TEST(CrystalProgressBar, DirectionsOtherThanOneAndTwoWriteOnlyTheText) {
    AttachedBar b;
    b.bar.crystal_bar_set_style(9);
    b.inner->forget_drawing();
    // With position 1 of 100 on the 295-wide canvas, the bar length is 295 × 1 / 100 = 2.95, cut
    // to 2, so the top bar half spans 0..2 by 0..9.
    b.bar.crystal_bar_set_position(1);
    ASSERT_EQ(b.inner->fills.size(), 4u);
    EXPECT_EQ(b.inner->fills[2],
              (GradientRect{GradientMode::vertical, fixed(9)[8], fixed(9)[10], 0, 0, 2, 9}));

    // Directions without gradient still write the text.
    for (int direction : {0, 3}) {
        b.inner->forget_drawing();
        // Directions 0 and 3 fill nothing, but text kind 1 with the default effect 5 still writes
        // two copies.
        b.bar.crystal_bar_set_direction(direction);
        EXPECT_TRUE(b.inner->fills.empty()) << direction;
        EXPECT_EQ(b.inner->writes.size(), 2u) << direction;
    }
}

// Kind 1 writes the position, kind 2 the percent text and kind 3 the custom text (the attach
// default here); other kinds write nothing. With effect 1 each text is written once.
TEST(CrystalProgressBar, TextOfEachKind) {
    struct Case {
        int kind, position, maximum;
        std::vector<std::string> want;  // texts written (effect 1)
    };
    const std::vector<Case> cases = {
        {1, 42, 100, {"42"}},
        {1, 0, 100, {"0"}},
        {1, 123456, 1000000, {"123456"}},
        {2, 1, 3, {"33.33%"}},
        {2, 1, 8, {"12.50%"}},
        {2, 2, 3, {"66.66%"}},
        {2, 50, 100, {"50.00%"}},
        {2, 0, 100, {"0.00%"}},
        {2, 1, 2000000, {"5e-05.00%"}},
        {3, 5, 100, {"水晶进度条-"_gbk}},
        {0, 5, 100, {}},
        {4, 5, 100, {}},
        {-1, 5, 100, {}},
    };
    for (const Case& c : cases) {
        AttachedBar b;
        b.bar.crystal_bar_set_text_effect(1);
        b.bar.crystal_bar_set_maximum(c.maximum);
        b.bar.crystal_bar_set_position(c.position);
        b.inner->forget_drawing();
        b.bar.crystal_bar_set_text_kind(c.kind);
        std::vector<std::string> texts;
        for (const Write& w : b.inner->writes) {
            texts.push_back(w.text);
        }
        EXPECT_EQ(texts, c.want) << "kind " << c.kind << ", " << c.position << " of " << c.maximum;
        // The background is always drawn; the bar halves are added only from position 1.
        EXPECT_EQ(b.inner->fills.size(), c.position >= 1 ? 4u : 2u) << "kind " << c.kind;
    }
}

TEST(CrystalProgressBar, PercentTextIsCutNotRounded) {
    // The number is printed, then cut to two digits after its decimal point. One digit is padded
    // with a zero, and ".00" is appended when there is no point: 50 becomes 50.00 and 99.999
    // becomes 99.99.
    const std::vector<std::pair<double, std::string>> cases = {
        {50, "50.00%"},
        {12.5, "12.50%"},
        {12.34, "12.34%"},
        {100.0 / 3, "33.33%"},
        {200.0 / 3, "66.66%"},
        {100, "100.00%"},
        {0, "0.00%"},
        {99.999, "99.99%"},
        {0.5, "0.50%"},
        {0.001, "0.00%"},
        {0.0001, "0.00%"},
        // "%.13g" turns to the exponent form below 0.0001; the cut applies to
        // that text as it stands.
        {0.00005, "5e-05.00%"},
        {0.000015, "1.5e%"},
        {100.0 / 2147483647, "4.65%"},
    };
    // The cut keeps the two characters after the first point whatever they are. For example,
    // 0.000015 prints as "1.5e-05", and the cut leaves "1.5e".
    for (const auto& [percent, want] : cases) {
        EXPECT_EQ(updater::crystal_bar_percent_text(percent), want) << percent;
    }
}

// Alignments 1 to 9 form a grid: 1 to 3 use the left column, 4 to 6 the centre and 7 to 9 the
// right. Within each group the rows are top, middle and bottom. Any other alignment gives (0, 0).
TEST(CrystalProgressBar, TextPlaces) {
    const TextExtent text{12, 12};
    // On 295 x 18: centre column 295/2 - 6 - 1 = 140.5, right 295 - 12 - 3.
    const std::vector<std::tuple<int, int, int>> cases = {
        {1, 1, 0},   {2, 1, 2},   {3, 1, 5},   {4, 140, 0}, {5, 140, 2}, {6, 140, 5},
        {7, 280, 0}, {8, 280, 2}, {9, 280, 5}, {0, 0, 0},   {10, 0, 0},  {-3, 0, 0},
    };
    for (const auto& [alignment, x, y] : cases) {
        EXPECT_EQ(updater::crystal_bar_text_place(alignment, 295, 18, text), std::make_pair(x, y))
            << "alignment " << alignment;
    }
    // Halves are exact and cut toward zero: -0.5 becomes 0, -1.5 becomes -1.
    EXPECT_EQ(updater::crystal_bar_text_place(5, 2, 2, {1, 1}), std::make_pair(0, 0));
    EXPECT_EQ(updater::crystal_bar_text_place(5, 1, 1, {2, 2}), std::make_pair(-1, -1));
    // 0 - 1.5 - 1 = -2.5, cut toward zero to -2.
    EXPECT_EQ(updater::crystal_bar_text_place(5, 0, 0, {3, 3}), std::make_pair(-2, -2));
    // Right column and bottom row on a 0 x 0 canvas: x = 0 - 50 - 3 = -53 and y = 0 - 12 - 1 =
    // -13.
    EXPECT_EQ(updater::crystal_bar_text_place(9, 0, 0, {50, 12}), std::make_pair(-53, -13));
}

// Each effect gives a list of copies drawn in order, with the text's own colour always last so
// that it lands on top. Effects outside 1 to 5 give none.
TEST(CrystalProgressBar, TextEffectCopies) {
    const CanvasColour f = canvas_rgb(1, 2, 3);
    const CanvasColour k = canvas_rgb(4, 5, 6);
    const std::vector<std::pair<int, std::vector<TextCopy>>> cases = {
        {1, {{10, 20, f}}},
        {2, {{9, 19, k}, {11, 21, kGrey}, {10, 20, f}}},
        {3, {{11, 21, k}, {9, 20, kGrey}, {10, 20, f}}},
        {4, {{11, 20, k}, {9, 20, k}, {9, 20, k}, {11, 20, k}, {10, 20, f}}},
        {5, {{11, 21, k}, {10, 20, f}}},
        {0, {}},
        {6, {}},
    };
    for (const auto& [effect, want] : cases) {
        EXPECT_EQ(updater::crystal_bar_text_copies(effect, 10, 20, f, k), want)
            << "effect " << effect;
    }
    // Adding 1 to INT_MAX for the down-right copy saturates instead of wrapping to a negative
    // place.
    EXPECT_EQ(updater::crystal_bar_text_copies(5, INT_MAX, INT_MAX, f, k).front(),
              (TextCopy{INT_MAX, INT_MAX, k}))
        << "held inside the int range";
}

TEST(CrystalProgressBar, DrawTextWritesEachCopyAtItsPlace) {
    AttachedBar b;
    b.bar.crystal_bar_set_text_kind(3);
    b.bar.crystal_bar_set_custom_text("ab");
    b.bar.crystal_bar_set_text_effect(2);
    b.bar.crystal_bar_set_text_colour(canvas_rgb(200, 0, 0));
    b.inner->forget_drawing();
    b.bar.crystal_bar_set_text_alignment(9);
    // "ab" measures 12 x 12. Alignment 9 puts it in the right column at 295 - 12 - 3 = 280 and the
    // bottom row at 18 - 12 - 1 = 5.
    const int x = 295 - 12 - 3;
    const int y = 18 - 12 - 1;
    EXPECT_EQ(b.inner->writes, (std::vector<Write>{{"ab", {x - 1, y - 1, kWhite}},
                                                   {"ab", {x + 1, y + 1, kGrey}},
                                                   {"ab", {x, y, canvas_rgb(200, 0, 0)}}}));

    b.inner->forget_drawing();
    // With colour off, the white effect copy stays white and the grey shadow is unchanged. The
    // text (200, 0, 0) greys to 200 / 3 = 66.
    b.bar.crystal_bar_set_colour_enabled(0);
    ASSERT_EQ(b.inner->writes.size(), 3u);
    EXPECT_EQ(b.inner->writes[0].copy.colour, kWhite);
    EXPECT_EQ(b.inner->writes[1].copy.colour, kGrey) << "the shadow grey is fixed";
    EXPECT_EQ(b.inner->writes[2].copy.colour, canvas_rgb(66, 66, 66));

    for (int effect : {0, 6}) {
        b.inner->forget_drawing();
        b.bar.crystal_bar_set_text_effect(effect);
        EXPECT_TRUE(b.inner->writes.empty()) << "effect " << effect;
    }
}

// Hosts of 2, 1 and 0 pixels all give a 0-wide inner canvas. Painting still goes through: at 100 %
// the bar half is a zero-size rectangle, and the percent text is still written.
TEST(CrystalProgressBar, ZeroSizedCanvasStillPaints) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {0, 0}}) {
        AttachedBar b(w, h);
        EXPECT_EQ(b.inner->outer_width(), 0) << w;
        b.bar.crystal_bar_set_text_kind(2);
        b.bar.crystal_bar_set_position(100);
        EXPECT_EQ(b.inner->fills.back(),
                  (GradientRect{GradientMode::vertical, fixed(8)[12], fixed(8)[14], 0, 0, 0, 0}));
        EXPECT_EQ(b.inner->writes.back().text, "100.00%");
    }
}

// --- vertices -------------------------------------------------------------------

TEST(CrystalProgressBar, Color16KeepsTheBits) {
    // The sixteen bits are kept and read as a signed value: 32768 gives -32768, 65024 gives -512
    // and 65535 gives -1.
    const std::vector<std::pair<std::uint16_t, std::int16_t>> cases = {
        {0, 0},        {127 * 256, 32512}, {32767, 32767}, {32768, -32768}, {128 * 256, -32768},
        {65024, -512}, {65280, -256},      {65535, -1},
    };
    for (const auto& [value, want] : cases) {
        EXPECT_EQ(CrystalProgressBar::crystal_bar_convert_color16(value), want) << value;
    }
}

TEST(CrystalProgressBar, PackedVerticesByteForByte) {
    using Bytes = platform::Bytes;
    // Each vertex packs into 16 bytes, all little-endian: x and y as 4 bytes each, then the three
    // channels and the last field as 2 bytes each. For example, x = 295 starts with 0x27, 1, and
    // INT_MIN becomes 0, 0, 0, 0x80.
    const std::vector<std::pair<std::vector<GradientVertex>, Bytes>> cases = {
        {{}, {}},
        {{{0, 0, 0, 0, 0, 0}}, Bytes(16, 0)},
        {{{1, 2, 3, 4, 5, 6}}, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 4, 0, 5, 0, 6, 0}},
        // A gradient's two corners: (147, 0) in E7F3E8 and (295, 9) in E1DBE1,
        // channels as channel × 256.
        {{{147, 0, -6400, -3328, -6144, 0}, {295, 9, -7936, -9472, -7936, 0}},
         {147,  0, 0, 0, 0, 0, 0, 0, 0, 0xE7, 0, 0xF3, 0, 0xE8, 0, 0,
          0x27, 1, 0, 0, 9, 0, 0, 0, 0, 0xE1, 0, 0xDB, 0, 0xE1, 0, 0}},
        {{{-1, INT_MIN, 32767, -32768, -1, 1}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0x7F, 0, 0x80, 0xFF, 0xFF, 1, 0}},
    };
    for (const auto& [vertices, want] : cases) {
        EXPECT_EQ(CrystalProgressBar::crystal_bar_pack_vertices(vertices), want)
            << vertices.size() << " vertices";
    }
    // The corners a fill builds are those records.
    const auto corners = updater::crystal_bar_gradient_vertices(
        canvas_rgb(0xE7, 0xF3, 0xE8), canvas_rgb(0xE1, 0xDB, 0xE1), 147, 0, 295, 9);
    // cases[3] is the two-vertex case above.
    EXPECT_EQ(std::vector<GradientVertex>(corners.begin(), corners.end()), cases[3].first);
    const auto white_black = updater::crystal_bar_gradient_vertices(kWhite, 0, -1, -2, 3, 4);
    // 255 × 256 = 65280 does not fit in a signed 16-bit field and is read as -256, so white gives
    // -256 in each channel.
    EXPECT_EQ(white_black[0], (GradientVertex{-1, -2, -256, -256, -256, 0}));
    EXPECT_EQ(white_black[1], (GradientVertex{3, 4, 0, 0, 0, 0}));
}

}  // namespace

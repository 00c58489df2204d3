// Skin engine: the text format, the built-in skins, colour shifts and what
// attaching does to real windows.

#include "platform/ui/skin.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"

namespace {

using platform::ui::Colour;
using platform::ui::SkinTheme;

// The layer's test start: the toolkit without a message loop, once for the
// whole test program (a second call does nothing).
void ensure_toolkit() {
    // ASSERT_TRUE here returns only from this helper, so when the toolkit cannot start the failure
    // is recorded against the suite's set-up and the tests still run.
    ASSERT_TRUE(platform::ui::start_application_for_testing())
        << "the toolkit cannot start (no display?)";
}

// Borrows the string's storage without copying, so the string must outlive the span; passing a
// temporary such as a format_skin result is fine only within the same full expression.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The three-argument wxColour is fully opaque, so these comparisons hold only while the windows
// report opaque colours.
wxColour wx_of(Colour c) {
    return {c.red, c.green, c.blue};
}

// Canonical form, which format_skin must reproduce byte for byte: the magic line first, one key
// per line in this order, upper-case #RRGGBB colours, the point size before a face that may hold
// spaces, and a final line end. The refused cases below are made by editing this text.
const std::string valid_skin =
    "PICTRAWL-SKIN 1\n"
    "name Test\n"
    "ground #102030\n"
    "text #405060\n"
    "face #708090\n"
    "face_text #A0B0C0\n"
    "field #D0E0F0\n"
    "field_text #010203\n"
    "bar #040506\n"
    "font 9 WenQuanYi Zen Hei\n";

// Replaces only the first occurrence; `from` must be present, because find's npos as the position
// makes std::string::replace throw std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Every '\n' becomes "\r\n", the last one included: "a\nb\n" turns into "a\r\nb\r\n".
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// Round trip both ways: the canonical text parses and formats back unchanged, then an edited theme
// survives format then parse as an equal value.
TEST(SkinFormat, ParsesAndWritesTheSameTheme) {
    auto parsed = platform::ui::parse_skin(bytes_of(valid_skin));
    ASSERT_TRUE(parsed.ok()) << parsed.status().message();
    EXPECT_EQ(parsed->name, "Test");
    EXPECT_EQ(parsed->ground, (Colour{0x10, 0x20, 0x30}));
    EXPECT_EQ(parsed->bar, (Colour{0x04, 0x05, 0x06}));
    EXPECT_EQ(parsed->font_points, 9);
    EXPECT_EQ(parsed->font_face, "WenQuanYi Zen Hei");
    EXPECT_EQ(platform::ui::format_skin(*parsed), valid_skin);

    SkinTheme theme = *parsed;
    theme.name = "\xE6\xB5\xB7\xE8\x93\x9D";  // UTF-8 name
    // 36 is the largest size accepted; RefusesBadData shows 37 refused.
    theme.font_points = 36;
    // A channel of 0 and one with the high bit set check two-digit padding and hex case: this face
    // is written as #FF00AB.
    theme.face = {255, 0, 171};
    auto again = platform::ui::parse_skin(bytes_of(platform::ui::format_skin(theme)));
    ASSERT_TRUE(again.ok()) << again.status().message();
    EXPECT_EQ(*again, theme);
}

TEST(SkinFormat, AcceptsLooseButHarmlessLayout) {
    // Each variant differs from the canonical text only in layout. "keys in another order" drops
    // the name line, then adds it back after the bar line. "no final line end" cuts the last '\n'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CRLF line ends", with_crlf(valid_skin)},
        {"comments and blank lines",
         replaced(valid_skin, "name Test\n", "; our test skin\n\nname Test\n\n")},
        {"lower-case hex", replaced(valid_skin, "#A0B0C0", "#a0b0c0")},
        {"no final line end", valid_skin.substr(0, valid_skin.size() - 1)},
        {"keys in another order", replaced(replaced(valid_skin, "name Test\n", ""), "bar #040506\n",
                                           "bar #040506\nname Test\n")},
    };
    for (const auto& [label, text] : cases) {
        auto parsed = platform::ui::parse_skin(bytes_of(text));
        EXPECT_TRUE(parsed.ok()) << label << ": " << parsed.status().message();
    }
}

TEST(SkinFormat, RefusesBadData) {
    // Every case breaks exactly one rule of the otherwise valid text. "zero byte" builds its
    // string with an explicit length so the NUL stays inside it. "too large" adds max_skin_bytes
    // filler bytes, so the total is over the limit by the whole valid text. "only the first line"
    // lacks every key.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"other magic", replaced(valid_skin, "PICTRAWL-SKIN 1", "SKIN 1")},
        {"other version", replaced(valid_skin, "PICTRAWL-SKIN 1", "PICTRAWL-SKIN 2")},
        {"missing key", replaced(valid_skin, "bar #040506\n", "")},
        {"key twice", valid_skin + "text #000000\n"},
        {"unknown key", valid_skin + "accent #000000\n"},
        {"key without value", valid_skin + "bar\n"},
        {"short colour", replaced(valid_skin, "#102030", "#10203")},
        {"colour without #", replaced(valid_skin, "#102030", "1020300")},
        {"non-hex colour", replaced(valid_skin, "#102030", "#10203G")},
        {"font too small", replaced(valid_skin, "font 9 ", "font 5 ")},
        {"font too large", replaced(valid_skin, "font 9 ", "font 37 ")},
        {"font without face", replaced(valid_skin, "font 9 WenQuanYi Zen Hei", "font 9")},
        {"font size not a number", replaced(valid_skin, "font 9 ", "font x9 ")},
        {"name too long", replaced(valid_skin, "name Test", "name " + std::string(64, 'n'))},
        {"empty name", replaced(valid_skin, "name Test", "name ")},
        {"control character in name", replaced(valid_skin, "name Test", "name Te\tst")},
        {"broken UTF-8 in name", replaced(valid_skin, "name Test", "name Te\xC3")},
        {"overlong UTF-8 in face", replaced(valid_skin, "Zen Hei", "Zen \xC0\xAF")},
        {"zero byte", replaced(valid_skin, "Test", std::string("Te\0st", 5))},
        {"too large", valid_skin + std::string(platform::ui::max_skin_bytes, ';')},
        {"only the first line", "PICTRAWL-SKIN 1\n"},
    };
    for (const auto& [label, text] : cases) {
        auto parsed = platform::ui::parse_skin(bytes_of(text));
        EXPECT_FALSE(parsed.ok()) << label;
        // A refusal must also explain itself: an empty message counts as a failure.
        EXPECT_FALSE(parsed.status().message().empty()) << label;
    }
}

// Built-in skins are numbered from 1 to builtin_skin_count. Each one must parse and already be in
// canonical form, so formatting it gives back its stored bytes exactly.
TEST(SkinBuiltins, ThirtyThreeDistinctSkinsInCanonicalForm) {
    std::set<std::string> names;
    // Ground plus face channels per skin; the set collapses repeats, so 33 entries means no two
    // skins share both colours.
    std::set<std::tuple<int, int, int, int, int, int>> palettes;
    for (int n = 1; n <= platform::ui::builtin_skin_count; ++n) {
        const auto data = platform::ui::builtin_skin(n);
        ASSERT_FALSE(data.empty()) << "skin " << n;
        auto parsed = platform::ui::parse_skin(data);
        ASSERT_TRUE(parsed.ok()) << "skin " << n << ": " << parsed.status().message();
        EXPECT_EQ(platform::ui::format_skin(*parsed),
                  std::string(reinterpret_cast<const char*>(data.data()), data.size()))
            << "skin " << n;
        names.insert(parsed->name);
        palettes.insert({parsed->ground.red, parsed->ground.green, parsed->ground.blue,
                         parsed->face.red, parsed->face.green, parsed->face.blue});
    }
    // Both sets reach 33 only when at least 33 skins were read and none repeats a name or a
    // ground-and-face pair.
    EXPECT_EQ(names.size(), 33u);
    EXPECT_EQ(palettes.size(), 33u);
    // Numbers outside 1..33, including zero and negatives, give empty data rather than a skin.
    for (int n : {0, -1, 34, 1000}) {
        EXPECT_TRUE(platform::ui::builtin_skin(n).empty()) << n;
    }
}

// The pack holds a magic line, then for each skin in number order a header "skin <n> <byte
// count>\n" followed by exactly those bytes. A 200-byte skin 1 would start "skin 1 200\n".
TEST(SkinBuiltins, LibraryPackHoldsEverySkin) {
    const auto pack = platform::ui::skin_library_bytes();
    const std::string text(reinterpret_cast<const char*>(pack.data()), pack.size());
    const std::string first = "PICTRAWL-SKINPACK 1\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    std::size_t pos = first.size();
    for (int n = 1; n <= platform::ui::builtin_skin_count; ++n) {
        const auto skin = platform::ui::builtin_skin(n);
        const std::string header =
            "skin " + std::to_string(n) + " " + std::to_string(skin.size()) + "\n";
        ASSERT_EQ(text.substr(pos, header.size()), header) << "skin " << n;
        pos += header.size();
        EXPECT_EQ(text.substr(pos, skin.size()),
                  std::string(reinterpret_cast<const char*>(skin.data()), skin.size()));
        pos += skin.size();
    }
    // The walk must end exactly at the pack's end: nothing may follow the last skin.
    EXPECT_EQ(pos, text.size());
}

// Hue is in degrees and wraps: 360 acts as 0, -120 as 240, and 480 as 120. Brightness is clamped,
// so 500 gives the same white as 100. Grey has no hue, so a hue shift leaves it unchanged. The
// expected values fit brightness added in percentage points of lightness: 64 is about 25 %, plus
// 25 is 50 %, which is 128.
TEST(SkinColours, ShiftsAreExactAndPredictable) {
    const Colour red{255, 0, 0};
    struct Case {
        Colour in;
        int hue, saturation, brightness;
        Colour out;
    };
    const std::vector<Case> cases = {
        {{18, 52, 86}, 0, 0, 0, {18, 52, 86}},
        {{1, 2, 3}, 360, 0, 0, {1, 2, 3}},
        {red, 120, 0, 0, {0, 255, 0}},
        {red, 240, 0, 0, {0, 0, 255}},
        {red, -120, 0, 0, {0, 0, 255}},
        {red, 480, 0, 0, {0, 255, 0}},
        {red, 0, 0, 100, {255, 255, 255}},
        {red, 0, 0, -100, {0, 0, 0}},
        {red, 0, 0, 500, {255, 255, 255}},
        {red, 0, -100, 0, {128, 128, 128}},
        {{128, 128, 128}, 90, 0, 0, {128, 128, 128}},
        {{64, 64, 64}, 0, 0, 25, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        const Colour got = platform::ui::shift_colour(c.in, c.hue, c.saturation, c.brightness);
        // Channels are cast to int so the stream prints numbers even if the channel type is a
        // character type.
        EXPECT_EQ(got, c.out) << "in (" << int(c.in.red) << "," << int(c.in.green) << ","
                              << int(c.in.blue) << ") shift " << c.hue << "/" << c.saturation << "/"
                              << c.brightness << " gave (" << int(got.red) << "," << int(got.green)
                              << "," << int(got.blue) << ")";
    }
}

// A frame holds one window of each kind the skin colours differently. It also holds two windows
// that must keep their own colours: a label whose background the program sets, and a canvas with
// its own back colour.
class SkinWindows : public ::testing::Test {
  protected:
    // Runs once before the suite's first test.
    static void SetUpTestSuite() { ensure_toolkit(); }

    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "skin");
        panel_ = new wxPanel(frame_);
        label_ = new wxStaticText(panel_, wxID_ANY, "label");
        own_label_ = new wxStaticText(panel_, wxID_ANY, "own");
        // Set before any skin is attached; the attach test checks this colour survives both attach
        // and detach.
        own_label_->SetBackgroundColour(wxColour(236, 236, 236));
        button_ = new wxButton(panel_, wxID_ANY, "button");
        edit_ = new wxTextCtrl(panel_, wxID_ANY, "edit");
        canvas_ = new platform::ui::CanvasControl(panel_, wxPoint(0, 0), wxSize(20, 20));
        // A recognisable back colour, so the test can see that attaching a skin leaves canvases
        // untouched.
        canvas_->set_back_colour(platform::ui::canvas_rgb(1, 2, 3));
    }
    void TearDown() override {
        // Null data with size 0 detaches, so no skin leaks into the next test. EXPECT rather than
        // ASSERT lets the frame be deleted even when detaching fails.
        EXPECT_TRUE(platform::ui::attach_skin(nullptr, 0, "", 0, 0, 0).ok());
        // Deleting the frame takes every child window created in SetUp with it.
        delete frame_;
    }

    // Hue defaults to 0, with saturation and brightness fixed at 0, so by default the skin's own
    // colours are attached unchanged.
    static platform::Status attach_builtin(int n, int hue = 0) {
        const auto data = platform::ui::builtin_skin(n);
        return platform::ui::attach_skin(data.data(), data.size(), "", hue, 0, 0);
    }

    // Calls value() directly, relying on every built-in skin parsing, which SkinBuiltins checks.
    static SkinTheme theme_of(int n) {
        return platform::ui::parse_skin(platform::ui::builtin_skin(n)).value();
    }

    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
    wxStaticText* label_ = nullptr;
    wxStaticText* own_label_ = nullptr;
    wxButton* button_ = nullptr;
    wxTextCtrl* edit_ = nullptr;
    platform::ui::CanvasControl* canvas_ = nullptr;
};

TEST_F(SkinWindows, AttachColoursEveryWindowByKindAndDetachRestores) {
    // Attaching colours windows that already exist; a second attach replaces the colours;
    // detaching returns them to the toolkit's defaults.
    ASSERT_TRUE(attach_builtin(13).ok());
    const SkinTheme steel = theme_of(13);
    ASSERT_TRUE(platform::ui::current_skin().has_value());
    EXPECT_EQ(platform::ui::current_skin()->name, steel.name);

    EXPECT_EQ(frame_->GetBackgroundColour(), wx_of(steel.ground));
    EXPECT_EQ(panel_->GetBackgroundColour(), wx_of(steel.ground));
    EXPECT_EQ(label_->GetForegroundColour(), wx_of(steel.text));
    EXPECT_EQ(button_->GetBackgroundColour(), wx_of(steel.face));
    EXPECT_EQ(button_->GetForegroundColour(), wx_of(steel.face_text));
    EXPECT_EQ(edit_->GetBackgroundColour(), wx_of(steel.field));
    EXPECT_EQ(edit_->GetForegroundColour(), wx_of(steel.field_text));
    // The skin's point size reaches the windows' fonts too.
    EXPECT_EQ(label_->GetFont().GetPointSize(), steel.font_points);
    EXPECT_EQ(own_label_->GetBackgroundColour(), wxColour(236, 236, 236))
        << "a colour the program set itself stays";
    EXPECT_EQ(canvas_->back_colour(), platform::ui::canvas_rgb(1, 2, 3)) << "canvases draw alone";

    // Another skin replaces what the first one set.
    ASSERT_TRUE(attach_builtin(7).ok());
    EXPECT_EQ(frame_->GetBackgroundColour(), wx_of(theme_of(7).ground));
    EXPECT_EQ(button_->GetBackgroundColour(), wx_of(theme_of(7).face));

    // After detaching, no background or foreground colour is marked as set. The windows go back to
    // defaults instead of keeping the last skin's colours.
    ASSERT_TRUE(platform::ui::attach_skin(nullptr, 0, "", 0, 0, 0).ok());
    EXPECT_FALSE(platform::ui::current_skin().has_value());
    EXPECT_FALSE(frame_->UseBgCol());
    EXPECT_FALSE(button_->UseBgCol());
    EXPECT_FALSE(label_->UseForegroundColour());
    EXPECT_EQ(own_label_->GetBackgroundColour(), wxColour(236, 236, 236));
}

TEST_F(SkinWindows, RefusedDataChangesNothing) {
    ASSERT_TRUE(attach_builtin(13).ok());
    // "#12" is a short colour, so parsing fails before anything is applied.
    const std::string garbage = "PICTRAWL-SKIN 1\nname broken\nground #12\n";
    const auto status = platform::ui::attach_skin(
        reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size(), "", 0, 0, 0);
    EXPECT_FALSE(status.ok());
    // A refused attach keeps both the previous current skin and the colours the windows already
    // show.
    EXPECT_EQ(platform::ui::current_skin()->name, theme_of(13).name);
    EXPECT_EQ(frame_->GetBackgroundColour(), wx_of(theme_of(13).ground));
}

TEST_F(SkinWindows, HueShiftAppliesToTheWindowColours) {
    // The expected colour comes from shift_colour with the same hue and zero saturation and
    // brightness. current_skin reports the shifted theme, not the colours written in the data.
    ASSERT_TRUE(attach_builtin(13, 180).ok());
    const SkinTheme steel = theme_of(13);
    const Colour shifted = platform::ui::shift_colour(steel.ground, 180, 0, 0);
    EXPECT_NE(shifted, steel.ground);
    EXPECT_EQ(frame_->GetBackgroundColour(), wx_of(shifted));
    EXPECT_EQ(platform::ui::current_skin()->ground, shifted);
}

// A window made after attaching is not coloured by itself. apply_current_skin on a frame also
// reaches its children, as the button shows.
TEST_F(SkinWindows, LaterWindowsTakeTheSkinWhenApplied) {
    ASSERT_TRUE(attach_builtin(13).ok());
    auto* later = new wxFrame(nullptr, wxID_ANY, "later");
    auto* later_button = new wxButton(later, wxID_ANY, "b");
    EXPECT_FALSE(later->UseBgCol());
    platform::ui::apply_current_skin(later);
    EXPECT_EQ(later->GetBackgroundColour(), wx_of(theme_of(13).ground));
    EXPECT_EQ(later_button->GetBackgroundColour(), wx_of(theme_of(13).face));
    delete later;  // the skin forgets destroyed windows
    // Detaching after the later frame is gone must not touch it, and must still reset the
    // fixture's frame.
    ASSERT_TRUE(platform::ui::attach_skin(nullptr, 0, "", 0, 0, 0).ok());
    EXPECT_FALSE(frame_->UseBgCol());
}

}  // namespace

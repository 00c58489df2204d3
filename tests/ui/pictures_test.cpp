// Pictures: the committed JPEG files decode through libjpeg with the right
// sizes, damaged data is refused, and picture-button faces carry their
// colours and captions.

#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/button_faces.h"
#include "platform/ui/jpeg_image.h"
#include "resources/resources.h"

namespace {

using namespace platform::literals;

// The layer's test start: the toolkit without a message loop, once for the
// whole test program (a second call does nothing).
void ensure_toolkit() {
    // The function returns void, so ASSERT_TRUE may be used here. A failure is reported against
    // the suite's setup.
    ASSERT_TRUE(platform::ui::start_application_for_testing())
        << "the toolkit cannot start (no display?)";
}

// This is a city-block distance over RGB, from 0 to 765. For example, (240,240,240) against
// (250,150,40) gives 10+90+200 = 300.
int distance(const wxImage& image, int x, int y, const wxColour& c) {
    return std::abs(image.GetRed(x, y) - c.Red()) + std::abs(image.GetGreen(x, y) - c.Green()) +
           std::abs(image.GetBlue(x, y) - c.Blue());
}

// Pixels nearer to the lettering colour than to the face colour.
int lettering_pixels(const wxImage& image, const platform::ui::ButtonFaceStyle& style) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // The bool adds 1 per pixel. A pixel at equal distance from both colours counts as
            // face.
            count += distance(image, x, y, style.lettering) < distance(image, x, y, style.face);
        }
    }
    return count;
}

class PictureTest : public ::testing::Test {
  protected:
    // This runs once, before the suite's first test, so every test here finds the toolkit started.
    static void SetUpTestSuite() { ensure_toolkit(); }
};

TEST_F(PictureTest, ToolbarStripHoldsSeventeenDistinctPictures) {
    const auto data = resources::get("pictures/toolbar_strip.jpg");
    ASSERT_FALSE(data.empty());
    const auto strip = platform::ui::decode_jpeg(data);
    ASSERT_TRUE(strip.has_value());
    ASSERT_EQ(strip->GetHeight(), 16);
    // The strip holds 17 cells of 16 by 16 side by side, so it is 272 pixels wide.
    ASSERT_EQ(strip->GetWidth(), 17 * 16);
    // A pixel more than 60 away from this light ground counts as drawn.
    const wxColour ground(240, 240, 240);
    // Each cell's raw RGB bytes go into a set. Equal cells collapse, so the set reaches 17 only
    // when every cell differs in at least one byte.
    std::set<std::vector<unsigned char>> cells;
    for (int cell = 0; cell < 17; ++cell) {
        int drawn = 0;
        std::vector<unsigned char> pixels;
        for (int y = 0; y < 16; ++y) {
            for (int x = cell * 16; x < cell * 16 + 16; ++x) {
                drawn += distance(*strip, x, y, ground) > 60 ? 1 : 0;
                pixels.push_back(strip->GetRed(x, y));
                pixels.push_back(strip->GetGreen(x, y));
                pixels.push_back(strip->GetBlue(x, y));
            }
        }
        // A cell needs more than 25 of its 256 pixels drawn.
        EXPECT_GT(drawn, 25) << "picture " << cell << " is empty";
        cells.insert(pixels);
    }
    EXPECT_EQ(cells.size(), 17u) << "every picture differs from the others";
}

TEST_F(PictureTest, SidePictureIsABlueGlobeWithOrangeArrows) {
    const auto side = platform::ui::decode_jpeg(resources::get("pictures/side_globe.jpg"));
    ASSERT_TRUE(side.has_value());
    ASSERT_EQ(side->GetWidth(), 100);
    ASSERT_EQ(side->GetHeight(), 240);
    // A spot on the globe between its grid lines.
    EXPECT_GT(side->GetBlue(42, 102), side->GetRed(42, 102) + 60) << "the globe is blue";
    int orange = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 100; ++x) {
            // A pixel counts as orange within distance 60 of (250,150,40). The arrows need more
            // than 300 of the 24000 pixels.
            orange += distance(*side, x, y, wxColour(250, 150, 40)) < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(orange, 300) << "the arrows are orange";
}

TEST_F(PictureTest, DecodeRefusesBadDataAndRoundTripsEncoding) {
    const auto strip = resources::get("pictures/toolbar_strip.jpg");
    // These bytes start like a JPEG file (start-of-image, then an APP0 marker) but stop after a
    // few bytes of junk.
    const std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> truncated(strip.begin(), strip.begin() + strip.size() / 2);
    // A null pointer with a nonzero size is refused, and so is a real pointer with size zero.
    EXPECT_FALSE(platform::ui::decode_jpeg(nullptr, 10).has_value());
    EXPECT_FALSE(platform::ui::decode_jpeg(strip.data(), 0).has_value());
    EXPECT_FALSE(platform::ui::decode_jpeg(garbage).has_value());
    EXPECT_FALSE(platform::ui::decode_jpeg(truncated).has_value());

    // An 8 by 8 picture of one colour must survive encoding at quality 90 to within a distance of
    // 12 at its centre.
    wxImage small(8, 8);
    small.SetRGB(wxRect(0, 0, 8, 8), 200, 30, 30);
    std::vector<std::uint8_t> encoded = platform::ui::encode_jpeg(small, 90);
    ASSERT_FALSE(encoded.empty());
    const auto decoded = platform::ui::decode_jpeg(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->GetWidth(), 8);
    EXPECT_LT(distance(*decoded, 4, 4, wxColour(200, 30, 30)), 12);
    // A header that claims a picture past the cap is refused before decoding.
    for (std::size_t i = 0; i + 8 < encoded.size(); ++i) {
        // In a baseline start-of-frame segment, FF C0 is followed by two length bytes and one
        // precision byte. That puts height at i+5..i+6 and width at i+7..i+8, and both are set to
        // 65535. The loop bound keeps i+8 inside the buffer, and only the first such marker is
        // changed.
        if (encoded[i] == 0xFF && encoded[i + 1] == 0xC0) {  // start of frame: height, width
            encoded[i + 5] = 0xFF;
            encoded[i + 6] = 0xFF;
            encoded[i + 7] = 0xFF;
            encoded[i + 8] = 0xFF;
            break;
        }
    }
    EXPECT_FALSE(platform::ui::decode_jpeg(encoded).has_value());
    // An empty image encodes to no bytes at all.
    EXPECT_TRUE(platform::ui::encode_jpeg(wxImage(), 90).empty());
}

TEST_F(PictureTest, ButtonFacesCarryStateColoursAndTheirCaption) {
    const auto faces = platform::ui::render_button_faces(104, 22, "重新测试网络"_gbk);
    const std::vector<std::pair<const wxBitmap*, platform::ui::ButtonFaceStyle>> states = {
        {&faces.normal, platform::ui::normal_face_style()},
        {&faces.hot, platform::ui::hot_face_style()},
        {&faces.pressed, platform::ui::pressed_face_style()},
        {&faces.disabled, platform::ui::disabled_face_style()},
    };
    const char* names[] = {"normal", "hot", "pressed", "disabled"};
    for (std::size_t i = 0; i < states.size(); ++i) {
        const auto& [bitmap, style] = states[i];
        ASSERT_TRUE(bitmap->IsOk()) << names[i];
        const wxImage image = bitmap->ConvertToImage();
        ASSERT_EQ(image.GetWidth(), 104) << names[i];
        ASSERT_EQ(image.GetHeight(), 22) << names[i];
        // The points (3,3) and (100,18) lie near opposite corners, away from the caption. They
        // must be exactly the face colour, at distance 0.
        EXPECT_EQ(distance(image, 3, 3, style.face), 0) << names[i] << " face";
        EXPECT_EQ(distance(image, 100, 18, style.face), 0) << names[i] << " face";
        // More than 40 pixels must lean toward the lettering colour, which shows the caption was
        // drawn in each state.
        EXPECT_GT(lettering_pixels(image, style), 40)
            << names[i] << ": the caption left its glyphs";
    }
    // The hot face is bluer than it is red, and the pressed face is redder than it is blue.
    EXPECT_GT(platform::ui::hot_face_style().face.Blue(),
              platform::ui::hot_face_style().face.Red());
    EXPECT_GT(platform::ui::pressed_face_style().face.Red(),
              platform::ui::pressed_face_style().face.Blue());

    const auto confirm = platform::ui::render_confirm_faces();
    for (const wxBitmap* bitmap : {&confirm.normal, &confirm.hot, &confirm.pressed}) {
        ASSERT_TRUE(bitmap->IsOk());
        EXPECT_EQ(bitmap->GetWidth(), 72);
        EXPECT_EQ(bitmap->GetHeight(), 22);
    }
    // Confirm faces come in three states only, so the disabled bitmap is left invalid.
    EXPECT_FALSE(confirm.disabled.IsOk());
    EXPECT_GT(
        lettering_pixels(confirm.pressed.ConvertToImage(), platform::ui::pressed_face_style()), 15);

    // A zero width and a negative height still yield a 1 by 1 bitmap.
    const auto tiny = platform::ui::render_button_faces(0, -3, "x");
    EXPECT_EQ(tiny.normal.GetWidth(), 1);
    EXPECT_EQ(tiny.normal.GetHeight(), 1);
}

}  // namespace

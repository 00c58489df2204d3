// Pictures from bytes: JPEG through libjpeg, BMP through the toolkit; what is
// no picture is refused.

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/picture.h"
#include "resources/resources.h"

namespace platform::ui {
namespace {

// A 2 x 1 24-bit BMP: a red pixel, then a blue one.
std::vector<std::uint8_t> two_pixel_bmp() {
    std::vector<std::uint8_t> b = {
        'B', 'M', 62,  0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  // file header
        40,  0,   0,   0,    2,    0, 0, 0,    1,    0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 8,
        0,   0,   0,   0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // info header
        0,   0,   255, 255,  0,    0, 0, 0};                                          // BGR BGR pad
    return b;
}

TEST(PictureDecode, ReadsJpegAndBmpAndRefusesTheRest) {
    const auto strip = resources::get("pictures/toolbar_strip.jpg");
    ASSERT_FALSE(strip.empty());
    const std::optional<Picture> jpeg = Picture::decode(strip);
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->width(), 17 * 16);
    EXPECT_EQ(jpeg->height(), 16);
    EXPECT_EQ(jpeg->crop(Rect{16, 0, 16, 16}).width(), 16);

    const std::vector<std::uint8_t> bmp_bytes = two_pixel_bmp();
    const std::optional<Picture> bmp = Picture::decode(bmp_bytes);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->pixel(0, 0), (Colour{255, 0, 0}));
    EXPECT_EQ(bmp->pixel(1, 0), (Colour{0, 0, 255}));
    EXPECT_EQ(bmp->pixel(2, 0), Colour{}) << "outside the picture";

    const std::vector<std::uint8_t> truncated(strip.begin(), strip.begin() + strip.size() / 3);
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const std::vector<std::uint8_t> broken_bmp(bmp_bytes.begin(), bmp_bytes.begin() + 20);
    for (const auto* data : {&truncated, &text, &broken_bmp}) {
        EXPECT_FALSE(Picture::decode(*data).has_value()) << data->size() << " bytes";
    }
    EXPECT_FALSE(Picture::decode({}).has_value());
}

}  // namespace
}  // namespace platform::ui

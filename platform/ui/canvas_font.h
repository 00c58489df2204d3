#pragma once
// Plain value types of the canvas control, free of wx so that code which only
// drives a canvas through a handle (the progress bar, tests) can hold them.

#include <cstdint>
#include <string>

namespace platform::ui {

// A colour as the system's code computes with it: red in the lowest byte,
// green in the second, blue in the third, the top byte 0.
using CanvasColour = std::uint32_t;

constexpr CanvasColour canvas_rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<CanvasColour>(red) | (static_cast<CanvasColour>(green) << 8) |
           (static_cast<CanvasColour>(blue) << 16);
}
constexpr std::uint8_t red_of(CanvasColour c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t green_of(CanvasColour c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t blue_of(CanvasColour c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// Font of a canvas's text writes. `angle` turns the text counter-clockwise,
// in degrees; `size` is in points; `face_name` is a GBK text. A face that the
// machine lacks falls back to a font that holds the characters.
struct CanvasFont {
    int angle = 0;
    bool bold = false;
    bool italic = false;
    bool strike_out = false;
    bool underline = false;
    int size = 9;
    std::string face_name = "\xCB\xCE\xCC\xE5";  // 宋体 in GBK

    bool operator==(const CanvasFont&) const = default;
};

// Width and height in pixels of a text in a canvas's current font.
struct TextExtent {
    int width = 0;
    int height = 0;
};

enum class CanvasBorder { none, single, sunken };

// Gradient directions as the rectangle fill takes them: horizontal changes
// the colour from left to right, vertical from top to bottom.
enum class GradientMode { horizontal = 0, vertical = 1 };

}  // namespace platform::ui

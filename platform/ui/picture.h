#pragma once
// A picture held in memory (RGB, optionally with alpha). Copies share the
// pixels, which never change once made, so a Picture may be handed between
// threads. JPEG data is decoded through libjpeg; BMP data through the toolkit.
// Window files hand in the toolkit's pictures (wxImage, wxBitmap) directly.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/ui/types.h"

class wxImage;
class wxBitmap;

namespace platform::ui {

class Picture {
  public:
    Picture();  // the empty picture
    // Deep copies of toolkit pictures (window files, picture faces).
    explicit Picture(const wxImage& image);
    explicit Picture(const wxBitmap& bitmap);  // window thread

    // nullopt for data that is no picture we can read.
    static std::optional<Picture> decode(std::span<const std::uint8_t> data);
    // `rgb` holds width * height * 3 bytes, row after row; empty otherwise.
    static Picture from_rgb(int width, int height, std::span<const std::uint8_t> rgb);
    // A picture of one colour.
    static Picture filled(int width, int height, Colour colour);

    bool empty() const;
    int width() const;
    int height() const;
    // The colour at (x, y); black outside the picture.
    Colour pixel(int x, int y) const;
    // The part of the picture inside the rectangle (cut to the picture).
    Picture crop(const Rect& area) const;

    // The pixels for drawing. Read it on the window thread only and never
    // keep a copy elsewhere (the toolkit's picture counts its users without
    // locks).
    const wxImage& image() const;

  private:
    std::shared_ptr<const wxImage> image_;
};

}  // namespace platform::ui

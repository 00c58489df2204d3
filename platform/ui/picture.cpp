/*
 * Wraps a wxImage in a shared_ptr to const, so copies of a Picture share one unchanging image. A
 * null pointer is the empty picture, which every accessor treats as zero size or black. Each
 * factory builds a fresh wxImage before storing it, and the constructors from toolkit pictures
 * copy the pixels so later changes to the source never reach the Picture.
 */
#include "platform/ui/picture.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "platform/ui/jpeg_image.h"

namespace platform::ui {

namespace {
const wxImage& empty_image() {
    // Allocated once and never freed, so the returned reference stays valid even during static
    // destruction.
    static const wxImage* image = new wxImage;
    return *image;
}
}  // namespace

Picture::Picture() = default;

Picture::Picture(const wxImage& image) {
    if (image.IsOk()) {
        image_ = std::make_shared<const wxImage>(image.Copy());
    }
}

Picture::Picture(const wxBitmap& bitmap) {
    if (bitmap.IsOk()) {
        image_ = std::make_shared<const wxImage>(bitmap.ConvertToImage());
    }
}

std::optional<Picture> Picture::decode(std::span<const std::uint8_t> data) {
    // Data starting with these three bytes goes to the JPEG decoder and data starting with "BM"
    // goes to the toolkit's BMP reader. Anything else, including data shorter than two bytes,
    // gives nullopt.
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        std::optional<wxImage> image = decode_jpeg(data.data(), data.size());
        if (!image || !image->IsOk()) {
            return std::nullopt;
        }
        Picture picture;
        picture.image_ = std::make_shared<const wxImage>(std::move(*image));
        return picture;
    }
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        wxLogNull quiet;  // a damaged file is reported by the result alone
        wxMemoryInputStream stream(data.data(), data.size());
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_BMP) || !image.IsOk()) {
            return std::nullopt;
        }
        Picture picture;
        picture.image_ = std::make_shared<const wxImage>(std::move(image));
        return picture;
    }
    return std::nullopt;
}

Picture Picture::from_rgb(int width, int height, std::span<const std::uint8_t> rgb) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return Picture();
    }
    // Not clearing is enough here because the copy overwrites every byte; in filled, SetRGB over
    // the whole rectangle does the same.
    wxImage image(width, height, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    Picture picture;
    picture.image_ = std::make_shared<const wxImage>(std::move(image));
    return picture;
}

Picture Picture::filled(int width, int height, Colour colour) {
    if (width <= 0 || height <= 0) {
        return Picture();
    }
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), colour.red, colour.green, colour.blue);
    Picture picture;
    picture.image_ = std::make_shared<const wxImage>(std::move(image));
    return picture;
}

bool Picture::empty() const {
    return !image_;
}
int Picture::width() const {
    return image_ ? image_->GetWidth() : 0;
}
int Picture::height() const {
    return image_ ? image_->GetHeight() : 0;
}

Colour Picture::pixel(int x, int y) const {
    if (!image_ || x < 0 || y < 0 || x >= image_->GetWidth() || y >= image_->GetHeight()) {
        return Colour{};
    }
    return Colour{image_->GetRed(x, y), image_->GetGreen(x, y), image_->GetBlue(x, y)};
}

Picture Picture::crop(const Rect& area) const {
    if (!image_) {
        return Picture();
    }
    // Example: a 10 x 10 picture cut with (-5, 3, 8, 20) gives the 3 x 7 part at (0, 3). A
    // rectangle wholly outside the picture gives the empty picture.
    const wxRect cut = wxRect(area.x, area.y, area.width, area.height)
                           .Intersect(wxRect(0, 0, image_->GetWidth(), image_->GetHeight()));
    if (cut.IsEmpty()) {
        return Picture();
    }
    Picture picture;
    picture.image_ = std::make_shared<const wxImage>(image_->GetSubImage(cut));
    return picture;
}

const wxImage& Picture::image() const {
    // Returns the shared empty image rather than a temporary, so callers always get a valid
    // reference.
    return image_ ? *image_ : empty_image();
}

}  // namespace platform::ui

#pragma once
// JPEG pictures through libjpeg (libjpeg-turbo), not through wx's own handler.
// Both calls are pure and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <wx/image.h>

namespace platform::ui {

// Largest picture decode_jpeg accepts, counted in pixels; a larger one is
// refused before any pixel memory is taken.
inline constexpr std::size_t max_jpeg_pixels = 32u * 1024u * 1024u;

// Decodes a baseline or progressive JPEG (grey, colour or CMYK) into an RGB
// picture. nullopt for empty, damaged or truncated data and for pictures
// larger than max_jpeg_pixels; never aborts the process.
std::optional<wxImage> decode_jpeg(const std::uint8_t* data, std::size_t size);
std::optional<wxImage> decode_jpeg(std::span<const std::uint8_t> data);

// Encodes an RGB picture (its alpha, if any, is ignored) with the given
// quality 1..100 and full colour resolution (no chroma subsampling), which
// keeps small toolbar pictures sharp. Empty for an invalid picture.
std::vector<std::uint8_t> encode_jpeg(const wxImage& image, int quality);

}  // namespace platform::ui

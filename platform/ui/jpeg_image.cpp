/*
 * Converts between JPEG bytes and wxImage RGB data with libjpeg, decoding from memory and encoding
 * into a memory buffer. Fatal libjpeg errors longjmp back to a setjmp placed in each helper, which
 * then tears down the codec and reports failure. Warnings, which libjpeg gives for truncated or
 * damaged data, also make decoding fail. Decoding refuses pictures that are empty or larger than
 * max_jpeg_pixels, and it converts CMYK input to RGB.
 */
#include "platform/ui/jpeg_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace platform::ui {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the setjmp of the call. Only plain C data lives between
// the setjmp and the jump, so no C++ destructor is skipped.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Nothing is printed; warnings (level -1) are counted, as libjpeg's own
// handler would.
void on_message(j_common_ptr info, int level) {
    if (level < 0) {
        ++info->err->num_warnings;
    }
}

void on_output_message(j_common_ptr) {}

void install_error_manager(ErrorManager& manager) {
    jpeg_std_error(&manager.base);
    manager.base.error_exit = on_error;
    manager.base.emit_message = on_message;
    manager.base.output_message = on_output_message;
}

// Decodes into a malloc'ed RGB buffer; nullptr on any failure.
unsigned char* decode_rgb(const std::uint8_t* data, std::size_t size, int* width, int* height) {
    jpeg_decompress_struct info;
    ErrorManager manager;
    // Volatile, so its value set after setjmp is still defined when an error jumps back and the
    // buffer must be freed.
    unsigned char* volatile pixels = nullptr;
    // The error manager must be in place before jpeg_create_decompress, which may already report
    // errors.
    info.err = &manager.base;
    install_error_manager(manager);
    if (setjmp(manager.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // CMYK and YCCK pictures are decoded as CMYK and turned into RGB in the row loop below. Every
    // other colour space is requested as RGB.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const std::size_t pixel_count =
        static_cast<std::size_t>(info.image_width) * static_cast<std::size_t>(info.image_height);
    // The size check comes before any pixel data is decoded, so a zero-sized or over-limit picture
    // costs only a header read.
    if (pixel_count == 0 || pixel_count > max_jpeg_pixels) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const std::size_t w = info.output_width;
    const std::size_t h = info.output_height;
    const int components = info.output_components;
    // The output dimensions are checked again because they are what gets allocated. Only 3 (RGB)
    // and 4 (CMYK) samples per pixel are handled by the copy loop.
    if (w * h > max_jpeg_pixels || (components != 3 && components != 4)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    pixels = static_cast<unsigned char*>(std::malloc(w * h * 3));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // One scanline of w × components samples from libjpeg's image pool, which
    // jpeg_destroy_decompress frees.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(w * components), 1);
    while (info.output_scanline < info.output_height) {
        // The row index is taken before jpeg_read_scanlines advances output_scanline.
        const std::size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        unsigned char* out = pixels + y * w * 3;
        if (components == 3) {
            std::memcpy(out, row[0], w * 3);
            continue;
        }
        // Adobe writes CMYK inverted; libjpeg hands it on as stored.
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned k = row[0][x * 4 + 3];
            for (int c = 0; c < 3; ++c) {
                // Each channel is scaled by K over 255. For example, C = 200 with K = 128 gives
                // 200 × 128 / 255 = 100, and K = 255 leaves the channel as stored.
                out[x * 3 + c] = static_cast<unsigned char>(row[0][x * 4 + c] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    // A truncated or damaged stream only warns (libjpeg pads it with grey):
    // such a picture is refused rather than shown half.
    const bool damaged = info.err->num_warnings != 0;
    jpeg_destroy_decompress(&info);
    if (damaged) {
        std::free(pixels);
        return nullptr;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return pixels;
}

bool encode_rgb(const unsigned char* rgb, int width, int height, int quality,
                unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info;
    ErrorManager manager;
    info.err = &manager.base;
    install_error_manager(manager);
    if (setjmp(manager.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With *buffer null, libjpeg allocates and grows the output buffer itself; *size is set when
    // compression finishes.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Sampling factors of 1 keep colour at full resolution, with no chroma subsampling.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are taken straight from the packed RGB data, each width × 3 bytes long.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) *
                                                      static_cast<std::size_t>(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<wxImage> decode_jpeg(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    unsigned char* pixels = decode_rgb(data, size, &width, &height);
    if (pixels == nullptr) {
        return std::nullopt;
    }
    // wxImage takes the malloc'ed buffer over and frees it with free().
    return wxImage(width, height, pixels, false);
}

std::optional<wxImage> decode_jpeg(std::span<const std::uint8_t> data) {
    return decode_jpeg(data.data(), data.size());
}

std::vector<std::uint8_t> encode_jpeg(const wxImage& image, int quality) {
    // An image that is not OK, or one with no pixels, yields an empty vector.
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        return {};
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encode_rgb(image.GetData(), image.GetWidth(), image.GetHeight(),
                               std::clamp(quality, 1, 100), &buffer, &size);
    std::vector<std::uint8_t> bytes;
    if (ok && buffer != nullptr) {
        bytes.assign(buffer, buffer + size);
    }
    // The buffer is freed whether or not encoding succeeded, since a failed encode may already
    // have allocated it.
    std::free(buffer);
    return bytes;
}

}  // namespace platform::ui

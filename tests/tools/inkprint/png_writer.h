// Encodes small PNG files for the reader tests with libpng's full
// interface: any colour type and bit depth, interlaced or not, with a
// palette and transparency.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace inkprint::testing {

struct PngImage {
    uint32_t width = 1;
    uint32_t height = 1;
    int color_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    bool interlace = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;      // palette alpha, or one grey / RGB key (16-bit values)
    std::vector<uint8_t> rows;      // height rows as libpng packs them
    bool check_palette = true;      // false: palette indexes past the palette are written as they are
};

inline void AppendBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

inline void FlushNothing(png_structp) {}

// Writes the PNG into *out; false when libpng refused the description.
inline bool EncodePngInto(const PngImage& image, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &AppendBytes, &FlushNothing);
    if (!image.check_palette) png_set_check_for_invalid_index(png, -1);
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type,
                 image.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
    if (!image.trns.empty()) {
        if (image.color_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, image.trns.data(), static_cast<int>(image.trns.size()), nullptr);
        } else {
            png_color_16 key{};
            key.gray = static_cast<png_uint_16>(image.trns[0] << 8 | image.trns[1]);
            if (image.trns.size() >= 6) {
                key.red = static_cast<png_uint_16>(image.trns[0] << 8 | image.trns[1]);
                key.green = static_cast<png_uint_16>(image.trns[2] << 8 | image.trns[3]);
                key.blue = static_cast<png_uint_16>(image.trns[4] << 8 | image.trns[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < image.height; ++y)
            png_write_row(png, image.rows.data() + y * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

inline std::vector<uint8_t> EncodePng(const PngImage& image) {
    std::vector<uint8_t> out;
    if (!EncodePngInto(image, &out)) out.clear();
    return out;
}

}  // namespace inkprint::testing

// Ink names and colours, comparison with reference planes, PNG output.
#include <png.h>

#include <csetjmp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/output_file.h"
#include "decoder/print_model.h"
#include "decoder/stream_decoder.h"

namespace inkdecode {

namespace {

// Colour and density of an ink key.  The colour-select codes are
// 0 black, 1 magenta, 2 cyan, 4 yellow; the two-byte form carries the density
// in its high byte, the extended raster header in the high nibble (1 light,
// 2 dark); 0x40 in the raster header marks the odd half of a split block.
struct InkKind {
    int colour;   // 0, 1, 2, 4, or another low nibble
    int density;  // 0 normal, 1 light, 2 dark, other: unknown
};

InkKind kind_of(uint32_t key) {
    const uint32_t form = key >> 16;
    const uint32_t code = key & 0xFFFF;
    if (form == static_cast<uint32_t>(InkForm::kSelect2))
        return InkKind{static_cast<int>(code & 0xFF), static_cast<int>(code >> 8)};
    if (form == static_cast<uint32_t>(InkForm::kRaster))
        return InkKind{static_cast<int>(code & 0x0F), static_cast<int>((code >> 4) & 0x3)};
    return InkKind{static_cast<int>(code & 0xFF), 0};
}

}  // namespace

std::string ink_name(uint32_t key) {
    const InkKind k = kind_of(key);
    std::string base;
    switch (k.colour) {
        case 0: base = "black"; break;
        case 1: base = "magenta"; break;
        case 2: base = "cyan"; break;
        case 4: base = "yellow"; break;
        default: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "ink %02x", static_cast<unsigned>(key & 0xFFFF));
            return buf;
        }
    }
    if (k.density == 1) return "light " + base;
    if (k.density == 2) return "dark " + base;
    return base;
}

void ink_rgb(uint32_t key, uint8_t rgb[3]) {
    const InkKind k = kind_of(key);
    uint8_t r = 128, g = 128, b = 128;
    switch (k.colour) {
        case 0: r = g = b = 0; break;
        case 1: r = 236, g = 0, b = 140; break;
        case 2: r = 0, g = 174, b = 239; break;
        case 4: r = 255, g = 230, b = 0; break;
        default: break;
    }
    if (k.density == 1) {
        // Light inks: a third of the absorption.
        r = static_cast<uint8_t>(255 - (255 - r) / 3);
        g = static_cast<uint8_t>(255 - (255 - g) / 3);
        b = static_cast<uint8_t>(255 - (255 - b) / 3);
    } else if (k.density == 2) {
        r = static_cast<uint8_t>(r * 3 / 4);
        g = static_cast<uint8_t>(g * 3 / 4);
        b = static_cast<uint8_t>(b * 3 / 4);
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

Comparison compare_page(const Page& page, const std::vector<ReferencePlane>& reference,
                        size_t max_listed) {
    Comparison c;
    auto note = [&](uint32_t ink, int32_t row, int32_t col, uint8_t expected, uint8_t got) {
        if (expected != 0 && got == 0) ++c.missing;
        else if (expected == 0) ++c.extra;
        else ++c.changed;
        if (c.differences.size() < max_listed) c.differences.push_back({ink, row, col, expected, got});
    };
    for (const ReferencePlane& ref : reference) {
        const int32_t h = std::max(ref.height, page.height);
        const int32_t w = std::max(ref.width, page.width);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t col = 0; col < w; ++col) {
                uint8_t e = 0;
                if (r < ref.height && col < ref.width) {
                    const size_t i = static_cast<size_t>(r) * static_cast<size_t>(ref.width) +
                                     static_cast<size_t>(col);
                    if (i < ref.dots.size()) e = ref.dots[i];
                }
                const uint8_t g = page.at(ref.key, r, col);
                if (e != g) note(ref.key, r, col, e, g);
            }
    }
    for (const InkPlane& ink : page.inks) {
        const bool has_ref = std::any_of(reference.begin(), reference.end(),
                                         [&](const ReferencePlane& r) { return r.key == ink.key; });
        if (has_ref) continue;
        for (int32_t r = 0; r < page.height; ++r)
            for (int32_t col = 0; col < page.width; ++col) {
                const uint8_t g = page.at(ink.key, r, col);
                if (g != 0) note(ink.key, r, col, 0, g);
            }
    }
    return c;
}

ReferencePlane reference_from_rows(uint32_t key, const std::vector<std::vector<uint8_t>>& rows,
                                   int bits_per_pixel) {
    ReferencePlane p;
    p.key = key;
    const int bpp = bits_per_pixel == 2 ? 2 : 1;
    const int per_byte = 8 / bpp;
    size_t bytes = 0;
    for (const auto& r : rows) bytes = std::max(bytes, r.size());
    p.width = static_cast<int32_t>(bytes * static_cast<size_t>(per_byte));
    p.height = static_cast<int32_t>(rows.size());
    p.dots.assign(static_cast<size_t>(p.width) * rows.size(), 0);
    const uint8_t mask = static_cast<uint8_t>((1 << bpp) - 1);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < rows[r].size(); ++k)
            for (int m = 0; m < per_byte; ++m)
                p.dots[r * static_cast<size_t>(p.width) + k * static_cast<size_t>(per_byte) +
                       static_cast<size_t>(m)] =
                    static_cast<uint8_t>((rows[r][k] >> (8 - bpp * (m + 1))) & mask);
    return p;
}

namespace {

// libpng's failures come back as a false result with the message of the
// stream's error; nothing is printed.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// Adds the model's current row to the page row's sums: per dot the up_x
// model cells it spans, or the cell it shares with bin_x - 1 others.
void add_row(const PrintModel& model, size_t up_x, size_t bin_x, size_t w, double* sum) {
    for (int c = 0; c < 3; ++c) {
        const double* refl = model.reflectance(c);
        double* s = sum + static_cast<size_t>(c) * w;
        if (up_x > 1) {
            for (size_t x = 0; x < w; ++x)
                for (size_t u = 0; u < up_x; ++u) s[x] += refl[x * up_x + u];
        } else {
            for (size_t x = 0; x < w; ++x) s[x] += refl[x / bin_x];
        }
    }
}

// The rows of the page as RGB: the print model's reflectance, sRGB encoded,
// one pixel per page dot (the mean of the model cells a dot spans, or the
// model cell a dot lies in).  False when libpng fails (it returns here
// through its jump buffer, so nothing in this frame is needed after that).
bool write_png_rows(png_structp png, png_infop info, FILE* file, const Page& page, PrintModel* model,
                    double* sum, uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    const size_t w = static_cast<size_t>(page.width), h = static_cast<size_t>(page.height);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const ModelGrid& g = model->grid();
    const size_t up_x = static_cast<size_t>(g.up_x), bin_x = static_cast<size_t>(g.bin_x);
    const double cells = double(g.up_x) * double(g.up_y);
    int32_t model_row = -1;
    for (size_t r = 0; r < h; ++r) {
        // A page row spans up_y model rows, or bin_y page rows share one.
        std::fill(sum, sum + 3 * w, 0.0);
        const int32_t want = g.up_y > 1 ? model_row + g.up_y : static_cast<int32_t>(r / static_cast<size_t>(g.bin_y));
        const bool fresh = model_row < want;
        while (model_row < want && model->next()) {
            model_row = model->row();
            if (g.up_y > 1) add_row(*model, up_x, bin_x, w, sum);
        }
        if (g.up_y == 1 && fresh) add_row(*model, up_x, bin_x, w, sum);
        if (g.up_y == 1 && !fresh) {
            // Same model row as the previous page row: the same pixels.
            png_write_row(png, rgb);
            continue;
        }
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) rgb[x * 3 + size_t(c)] = srgb_encode(sum[static_cast<size_t>(c) * w + x] / cells);
        png_write_row(png, rgb);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool write_page_png(const Page& page, const std::string& path, std::string* error) {
    std::string message;
    if (error == nullptr) error = &message;
    *error = "cannot write " + path + ": not a page a PNG can hold";
    if (page.width <= 0 || page.height <= 0) return false;
    const size_t w = static_cast<size_t>(page.width), h = static_cast<size_t>(page.height);
    if (w > (size_t{1} << 20) || static_cast<int64_t>(w) * static_cast<int64_t>(h) > kMaxPngDots)
        return false;
    const ModelGrid grid = model_grid(page);
    if (grid.width > kMaxModelWidth || int64_t{grid.width} * grid.height > kMaxModelCells) {
        *error = "cannot write " + path + ": the page is larger than the print model draws (" +
                 std::to_string(kMaxModelWidth) + " model cells a row, " + std::to_string(kMaxModelCells) +
                 " in all)";
        return false;
    }
    // Written beside the name and put in place when complete: a failed write
    // leaves no truncated PNG, and what had the name before stays.
    inktools::OutputFile out;
    if (!out.Open(path == "-" ? "./-" : path, stdout, true, error)) return false;
    FILE* file = out.stream();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &quiet_error, &quiet_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One row at a time: the memory does not grow with the page height.
    PrintModel model(page, ModelWindow{0, 0, grid.width, grid.height}, false);
    std::vector<uint8_t> rgb(w * 3);
    std::vector<double> sum(w * 3);
    bool ok = png != nullptr && info != nullptr &&
              write_png_rows(png, info, file, page, &model, sum.data(), rgb.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        *error = "cannot write " + out.name() + ": " + std::strerror(std::ferror(file) && errno != 0 ? errno : EIO);
        out.Abandon();
        return false;
    }
    return out.Commit(error);
}

}  // namespace inkdecode

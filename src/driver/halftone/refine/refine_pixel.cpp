// Pointer, position and pattern helpers of the band halftoners.
#include "driver/halftone/refine/refine_pixel.h"

#include <algorithm>

#include "driver/halftone/refine/refine_exports.h"

namespace inkdrv::refine {

// A block is two dots wide, so code 7 needs four blocks for one 8-dot pixel and advances on the
// fourth. Code 2 spends three blocks on two 3-dot pixels. The longest row has eight steps, which
// is why nine entries are needed to keep a closing -1.
const int32_t REPEAT_PATTERN_TABLE[16][9] = {
    {2, 2, 2, 2, -1, -1, -1, -1, -1},      // 0
    {1, 1, 1, 1, -1, -1, -1, -1, -1},      // 1: a pixel for 2 dots
    {0, 1, 1, -1, -1, -1, -1, -1, -1},     // 2: a pixel for 3 dots
    {0, 1, 0, 1, -1, -1, -1, -1, -1},      // 3: a pixel for 4 dots
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 4
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 5
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 6
    {0, 0, 0, 1, -1, -1, -1, -1, -1},      // 7: a pixel for 8 dots
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 8
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 9
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 10
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 11
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 12
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 13
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 14
    {0, 0, 0, 0, 0, 0, 0, 1, -1},          // 15: a pixel for 16 dots
};

void get_source_lines(const uint8_t* out[4], const REFINE_STATE_STRUCT_tag* s) {
    const uint8_t* const* rows = s->band.rows;
    if (s->band.lines == 2) {
        for (int i = 0; i < 4; ++i) out[i] = rows[i];
    } else {
        // With one line, rows[1] and rows[3] are not read.
        out[0] = out[1] = rows[0];
        out[2] = out[3] = rows[2];
    }
}

void set_plane_pointers(uint8_t* const* lines_out, uint32_t plane_stride, uint32_t lines, int32_t ink_count,
                        uint8_t* planes[14]) {
    // Nulls come first, so unsupported ink counts, unused slots and a line count of 0 need no
    // handling of their own.
    std::fill(planes, planes + 14, nullptr);
    if (ink_count != 4 && ink_count != 6 && ink_count != 7) return;
    for (int k = 0; k < ink_count; ++k) {
        for (uint32_t n = 0; n < lines && n < 2; ++n)
            planes[2 * k + n] = lines_out[n] + static_cast<size_t>(k) * plane_stride;
        if (lines == 1) planes[2 * k + 1] = planes[2 * k];
    }
}

void get_repeat_pattern(int32_t code, int32_t out[9]) {
    // The band's repeat code may be -1; the filled row then ends at its first entry.
    if (code < 0 || code > 15) {
        std::fill(out, out + 9, -1);
        return;
    }
    std::copy(REPEAT_PATTERN_TABLE[code], REPEAT_PATTERN_TABLE[code] + 9, out);
}

int32_t dither_mask_position(int64_t x, int64_t y, int32_t w, int32_t h, DITHER_POS_STRUCT_tag start) {
    int64_t c = x + start.dx;
    int64_t row = y;
    if (c < 0) {
        // Each step back by two mask widths is one row pair up.
        const int64_t steps = (-c + 2 * int64_t{w} - 1) / (2 * int64_t{w});
        // Rounding the steps up leaves c in 0..2w - 1, as the division and remainder below
        // require: c = -10 with w = 256 takes one step and becomes 502.
        c += steps * 2 * w;
        row -= 2 * steps;
    }
    // Each full width passed moves down one row pair, and h - 2 then wraps the row and drops its
    // lowest bit to reach the even row. For w = h = 256, x = 100, y = 10 and start {192, 36}, c is
    // 292, the row is 10 + 36 + 2 = 48 and the result is 48 x 256 + 2 x 36 = 12360.
    row += start.dy + 2 * (c / w);
    // Adding whole mask heights to a negative row leaves these bits as they
    // are, so the row is masked directly.
    return static_cast<int32_t>((row & (h - 2)) * w + 2 * (c % w));
}

DITHER_MASK_OFFSEST_STRUCT_tag init_dither_offsets(DITHER_MASK_INFO_STRUCT_tag info, int64_t x, int64_t y) {
    DITHER_MASK_OFFSEST_STRUCT_tag o{};
    // A position of 0 is stored as -4, so an offset is not a valid index until
    // advance_dither_offsets has run once.
    for (int k = 0; k < 7; ++k) o.offset[k] = dither_mask_position(x, y, info.width, info.height, info.start[k]) - 4;
    return o;
}

void advance_source_lines(const uint8_t* rows[4], int32_t n) {
    // Rows 0 and 1 may hold the same address after get_source_lines, but they are separate
    // pointers and each must be moved.
    rows[0] += 3 * static_cast<ptrdiff_t>(n);
    rows[1] += 3 * static_cast<ptrdiff_t>(n);
    rows[2] += n;
    rows[3] += n;
}

namespace {

void store_pixels(const DBUFF_STRUCT_tag* offsets, const PIXEL_STRUCT_tag* values, uint8_t* destination, int32_t n,
                  int inks) {
    // Capped at two pixels, because entry 2k + 2 already belongs to the next ink. An n of 0 or
    // less stores nothing.
    for (int32_t i = 0; i < n && i < 2; ++i)
        for (int k = 0; k < inks; ++k) destination[offsets->offset[2 * k + i]] = values->value[2 * k + i];
}

}  // namespace

void store_pixel_7ink(const DBUFF_STRUCT_tag* o, const PIXEL_STRUCT_tag* v, uint8_t* d, int32_t n) { store_pixels(o, v, d, n, 7); }
void store_pixel_6ink(const DBUFF_STRUCT_tag* o, const PIXEL_STRUCT_tag* v, uint8_t* d, int32_t n) { store_pixels(o, v, d, n, 6); }
void store_pixel_4ink(const DBUFF_STRUCT_tag* o, const PIXEL_STRUCT_tag* v, uint8_t* d, int32_t n) { store_pixels(o, v, d, n, 4); }

}  // namespace inkdrv::refine

using namespace inkdrv::refine;

extern "C" {

uint8_t* get_lut_3d(uint8_t* const* luts, int32_t entry_size, int32_t selector, int32_t i, int32_t j, int32_t k) {
    if (luts == nullptr || entry_size <= 0 || entry_size > 8) return nullptr;
    if (i < 0 || j < 0 || k < 0 || i >= LUT_GRID_SIZE || j >= LUT_GRID_SIZE || k >= LUT_GRID_SIZE) return nullptr;
    // Selector 1 takes the first table and every other value the second, so luts needs two
    // entries. k varies fastest: i = 1, j = 2, k = 3 with 8-byte entries lies (66 x 64 + 3) x 8 =
    // 33816 bytes in.
    uint8_t* lut = luts[selector == 1 ? 0 : 1];
    if (lut == nullptr) return nullptr;
    return lut + ((static_cast<size_t>(i) * LUT_GRID_SIZE + j) * LUT_GRID_SIZE + k) * static_cast<size_t>(entry_size);
}

int32_t pre_color_conversion(int32_t v, const COLOR_PRE_TBL_STRUCT_tag* table, int32_t dither) {
    if (table == nullptr) return 0;
    v = std::clamp(v, 0, 255);
    // A threshold equal to the dither value already moves up: index 10 with threshold 1000 gives
    // 10 at dither 999 and 11 at 1000.
    return table->index[v] + (table->threshold[v] <= dither ? 1 : 0);
}

void init_rgb_struct(COLOR_RGB_STRUCT_tag* record) {
    if (record == nullptr) return;
    // The remaining flags keep their values, so the record is not cleared here.
    for (int i = 13; i <= 16; ++i) record->flags[i] = 1;
    for (int i = 30; i <= 33; ++i) record->flags[i] = 1;
}

}

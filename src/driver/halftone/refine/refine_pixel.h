// Pointer, position and pattern helpers that every Refine band halftoner
// uses, and the pixel-level helpers the library offers without calling them.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// Rows per horizontal repeat code: whether the input advances after a block
// (non-zero), -1 ending the row.
extern const int32_t REPEAT_PATTERN_TABLE[16][9];

// The band's four source rows (RGB line 0, RGB line 1, selector line 0,
// selector line 1); with one line the line-1 rows repeat line 0.
void get_source_lines(const uint8_t* out[4], const REFINE_STATE_STRUCT_tag* s);

// Plane pointers, entry 2k + n for ink slot k and output line n: output line
// n + k x plane stride, for k below the ink count (4, 6 or 7 inks) and n
// below the line count; with one line entry 2k + 1 repeats entry 2k.  Other
// entries (all, for other ink counts) are null.
void set_plane_pointers(uint8_t* const* lines_out, uint32_t plane_stride, uint32_t lines, int32_t ink_count,
                        uint8_t* planes[14]);

// Row `code` of REPEAT_PATTERN_TABLE; nine -1 for a code outside 0..15.
void get_repeat_pattern(int32_t code, int32_t out[9]);

// Entry offset of the 2 x 2 cell at column x + dx, line y + dy of the
// interleaved mask (w and h powers of two): the even row of the row pair,
// columns past the width continuing in the next row pair.
int32_t dither_mask_position(int64_t x, int64_t y, int32_t w, int32_t h, DITHER_POS_STRUCT_tag start);

// For each of the seven ink slots, the mask position of (x, y) minus 4 (the
// band halftoners add 4 before every block).
DITHER_MASK_OFFSEST_STRUCT_tag init_dither_offsets(DITHER_MASK_INFO_STRUCT_tag info, int64_t x, int64_t y);

// Each offset on by one cell: (offset + 4) & wrap.
inline void advance_dither_offsets(DITHER_MASK_OFFSEST_STRUCT_tag* offsets, int32_t wrap) {
    for (int32_t& o : offsets->offset) o = (o + 4) & wrap;
}
// The two RGB rows on by n pixels, the two selector rows by n bytes.
void advance_source_lines(const uint8_t* rows[4], int32_t n);
// destination[offsets[2k + i]] = values[2k + i] for pixels i < n and inks k
// of 7, 6 or 4 inks, inks ascending within each pixel.
void store_pixel_7ink(const DBUFF_STRUCT_tag* offsets, const PIXEL_STRUCT_tag* values, uint8_t* destination, int32_t n);
void store_pixel_6ink(const DBUFF_STRUCT_tag* offsets, const PIXEL_STRUCT_tag* values, uint8_t* destination, int32_t n);
void store_pixel_4ink(const DBUFF_STRUCT_tag* offsets, const PIXEL_STRUCT_tag* values, uint8_t* destination, int32_t n);

}  // namespace inkdrv::refine

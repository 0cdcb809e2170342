// Grey curve, per-ink grey tables and the density pass of the colour table.
//
//   build_gray_curve        K amount per grey input level, from the table
//   build_ink_tables        the 16-bit per-ink grey table after the page's
//                           tone curves (part of the rebuild)
//   apply_density           density scale of settings key 0x300 (stage, see
//                           color_stages.h)
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"
#include "driver/color/adjust/image_adjust.h"

namespace inkdrv {

// 0; kResultNotApplicable when the ink table does not apply to the page
// (document kind 4 or a channel offset); kColorBadLayout for an unknown
// layout; kResultAllocFailed or kResultLockFailed; kColorBadArgument for
// null arguments; kResultBadTable for an ink table that cannot be read; or
// the failure of tone_curve_create / tone_curve_line.  The gamma argument is not used: the
// ink table carries its own.
int build_ink_tables(COLOR_TABLE_STRUCT_tag* ctx, const DEVICE_INFO_STRUCT_tag* device,
                     const ADJUST_OPTION_STRUCT_tag* options, int32_t layout, ADJUST_STATE_STRUCT_tag* state,
                     int32_t gamma);

// Re-reads the ink table at count grey points (their first channel, laid
// out as the context's channel order says) into count x C values of out,
// linearly between the two levels around each point.  0, kColorBadArgument
// or kResultBadTable.
int interpolate_ink_tables(const COLOR_TABLE_STRUCT_tag* ctx, uint32_t count, const uint8_t* points,
                           uint16_t* out);

// Density scale s (1/1024) on a table of kind `kind`, its grey curve
// and, for the 16-bit form, the ink table's values (capped at the largest
// value of `depth` bits).  0; kResultBadTable for table kind 0, a negative
// scale, a depth outside 1..16 or a dot-gain pair (a, b) that lets t(v)
// reach 0.
int apply_density_curve(uint8_t* grid, size_t grid_length, int32_t kind, uint8_t* curve, size_t curve_length,
                        int32_t s, int32_t b, int32_t a);
int apply_density_curve16(uint8_t* grid, size_t grid_length, int32_t kind, uint8_t* curve, size_t curve_length,
                          uint16_t* values, size_t values_length, int32_t depth, int32_t s, int32_t b, int32_t a);

// map[u]: the first level whose gain-corrected amount reaches s/1024 times
// that of u (255 when none does).  0, or kResultBadTable for a negative
// scale or a dot-gain pair that lets t(v) reach 0.
int build_ink_limit_map(uint32_t map[256], int32_t s, int32_t b, int32_t a);

}  // namespace inkdrv

// The Refine engine's band dispatch: refine_band stores a call's band words,
// checks them and hands the band to the halftoner of the resolution mode.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// kResultUnsupported at the first band rule that fails, else 0.
int refine_check_band(const REFINE_STATE_STRUCT_tag* s);

// The four rows a band halftoner reads (RGB line 0, RGB line 1, selector
// line 0, selector line 1) from the caller's in[4]: one line repeats line
// 0; with one LUT the RGB rows stand in for the selector rows.  0, or
// kResultUnsupported for missing selector rows with two LUTs,
// kResultBadTable for another LUT count.
int refine_assemble_rows(int lut_count, const uint8_t* const* in, uint32_t lines, const uint8_t* rows[4]);

// One call's band of one or two output lines: band words stored, checked,
// row pointers assembled, dispatched by mode.
int refine_band(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* const* in, uint8_t* const* out,
                uint32_t plane_stride, int32_t first_dot, uint32_t width, uint32_t x0, uint32_t lines,
                uint32_t line_no);

// The band halftoners, one per resolution geometry; each takes the state
// whose band words refine_band has stored and checked, and returns 0.
int refine_band_2x1(REFINE_STATE_STRUCT_tag* s);  // modes 2 and 5
int refine_band_1x1(REFINE_STATE_STRUCT_tag* s);  // mode 0
int refine_band_1x2(REFINE_STATE_STRUCT_tag* s);  // mode 1
int refine_band_4x1(REFINE_STATE_STRUCT_tag* s);  // mode 3

}  // namespace inkdrv::refine

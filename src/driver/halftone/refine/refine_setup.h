// Set-up of the Refine engine: creation and the three load steps that bring
// an instance to ready (ink LUTs, pre-tables and threshold curve; dither
// mask; dot-size tables).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// Resolution mode of a print resolution pair: 5 (720 x 720), 0 (h = v),
// 2 (h = 2v), 3 (h = 4v), 1 (2h = v), 4 (h = 3v), else 6.
int refine_mode_of(int32_t h, int32_t v);
// Dither mask of a mode: 701-704, or -1 for modes 4 and 6.
int refine_mask_id(int mode);
// Ink count of an ink kind, or -1 when the kind is refused.
int refine_ink_count(int32_t ink_kind);

// Words of one error line for the stored width limit W (line width + 1):
// ((W + 60) rounded down to a multiple of 4) + 4.
size_t refine_err_line_words(int32_t width_limit);

// Pre-tables from 64 node positions (both forms).
void refine_build_pre_tables(REFINE_STATE_STRUCT_tag* s, const uint8_t* nodes);

// Dot-size table id of a descriptor: word 153 when not negative, else the
// first id of its data header, else -1.
int refine_smb_id(const COLOR_LUT_STRUCT_tag* d);
// The first table id of a LUT data header, or -1; fields read only within
// the header's own size.
int read_lut_header_ids(const uint8_t* header);

// Body of Refine_HalftoneCreate.
int refine_setup_create(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                        int* next_id, void** handle);
// One load step with the resource (size bytes) the previous step named.
int refine_setup_step(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* resource, size_t size, int* next_id);

}  // namespace inkdrv::refine

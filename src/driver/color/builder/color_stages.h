// The stages the colour-table builder runs, in the order of its steps.  Each
// works on the builder context; resources arrive with their size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"

namespace inkdrv {

// Colour resources: the tagged container (byte 15 is '5') and the
// fixed-layout form (any other byte 15).
int read_tagged_color_resource(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size);
int read_color_resource(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size);

// Pre-conversion tables.
int clut_resource_id(COLOR_TABLE_STRUCT_tag* ctx);
int read_clut_tag(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size, CLUT_STRUCT_tag* clut);
int read_color_matrix(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size);
int free_clut_tables(COLOR_TABLE_STRUCT_tag* ctx);

// Adjustments, rebuild and finishing.
int adjust_lut_colors(COLOR_TABLE_STRUCT_tag* ctx);
int rebuild_lut(COLOR_TABLE_STRUCT_tag* ctx);
int apply_user_curves(COLOR_TABLE_STRUCT_tag* ctx);
int apply_ink_limit(COLOR_TABLE_STRUCT_tag* ctx);
int build_gray_curve(COLOR_TABLE_STRUCT_tag* ctx);
int apply_density(COLOR_TABLE_STRUCT_tag* ctx);

// Head-ID density correction.
int create_id_correction(COLOR_TABLE_STRUCT_tag* ctx, const DEVICE_INFO_STRUCT_tag* device,
                         const HALFTONE_PARAM_STRUCT_tag* halftone, int* next_id, void** handle);
int step_id_correction(void* handle, const void* resource, size_t size, int* next_id);
int finish_id_correction(void* handle);
int release_id_correction(void* handle);

}  // namespace inkdrv

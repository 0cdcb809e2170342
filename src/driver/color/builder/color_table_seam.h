// The one seam between the colour-table builder and what it calls: the
// working-memory functions and the colour stages.  The library's builds use
// color_table_stages() (the memory handle functions and the stages of
// color_stages.h); tests hand color_table_create_with their own set to drive
// the builder's steps with stand-in stages or failing allocations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

struct ColorTableStages {
    // Working memory (moveable-memory handles).
    HandleMemory memory;

    // Colour resources.
    int (*read_tagged_color_resource)(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size);
    int (*read_color_resource)(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size);

    // Pre-conversion tables.
    int (*clut_resource_id)(COLOR_TABLE_STRUCT_tag* ctx);
    int (*read_clut_tag)(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size,
                         CLUT_STRUCT_tag* clut);
    int (*read_color_matrix)(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size);
    int (*free_clut_tables)(COLOR_TABLE_STRUCT_tag* ctx);

    // Adjustments, rebuild and finishing.
    int (*adjust_lut_colors)(COLOR_TABLE_STRUCT_tag* ctx);
    int (*rebuild_lut)(COLOR_TABLE_STRUCT_tag* ctx);
    int (*apply_user_curves)(COLOR_TABLE_STRUCT_tag* ctx);
    int (*apply_ink_limit)(COLOR_TABLE_STRUCT_tag* ctx);
    int (*build_gray_curve)(COLOR_TABLE_STRUCT_tag* ctx);
    int (*apply_density)(COLOR_TABLE_STRUCT_tag* ctx);

    // Head-ID density correction.
    int (*create_id_correction)(COLOR_TABLE_STRUCT_tag* ctx, const DEVICE_INFO_STRUCT_tag* device,
                                const HALFTONE_PARAM_STRUCT_tag* halftone, int* next_id, void** handle);
    int (*step_id_correction)(void* handle, const void* resource, size_t size, int* next_id);
    int (*finish_id_correction)(void* handle);
    int (*release_id_correction)(void* handle);
};

// The library's own binding.
const ColorTableStages& color_table_stages();

// The set a context works with: its own, or the library's when it has none
// (a context filled by hand).
inline const ColorTableStages& stages_of(const COLOR_TABLE_STRUCT_tag* ctx) {
    return ctx != nullptr && ctx->stages != nullptr ? *ctx->stages : color_table_stages();
}

// color_table_create over this set of stages; the set must outlive the
// builder.
int color_table_create_with(const ColorTableStages* stages, const DEVICE_INFO_STRUCT_tag* device,
                            const HALFTONE_PARAM_STRUCT_tag* halftone, const void* reserved, int* next_id,
                            void** handle);

}  // namespace inkdrv

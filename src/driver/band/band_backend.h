// The calls a band processor makes beyond its own page: the colour-table
// builder, the halftone selector and the built-in resource lookup.  The
// library binds them to the real functions (DefaultBandBackend); tests put
// their own behind the same struct to drive the row walk without the colour
// pipeline and the engines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

struct BandBackend {
    // Colour-table builder.
    int (*table_create)(const DEVICE_INFO_STRUCT_tag* device, const HALFTONE_PARAM_STRUCT_tag* halftone,
                        const void* reserved, int* next_id, void** handle);
    int (*table_step)(void* handle, const void* resource, size_t size, int* next_id);
    COLOR_LUT_STRUCT_tag* (*table_lut)(void* handle);
    int (*table_destroy)(void* handle);

    // Halftone selector.
    int (*halftone_create)(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* lut1,
                           const COLOR_LUT_STRUCT_tag* lut2, const void* reserved, int* first_id,
                           void** handle);
    int (*halftone_set_table)(void* handle, const void* resource, size_t size, int* next_id);
    int (*halftone_process)(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                            int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no,
                            int reserved1, const void* reserved2);
    int (*halftone_destroy)(void* handle);

    // Built-in resources: address and size, {null, 0} for an unknown id.
    ResourceBlob (*fetch)(int id);
};

// color_table_*, Halftone_* and find_resource.
const BandBackend& DefaultBandBackend();

}  // namespace inkdrv

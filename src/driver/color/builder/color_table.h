// Colour-table builder: turns a page's device and halftone records into one
// colour table descriptor, fed with built-in resources one at a time.
//
//   color_table_create  names the first resource (the print-mode table, id 0)
//   color_table_step    consumes the resource it asked for and names the next,
//                       until the next id is -1
//   color_table_lut     the finished descriptor
//   color_table_destroy releases everything the build made
//
// Every resource is handed over with its size in bytes, and no stage reads
// past it.  Results are the procedural codes (driver/foundation/results.h)
// and the colour module's own (color_results.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/color/builder/color_results.h"

// One pre-conversion lookup table (cLUT or eCnv): a three-input table of C
// output channels on N1 x N2 x N3 nodes.
struct CLUT_STRUCT_tag {
    int32_t unused;
    void* grid_handle;
    uint8_t* grid;
    int32_t channels;
    int32_t nodes[3];
    int32_t node_pos[3][64];
};

namespace inkdrv {
struct ColorTableStages;
}

// Builder context: one zeroed moveable block; the handle given to callers is
// its locked address.
struct COLOR_TABLE_STRUCT_tag {
    void* own_handle;
    DEVICE_INFO_STRUCT_tag device;        // copy of the caller's record
    HALFTONE_PARAM_STRUCT_tag halftone;   // copy of the caller's record
    int32_t state;                        // step state
    COLOR_LUT_STRUCT_tag* lut;            // the descriptor (locked), null while unlocked
    void* lut_handle;
    void* id_correction;                  // head-ID correction handle, or null
    const inkdrv::ColorTableStages* stages;  // memory and stage functions of this build

    // Print-mode table and the matched row.
    uint16_t doc_type_key;                // DocType index the rows must carry
    uint16_t resource_format;             // byte 15 of the colour resource
    uint16_t default_doc_type;            // the table's default DocType index
    int16_t channel_order[4];             // bytes per point, then positions of R, G, B
    uint16_t mode_table_version;
    int32_t cmm_base;                     // CMM-ID rounded down to a multiple of 1000
    int32_t cmm_id;
    int32_t ht_id;
    int32_t ink_id;
    int32_t clut_id;                      // -1: stage off
    int32_t ecnv_id;                      // -1: stage off
    int32_t csmat_id;                     // -1: stage off
    int32_t smb_id;
    int32_t smb_ex;
    int32_t region_offset[4];             // 0, then the table's three id offsets
    CLUT_STRUCT_tag* clut[2];             // cLUT and eCnv tables
    void* clut_handle[2];
    char ink_set[16];                     // ink-set text of the matched row

    // Filled by the colour-resource readers.
    int32_t k_channel;                    // index of the channel whose code is 0
    int32_t gamma;                        // container gamma x 100
    int32_t hue_shift[3];                 // percent
    int32_t saturation_boost;             // percent
    int32_t max_reduction[4];             // percent; the first three are used
    int32_t two_reduction[3];             // percent (fixed-layout resources)
    int32_t input_matrix[9];              // cspc/csin matrix, 1/16384, row by row
    int32_t has_input_matrix;             // 0: the container carries none (identity)
    uint8_t* grey_axis;                   // N1 x C bytes (graphics pages)
    void* grey_axis_handle;
    uint8_t grey_balance[256];            // first byte 255: no curve

    // Pre-conversion matrix stage (csMat).
    int32_t csmat[9];                     // 1/4096, row by row
    int32_t csmat_gamma;                  // output gamma x 100
};

namespace inkdrv {

// The "no table" id of the band processor (id 0 is a real resource).
inline constexpr int kNoColorTable = -2;

int color_table_check();
int color_table_create(const DEVICE_INFO_STRUCT_tag* device, const HALFTONE_PARAM_STRUCT_tag* halftone,
                       const void* reserved, int* next_id, void** handle);
int color_table_step(void* handle, const void* resource, size_t size, int* next_id);
COLOR_LUT_STRUCT_tag* color_table_lut(void* handle);
int color_table_destroy(void* handle);
int color_table_unlock(void* handle);
int color_table_lock(void* handle);
int color_table_lut_size(void* handle);

// Settings lookup: the value of the first entry with this key, null when the
// key is absent or the count is 0 or negative.  list must not be null.
const void* find_setting(uint32_t key, const SETTINGS_LIST_STRUCT_tag* list);

}  // namespace inkdrv

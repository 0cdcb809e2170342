// The two compiled print-mode tables: media, input resolution and quality
// select the print resolutions, the weave flag and the allowed halftones.
#pragma once

#include <cstdint>

extern "C" {

// One row of a compiled mode table (11 signed 16-bit columns).  A row whose
// media is negative ends the table.
struct MEDIA_MODE_ROW_STRUCT_tag {
    int16_t media;          // media code (keyword table kOptMedia)
    int16_t input_res;      // input resolution (keyword table kOptResolution)
    int16_t print_hres;     // print horizontal resolution, dpi
    int16_t print_vres;     // print vertical resolution, dpi
    int16_t weave;          // 0: row for weave OFF; else for ON/SUPER; OR-ed into the print flags
    int16_t halftone_mask;  // bit 0 code 0, bit 1 code 1, bit 3 code 3
    int16_t bits_per_dot;   // output bits per dot
    int16_t direction_rule; // 0 must be OFF, 1 must be ON, 2 either
    int16_t quality;        // keyword table kOptQuality
    int16_t force_color;    // 1: ink kind forced to colour, kOptionGreyWidening set
    int16_t ink_rule;       // 0/3 ink set 3; 1 any, set to 3; 2 any; 4 =6; 5 =100; 6 =101
};

}  // extern "C"

namespace inkdrv {

extern const MEDIA_MODE_ROW_STRUCT_tag color_mode_table[];
extern const MEDIA_MODE_ROW_STRUCT_tag mono_mode_table[];

// What a row is matched against.  ink_set is in/out: a row with ink-set rule 1
// sets it to 3 when it matches.
struct ModeQuery {
    int32_t media;
    int32_t input_res;
    int32_t quality;      // -1 for an unknown quality word: no row matches
    uint32_t print_flags; // bit 0 weave ON, bit 1 SUPER, bit 2 direction ON
    int32_t ink_set;
};

// The first matching row of the table (scanned up to its end row), or null.
const MEDIA_MODE_ROW_STRUCT_tag* match_mode_row(const MEDIA_MODE_ROW_STRUCT_tag* table,
                                                ModeQuery& query);

// 1 when the halftone code is not allowed by the row (or the row is null), else 0.
int check_halftone(int32_t code, const MEDIA_MODE_ROW_STRUCT_tag* row);

}  // namespace inkdrv

// Option words of the weave engine, decoded from the option items of weave
// table 1014.  They decide which form of each printer command the raster
// command formatter sends.
#pragma once

#include <cstdint>

// The 13 option words, in order.  A "flag" word holds 0 or 1 (item value
// non-zero); the other words hold the item's value.
struct OPTION_FLAGS_STRUCT_tag {
    int32_t two_byte_color;      // 1: item 0 is 12: colour selection by code 1 instead of 0
    int32_t hpos_by_paren_e;     // 2: item 2: horizontal start by code 15 instead of position commands
    int32_t cr_after_plane;      // 3: item 1: carriage return after each plane
    int32_t extended_raster;     // 4: item 3: header code 17, resolution command, unit base 14400
    int32_t abs_hpos;            // 5: item 4: absolute horizontal position (code 20)
    int32_t vpos32;              // 6: item 5: 32-bit relative vertical move (code 19)
    int32_t no_hpos_rescale;     // 7: item 6: positions are not rescaled between the resolutions
    int32_t esc06_mode;          // 8: item 7 (value): 1 after every pass, 2 in place of a zero feed
    int32_t paren_e_prologue;    // 9: item 9: code 15 with 0 in the prologue
    int32_t prologue_kind;       // 10: item 8 (value): 0 none, 1 weave mode, 2 data command
    int32_t first_right_blank;   // 11: right blank bytes of the first pass (set by an option call)
    int32_t direction_commands;  // 12: item 10: direction commands (code 22)
    int32_t color_layout;        // 13: item 11 (value 0 to 3): colour codes of the extended header
};

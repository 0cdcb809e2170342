// Raster command formatter of the weave engine.
//
// The pass emission and the page end call the small emitters below; each
// decides from the context which form of a command the printer wants, fills a
// parameter record and calls put_command, the one point where raster-level
// bytes enter command_sink.  Every function takes the context first and
// answers 1 for success and 0 for failure; an emitter whose put_command fails
// sets error 7 (WEAVE_ERR_COMMAND).  An emitter that has nothing to send
// answers 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_records.h"

// Command codes of put_command.
enum COMMAND_ENUM_TAG : int32_t {
    CMD_COLOR_SELECT = 0,        // 1B 72 c
    CMD_COLOR_SELECT_2 = 1,      // 1B 28 72 02 00 c0 c1
    CMD_NONE = 2,                // refused
    CMD_RASTER_DATA = 3,         // the data bytes themselves
    CMD_RASTER_HEADER_STD = 4,   // 1B 2E ...
    CMD_WEAVE_MODE = 5,          // 1B 28 69 01 00 m
    CMD_PAREN_V16 = 6,           // 1B 28 56 02 00 u16
    CMD_REL_VPOS16 = 7,          // 1B 28 76 02 00 u16
    CMD_DOLLAR16 = 8,            // 1B 24 u16
    CMD_REL_HPOS = 9,            // 1B 5C u16
    CMD_REL_HPOS_1440 = 10,      // 1B 28 5C 04 00 A0 05 u16
    CMD_FORM_FEED = 11,          // 0C
    CMD_CARRIAGE_RETURN = 12,    // 0D
    CMD_ESC_06 = 13,             // 1B 06
    CMD_PAREN_D16 = 14,          // 1B 28 64 04 00 A0 05 u16
    CMD_PAREN_E = 15,            // 1B 28 65 02 00 position record
    CMD_RESOLUTION = 16,         // 1B 28 44 04 00 u16 v h
    CMD_RASTER_HEADER_EXT = 17,  // 1B 69 c comp bpp u16 u16
    CMD_PAREN_V32 = 18,          // 1B 28 56 04 00 u32
    CMD_REL_VPOS32 = 19,         // 1B 28 76 04 00 u32
    CMD_ABS_HPOS32 = 20,         // 1B 28 24 04 00 u32
    CMD_PAREN_K = 21,            // 1B 28 4B 03 00 00 a b
    CMD_DIRECTION = 22,          // 1B 55 d
    CMD_PAREN_I_DATA = 23,       // 1B 28 69 u16 n, n bytes
};

// Parameter record of put_command: the parameter bytes of the code, in the
// order they are sent (16- and 32-bit values little-endian), and for code 3
// the raster data and its count.
struct COMMAND_PARAM_STRUCT_tag {
    uint8_t bytes[18];
    const uint8_t* data;
    uint16_t data_count;
};

// Colour codes by plane index (the plane's entry in the plane order).
struct INK_COLOR_CODES_STRUCT_tag {
    uint8_t extended0[7];        // code 17, colour layout 0
    uint8_t extended1[7];        // code 17, colour layout 1
    uint8_t extended2[8];        // code 17, colour layout 2
    uint8_t extended3a[7];       // code 17, colour layout 3
    uint8_t extended3b[7];       // code 17, colour layout 3 with plane-offset switch 1
    uint8_t two_byte[6][2];      // code 1
    uint8_t one_byte[4];         // code 0
    uint8_t one_byte_head2[3];   // code 0 with head code 2
};
extern const INK_COLOR_CODES_STRUCT_tag ink_color_codes;

namespace inkdrv {

// Formats command `code` with its parameters and hands the bytes to
// command_sink with the context's host block; answers the sink's result.
// Refuses (0, nothing sent) code 2, codes outside 0..23, codes 0, 1 and 4
// with option word 4 set, codes 16 and 17 with it clear, a code that needs
// parameters without them, and code 23 with a count outside 0..16.
int put_command(WEAVE_CONTEXT_STRUCT_tag* context, COMMAND_ENUM_TAG code,
                const COMMAND_PARAM_STRUCT_tag* params);

// The vertical raster unit: (14400 with option word 4, else 3600) / (v-res /
// nozzle pitch), as a byte.  Fails for a pitch or nozzle resolution below 1.
int weave_unit_byte(const WEAVE_CONTEXT_STRUCT_tag* context, uint8_t* unit);

// Nozzle lines of a raster block of the current zone: parts 1 + 2 + 3 + 5 + 4.
uint16_t weave_block_lines(const WEAVE_CONTEXT_STRUCT_tag* context);

int put_color_select(WEAVE_CONTEXT_STRUCT_tag* context, int plane);
int put_raster_header(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t width, uint8_t vertical_unit,
                      uint16_t lines, int plane, uint8_t compression);
int put_raster_header_ext(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t width, int plane,
                          uint8_t compression, uint16_t lines);
int put_raster_header_std(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t width,
                          uint8_t vertical_unit, uint16_t lines, uint8_t compression);
int put_raster_data(WEAVE_CONTEXT_STRUCT_tag* context, PASS_STRUCT_tag* pass, uint32_t count,
                    const uint8_t* data, int nozzle_line);
int put_weave_mode(WEAVE_CONTEXT_STRUCT_tag* context);
int put_esc_paren_i_data(WEAVE_CONTEXT_STRUCT_tag* context);
int put_raster_resolution(WEAVE_CONTEXT_STRUCT_tag* context);
// Vertical moves add what they send to the pass state's head position.  A
// negative feed, or one that would carry the head position out of 32 bits,
// fails with error 7; a feed too large for one command goes out as several.
int put_rel_vpos(WEAVE_CONTEXT_STRUCT_tag* context, long feed);
int put_rel_vpos32(WEAVE_CONTEXT_STRUCT_tag* context, long feed);
int put_rel_vpos16(WEAVE_CONTEXT_STRUCT_tag* context, long feed);
int put_esc_06(WEAVE_CONTEXT_STRUCT_tag* context);
int put_cr(WEAVE_CONTEXT_STRUCT_tag* context);
int put_esc_paren_e(WEAVE_CONTEXT_STRUCT_tag* context, uint16_t position);
int put_hpos(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t position, int force);
int put_abs_hpos32(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t position, int force);
int put_rel_hpos(WEAVE_CONTEXT_STRUCT_tag* context, uint32_t position);
int put_esc_paren_k(WEAVE_CONTEXT_STRUCT_tag* context, uint8_t a, uint8_t b);
int put_direction(WEAVE_CONTEXT_STRUCT_tag* context, int first_parity);

}  // namespace inkdrv

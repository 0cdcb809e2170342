// Records and constants of the Refine halftone engine, shared by its set-up
// and by all four band halftoners (modes 0, 1, 2/5 and 3).  This is the one
// description of the engine's band work area: every band halftoner includes
// it, and a change here applies to all of them.
//
// Choices fixed here for every band halftoner:
//   - Pointers are native pointers; records are copied as structs.
//   - The band words are the sixteen fields of REFINE_BAND_STRUCT_tag, in
//     that order (colour kind first, the reserved word 0 before the previous
//     end column).
//   - Error lines: memory line 2s belongs to the medium-dot generator of ink
//     slot s and memory line 2s + 1 to its small-dot generator; the pointer
//     table lists the small-dot lines of slots 0-6 first (pointers 0-6), then
//     the medium-dot lines (pointers 7-13).  Each pointer addresses column 0
//     of its line, kErrLineMargin words after the line's start.
//   - Dither-mask entries are uint16_t (the thresholds are 0..4080, so they
//     read the same as signed 16-bit values).
//   - The threshold curve has 512 entries; the set-up writes the first 256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/foundation/results.h"
#include "driver/halftone/halftone_engines.h"
#include "inkdrv_dot_generators.h"

namespace inkdrv::refine {

// Result codes of the engine beside the shared ones of
// driver/foundation/results.h (kResultUnsupported is 0x200 and
// kResultBadTable 0x300) and the split-table codes of halftone_engines.h.
enum RefineResult : int {
    kRefineMaskCount = 1022,  // a dither mask of the old form with too many entries
    kRefineMaskForm = 1023,   // a dither mask of neither form
};

// One dot's worth of ink: a dot of a size covers its position fully.
inline constexpr int32_t FULL_DOT_LEVEL = 4080;
// Level of a block whose four positions are all fully covered.
inline constexpr int32_t FULL_BLOCK_LEVEL = 4 * FULL_DOT_LEVEL;
// Repeat penalty of the dot generators: PENALTY_BASE x 16 plus 32 x five
// random bits (PENALTY_RAND_MASK >> 1).
inline constexpr uint32_t PENALTY_BASE = 12;
inline constexpr uint32_t PENALTY_RAND_MASK = 63;
// The generators' random word is shifted by RAND_SHIFT_BITS - 1 per call.
inline constexpr uint32_t RAND_SHIFT_BITS = 5;
// Recent-dot history masks: bit b of the last n blocks (one nibble a block).
inline constexpr uint32_t REPEAT_MASK_02 = 0x11;
inline constexpr uint32_t REPEAT_MASK_03 = 0x111;
inline constexpr uint32_t REPEAT_MASK_12 = 0x22;
inline constexpr uint32_t REPEAT_MASK_13 = 0x222;
inline constexpr uint32_t REPEAT_MASK_22 = 0x44;
inline constexpr uint32_t REPEAT_MASK_23 = 0x444;
inline constexpr uint32_t REPEAT_MASK_32 = 0x88;
inline constexpr uint32_t REPEAT_MASK_33 = 0x888;
inline constexpr uint32_t REPEAT_MASK_11 = 0x2;
inline constexpr uint32_t REPEAT_MASK_31 = 0x8;
// Every position of the last n blocks.
inline constexpr uint32_t REPEAT_MASK_X1 = 0xF;
inline constexpr uint32_t REPEAT_MASK_X2 = 0xFF;
// Lines whose number ends in 15 (mod 16) clear the whole gap of a same-line
// call (error-line continuity).
inline constexpr uint32_t LINE_GROUP_MASK = 15;
// Nodes per axis of the dense ink LUT.
inline constexpr int LUT_GRID_SIZE = 64;
// Bytes of one dense LUT: 64^3 entries of 8 bytes plus 4.
inline constexpr size_t kLutBlockBytes = size_t{64} * 64 * 64 * 8 + 4;
// Error lines: words before column 0 of each line.
inline constexpr int kErrLineMargin = 30;
inline constexpr int kErrLineCount = 14;
// Widest line the engine accepts (dots).
inline constexpr int32_t kMaxLineWidth = 1 << 20;

// Work slots used by the engine.
enum : int { SLOT_STATE = 0, SLOT_LUT = 1, SLOT_LINES = 2, SLOT_MASK = 3, kWorkSlots = 20 };

// Bit position of the 2-bit code of dot i of a 16-dot word; the word's low
// byte is the first output byte, first dot in its two high bits.  The three
// -1 entries end the table.
inline constexpr int32_t DOT_SHIFT_TABLE[19] = {6, 4, 2, 0, 14, 12, 10, 8, 22, 20, 18, 16, 30, 28, 26, 24,
                                                -1, -1, -1};

}  // namespace inkdrv::refine

// MT_STATE_STRUCT_tag (the MT19937 state; `next` is an index rather than a
// pointer, so the record stays valid when copied) and RE_STRUCT_tag are part
// of the exported dot generators' interface: inkdrv_dot_generators.h.

// One block of the engine's working memory.
struct WORK_STRUCT_tag {
    uint32_t size;   // bytes
    void* pointer;   // locked address, null while unlocked
    void* handle;    // memory handle, null when the slot is empty
};

// Pre-tables: the dense-grid node at or below each 8-bit value and the
// dither threshold that sends the value to the next node.
struct COLOR_PRE_TBL_STRUCT_tag {
    int32_t index[256];
    int32_t threshold[256];
};

// The same values interleaved, the form the band halftoners read.
struct COLOR_PRE_PAIR_STRUCT_tag {
    int32_t index;
    int32_t threshold;
};

// Grid index of the source LUT being densified.
struct COLOR_GRID_STRUCT_tag {
    int32_t index[256];     // source cell holding each 8-bit value
    int32_t fraction[256];  // position inside the cell, 0..128
    int32_t nodes;          // source nodes per axis
    int32_t entry_size;     // bytes per source entry
    const uint8_t* data;    // source LUT data
};

struct DITHER_POS_STRUCT_tag {
    int32_t dx;
    int32_t dy;
};

// The loaded dither mask (22 words).
struct DITHER_MASK_INFO_STRUCT_tag {
    int32_t width;
    int32_t height;
    int32_t element_size;  // header byte 22
    int32_t element_pad;   // header byte 23
    int32_t reserved4;
    int32_t form;          // header byte 26 (copied, not used)
    int32_t layout;        // header byte 25: 1 plain
    int32_t reserved7;
    DITHER_POS_STRUCT_tag start[7];  // per ink slot
};

// Entry offsets into the mask thresholds, one per ink slot.
struct DITHER_MASK_OFFSEST_STRUCT_tag {
    int32_t offset[7];
};

// The error-line block (sixteen words).
struct REFINE_ERR_LINES_STRUCT_tag {
    int32_t size;                                   // bytes of work slot 2
    int32_t* base;                                  // start of work slot 2
    int32_t* line[inkdrv::refine::kErrLineCount];  // column 0 of each line
};

// The band words: written by refine_band on every call, read by the band
// halftoners.
struct REFINE_BAND_STRUCT_tag {
    int32_t color_kind;          // parameter word 2
    int32_t width_limit;         // line width + 1
    int32_t bits_per_dot;        // parameter word 6
    int32_t repeat_code;         // parameter word 7: -1, 0, 1, 3, 7, 15
    int32_t second_line;         // parameter word 8: 0 or 1
    const uint8_t* const* rows;  // RGB line 0, RGB line 1, selector line 0, selector line 1
                                 // (the state's band_rows once refine_band assembled them)
    uint8_t* const* out;         // output line pointers (plane 0 of each line)
    uint32_t plane_stride;       // bytes from one ink plane of a line to the next
    int32_t first_dot;           // position of the first dot inside its first output byte
    uint32_t width;              // dots
    uint32_t x0;                 // first dot column
    uint32_t lines;              // 1 or 2
    uint32_t line_no;            // first line of this call
    uint32_t prev_line_no;       // first line of the previous call
    int32_t word0;               // reserved, 0
    uint32_t prev_end;           // x0 + width of the previous call
};

// The Refine engine's band work area (work slot 0, zero-filled).
struct REFINE_STATE_STRUCT_tag {
    uint8_t* lut[2];  // dense ink LUTs (8-byte entries); equal with one colour LUT
    int32_t reserved_word;
    int32_t ink_count;
    COLOR_PRE_TBL_STRUCT_tag pre_table;
    COLOR_PRE_PAIR_STRUCT_tag pre_pairs[256];
    int32_t curve[512];  // threshold by block level >> 6
    int32_t mode;        // resolution mode 0..5
    SMB_STRUCT_tag smb[512];      // {small, medium, big}, 0..4080 each
    SMB_STRUCT_tag smb_cum[512];  // {S + M + B, M + B, B}
    DITHER_MASK_INFO_STRUCT_tag mask_info;
    uint16_t* mask;  // w x h + 2 thresholds, row pairs interleaved (work slot 3)
    MT_STATE_STRUCT_tag mt;
    COLOR_GRID_STRUCT_tag grid;
    REFINE_ERR_LINES_STRUCT_tag err;
    REFINE_BAND_STRUCT_tag band;
    // The four rows of the current band, held here by value so that the band
    // words never point into a call frame that has returned.
    const uint8_t* band_rows[4];
};

// The record behind an engine handle.
struct REFINE_INSTANCE_STRUCT_tag {
    HALFTONE_PARAM_STRUCT_tag param;  // the caller's, line_width stored plus one
    COLOR_LUT_STRUCT_tag lut_desc[2];
    WORK_STRUCT_tag slot[inkdrv::refine::kWorkSlots];
    REFINE_STATE_STRUCT_tag* state;  // work slot 0, null until load step 1
    int32_t lut_count;               // 1 or 2
    int32_t load_step;               // load steps run so far
    int32_t method;                  // 7: 2 bits per dot, 8: 1 bit per dot
    void* own_handle;
    int32_t ready;   // 1 once the last load step answered -1 and no step failed
    int32_t failed;  // 1 once a load step failed
};

// Ready-made ink values of a 2 x 2 block: 7 inks x {line 0 left, line 0
// right, line 1 left, line 1 right}.
struct COLOR_CMYK_STRUCT_tag {
    int32_t ink[7][4];
};

// Dot amounts of a 2 x 2 block, ink by ink, positions as above.
struct COLOR_SMB_STRUCT_tag {
    SMB_STRUCT_tag ink[7][4];
};

// Ink slot of a dot generator (slots 4 and 5 take the light-ink branches of
// the 1:1 and 1:2 small-dot generators).
enum INK_ENUM_TAG : int32_t {
    INK_SLOT_0 = 0,
    INK_SLOT_1 = 1,
    INK_SLOT_2 = 2,
    INK_SLOT_3 = 3,
    INK_SLOT_4 = 4,
    INK_SLOT_5 = 5,
    INK_SLOT_6 = 6,
};

// Flag words of the exported init_rgb_struct.
struct COLOR_RGB_STRUCT_tag {
    int32_t flags[34];
};

// Destination byte offsets and byte values of store_pixel_*: entry 2k + i
// for ink k and pixel i.
struct DBUFF_STRUCT_tag {
    int32_t offset[14];
};
struct PIXEL_STRUCT_tag {
    uint8_t value[14];
};

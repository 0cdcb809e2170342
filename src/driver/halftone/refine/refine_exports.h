// Functions of the Refine engine that libinkdrv exports without calling them
// itself: the direct ink input, the encoding curve, the work-slot reset, the
// pixel helpers and the reference dot generators.
#pragma once

#include <cstdint>

#include "driver/foundation/export.h"
#include "driver/halftone/refine/refine_records.h"

extern "C" {

// Empties a work slot (size, pointer and handle 0).
INKDRV_EXPORT void init_workstruct(WORK_STRUCT_tag* slot);

// Reads a 2 x 2 block of ready-made ink bytes from two rows (rows[0], rows[1],
// advanced as pixels are consumed): channels bytes a pixel (4, 6 or 8), each
// value shifted left by shift (0..23).  mode 0: two pixels a line, rows on by
// channels x step; -1: four pixels a line averaged in pairs; 2: a three-call
// cycle spreading two pixels over three blocks; other: one pixel a line for
// both positions, rows on by channels x step.  kResultBadTable for a bad
// channel count, shift or pointer (nothing written); else 0.
INKDRV_EXPORT int input_ink_direct(const uint8_t** rows, COLOR_CMYK_STRUCT_tag* out, int32_t channels, int32_t step,
                                   int32_t mode, int32_t shift);
// Splits every ink value of a block into dot amounts: table[value >> 1],
// the index held to the table's 512 records.
INKDRV_EXPORT void input_ink_get_dither_smb(const COLOR_CMYK_STRUCT_tag* in, COLOR_SMB_STRUCT_tag* out,
                                            const SMB_STRUCT_tag* table);
// Encoding curve kind 0 (0..255 from the concave T0) or 1 (from the convex
// T1) at x, x held to 0..255; any other kind gives 0.
INKDRV_EXPORT double color_lut_encode(double x, int32_t kind);

// Address of dense-LUT entry (i, j, k) of LUT 0 (selector 1) or LUT 1; null
// for an index outside 0..63, a bad entry size or a missing LUT.
INKDRV_EXPORT uint8_t* get_lut_3d(uint8_t* const* luts, int32_t entry_size, int32_t selector, int32_t i, int32_t j,
                                  int32_t k);
// Dense-grid node of an 8-bit value v (held to 0..255) under dither value
// dither: index + 1 when the value's threshold is at most dither.
INKDRV_EXPORT int32_t pre_color_conversion(int32_t v, const COLOR_PRE_TBL_STRUCT_tag* table, int32_t dither);
// Sets flag words 13-16 and 30-33 to 1.
INKDRV_EXPORT void init_rgb_struct(COLOR_RGB_STRUCT_tag* record);

// Reference dot generators of the 2:1 geometry (modes 2 and 5): one ink of
// one 2 x 2 block.  E is the error line (column 0); x the block's first
// column; carries the generator's five carries.  Amounts are held to
// 0..4080.
INKDRV_EXPORT void dotm2x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, uint32_t* dots, const uint32_t* pm);
INKDRV_EXPORT void dots2x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, uint32_t* dots, const uint32_t* pm,
                           const uint32_t* fm);
// Reference dot generators of the 1:1 geometry (mode 0), arguments as the
// 2:1 pair's; dots1x1 takes the ink slot (4 and 5, the light inks, spread
// their own way after a gated walk) before the dot words.
INKDRV_EXPORT void dotm1x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, uint32_t* dots, const uint32_t* pm);
INKDRV_EXPORT void dots1x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, int32_t ink, uint32_t* dots, const uint32_t* pm,
                           const uint32_t* fm);
// The small-dot rules without dot words: the outcome goes to result->bits,
// and the random word is only read.
INKDRV_EXPORT void dots0_2x1(int32_t x, int32_t a0, int32_t a1, int32_t a2, int32_t a3, const uint32_t* r,
                             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve,
                             uint32_t* history, RE_STRUCT_tag* result);

}

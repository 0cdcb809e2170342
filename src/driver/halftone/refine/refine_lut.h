// The Refine engine's dense ink LUTs: each colour LUT descriptor's coarse
// RGB grid turned into a 64 x 64 x 64 table of ink bytes, interpolated in a
// dot-gain density space, then repacked into the 8-byte entries the band
// halftoners read.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// The 64 node positions of the dense grid on each axis.
extern const int32_t LUT_NODE_POSITIONS[64];

// The dot-gain density curve: ink t (1/32 units, 0..8160) to density
// (0..65280 x 100 / b) for the dot gains a (at zero ink) and b (at full ink),
// in percent.  b must be positive.
uint32_t lut_density(uint32_t t, int32_t a, int32_t b);

// Grid index of descriptor k's source LUT into the state's colour grid,
// descriptor k rewritten to the dense grid, then build_lut_3d into LUT k.
// kResultBadTable for a source grid that is not 2..64 strictly increasing
// nodes from 0 to 255 on every axis, or without data; else the build's code.
int prepare_lut_grid(REFINE_INSTANCE_STRUCT_tag* inst, int k);

// Builds the dense LUT (entries of d->channels bytes, packed) from the
// grid's source LUT.  0; kResultBadTable for dot gains other than b = 100 or
// 200 with b <= a, an entry size outside 6..8 or unlike the grid's, a grid
// of other than 2..64 nodes, an inverse search past full ink or a refused
// per-level ink table; a memory code for the scratch block.
int build_lut_3d(uint8_t* lut, const COLOR_LUT_STRUCT_tag* d, const COLOR_GRID_STRUCT_tag* grid,
                 const int32_t* pos);

// Rewrites the built entries of every LUT in place into the band layout:
// six inks 8 bytes {LE32(b0 << 24 | b1 << 16 | b2 << 8 | b3), LE32(b5 << 24 |
// b4 << 16)}; four inks 4 bytes; seven inks 8 bytes with b6, b7 in word 1;
// other ink counts unchanged.
void refine_repack_lut(uint8_t* const* luts, int lut_count, int ink_count, int entry_size);

}  // namespace inkdrv::refine

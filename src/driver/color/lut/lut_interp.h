// Tetrahedral interpolation on non-uniform node grids, and the resampling of
// a colour table onto new nodes.
//
// A three-input table has N1 x N2 x N3 nodes of C bytes; node (i, j, k) is
// grid index (i x N2 + j) x N3 + k.  A four-input table adds a fourth axis
// as the fastest-running index.  Node positions are bytes, strictly
// increasing from 0 to 255 on every axis; a table whose node lists break
// that rule is refused (kResultBadTable) before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"

namespace inkdrv {

// Whether the descriptor holds a usable table: a grid, 1..16 channels, 2..64
// nodes on each axis in use (the fourth axis is in use when its count is
// above 1) with positions strictly increasing from 0 to 255.
bool lut_table_valid(const COLOR_LUT_STRUCT_tag* lut);

// Evaluates count points of `in` (laid out as the context's channel order
// says) through the descriptor's grid into count x C bytes of `out`.
// 0; kColorBadArgument for null arguments or a bad channel order;
// kResultBadTable for a bad table.
int interpolate_lut(const COLOR_TABLE_STRUCT_tag* ctx, uint32_t count, const uint8_t* in, uint8_t* out);

// One point, C bytes to out.  Inputs are taken in 0..255.  0,
// kColorBadArgument or kResultBadTable.
int evaluate_lut3(const COLOR_LUT_STRUCT_tag* lut, int32_t x, int32_t y, int32_t z, uint8_t* out);
int evaluate_lut4(const COLOR_LUT_STRUCT_tag* lut, int32_t a, int32_t b, int32_t c, int32_t d, uint8_t* out);

// Resamples the table onto n nodes per axis at `positions` (n values
// strictly increasing from 0 to 255) and installs the new grid.  0;
// kResultAllocFailed or kResultLockFailed for the new grid,
// kResultUnlockFailed or kResultFreeFailed from releasing the old one;
// kColorBadNodeList for a bad node list; kResultBadTable for a bad table.
int resample_lut(COLOR_LUT_STRUCT_tag* lut, int32_t n, const int32_t* positions);

}  // namespace inkdrv

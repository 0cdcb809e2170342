// The block cores of the band halftoners, one per resolution geometry.
// Each makes the big dots of slots 0, 1, 3, 4, 5 and every dot of slot 2
// from the dither mask, then runs the geometry's medium- and small-dot
// generators for slots 0, 1, 3, 4, 5 (in that order, medium first) for dot
// indexes k and k + 1.  kFlat: one amount set (ink[0]) for all four
// positions, slots whose amount is 0 left out of the mask stage.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_frame.h"

namespace inkdrv::refine {

// Mode 0: equal horizontal and vertical resolution (360 x 360).
template <bool kFlat>
void refine_block_1x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);

// Mode 1: vertical resolution twice the horizontal (360 x 720).
template <bool kFlat>
void refine_block_1x2(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);

// Modes 2 (horizontal resolution twice the vertical) and 5 (720 x 720).
template <bool kFlat>
void refine_block_2x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);

// Mode 3: horizontal resolution four times the vertical (2880 x 720).
template <bool kFlat>
void refine_block_4x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);

}  // namespace inkdrv::refine

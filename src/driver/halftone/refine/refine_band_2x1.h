// The band halftoner of modes 2 (horizontal resolution twice the vertical)
// and 5 (720 x 720 dpi).
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_frame.h"

namespace inkdrv::refine {

// The block core: big dots of slots 0, 1, 3, 4, 5 and every dot of slot 2
// from the dither mask, then the medium- and small-dot generators of slots
// 0, 1, 3, 4, 5 (in that order, medium first) for dot indexes k and k + 1.
// kFlat: one amount set (ink[0]) for all four positions.
template <bool kFlat>
void refine_block_2x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);

}  // namespace inkdrv::refine

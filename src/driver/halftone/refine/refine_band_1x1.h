// The band halftoner of mode 0 (equal horizontal and vertical resolution,
// the 360 x 360 photo modes).
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_frame.h"

namespace inkdrv::refine {

// The mode-0 block core: big dots of slots 0, 1, 3, 4, 5 and every dot of
// slot 2 from the dither mask, then block_dotm1x1 and block_dots1x1 for
// slots 0, 1, 3, 4, 5 (in that order, medium first) for dot indexes k and
// k + 1.  kFlat: one amount set (ink[0]) for all four positions, slots whose
// amount is 0 left out of the mask stage.
template <bool kFlat>
void refine_block_1x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k);

}  // namespace inkdrv::refine

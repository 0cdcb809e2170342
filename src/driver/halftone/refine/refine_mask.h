// Dither masks of the Refine engine: the 16-bit threshold arrays that place
// the big dots (and every dot of ink slot 2), tiled over the page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// Reads a dither-mask resource of `size` bytes into the state's mask
// description and work slot 3 (w x h x 2 + 4 bytes, row pairs interleaved,
// entries 0 and 1 repeated after the w x h thresholds).  The new form
// (signature CF F9 2E 47, version 3) and the old form ("0123") are read.
// 0; kResultBadTable for a mask that is not w x h with w and h non-zero
// powers of two, h >= 2, 2-byte elements and data within size (the new
// form), or a bad count or ink count (the old form); kRefineMaskForm for
// neither form; kRefineMaskCount for an old-form count above 131074;
// kResultAllocFailed or kResultLockFailed for the slot.
int load_dither_mask(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* resource, size_t size);

// Entry index of column x, row y in the interleaved layout of a mask w wide.
inline size_t mask_entry(size_t w, size_t x, size_t y) {
    return w * (y - (y & 1)) + 2 * x + (y & 1);
}

}  // namespace inkdrv::refine

// What the two colour-resource readers share: block handling on the
// descriptor and the context, the checks of a node grid, and the mono path
// that turns the grey diagonal of a table into black ink only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"

namespace inkdrv::color_resource {

inline constexpr int kMaxChannels = 16;
inline constexpr int kMaxNodes = 64;

// True when bytes [offset, offset + length) lie inside a resource of `size`
// bytes (no overflow for any offset or length).
inline bool fits(size_t size, uint64_t offset, uint64_t length) {
    return offset <= size && length <= size - offset;
}

// Allocates and locks a zero-filled block of `bytes` and hangs it on
// (*handle, *address) (mem_alloc_locked; nothing is hung on failure).  A
// block already hung there is released first.
int hang_block(size_t bytes, void** handle, void** address);

// Unlocks and frees a hung block and clears both words (mem_unlock_free;
// the address is cleared once the unlock succeeded, the handle once the
// free did).  An empty pair is left alone.
int drop_block(void** handle, void** address);

// Releases the descriptor's ink table (its value block first) and clears
// the descriptor's two words.
int drop_ink_table(COLOR_LUT_STRUCT_tag* lut);

// The mono path, for a descriptor whose grid is filled.  Three-input table:
// each diagonal node i gets k_amounts[i] in channel k_channel and 0 in the
// others; with table kind 3..6 and a non-zero ink kind the K amounts are
// then gain-corrected with the descriptor's dot-gain pair.  Four-input
// table: the nodes along the fourth axis (the first three at node 0) get 0
// in every channel but the last, which goes through the inverse of the
// gain curve.  The caller has checked the dot-gain pair.
void run_mono_path(COLOR_LUT_STRUCT_tag* lut, int k_channel, const uint8_t* k_amounts, int32_t ink_kind);

// Whether the mono path runs: a mono build (colour-output flag 0) of a
// table kind 1, 3, 4, 5 or 6.
bool mono_path_applies(const COLOR_LUT_STRUCT_tag* lut);

}  // namespace inkdrv::color_resource

// Mode 1: the 1:2 block core.
#include "driver/halftone/refine/refine_band_1x2.h"

#include "driver/halftone/refine/refine_block_core.h"
#include "driver/halftone/refine/refine_dot_gen_1x2.h"

namespace inkdrv::refine {

namespace {

struct Gens1x2 {
    REFINE_INLINE static void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        block_dotm1x2(mt, a, r, pen, g, out);
    }
    REFINE_INLINE static void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int slot) {
        block_dots1x2(mt, a, r, pen, g, slot, out);
    }
};

}  // namespace

template <bool kFlat>
void refine_block_1x2(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens1x2, kFlat>(x, ink, c, k);
}

template void refine_block_1x2<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_1x2<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);

}  // namespace inkdrv::refine

// Mode 3: the 4:1 block core.
#include "driver/halftone/refine/refine_band_4x1.h"

#include "driver/halftone/refine/refine_block_core.h"
#include "driver/halftone/refine/refine_dot_gen_4x1.h"

namespace inkdrv::refine {

namespace {

struct Gens4x1 {
    REFINE_INLINE static void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        block_dotm4x1(mt, a, r, pen, g, out);
    }
    // The 4:1 small-dot generator treats every ink slot alike.
    REFINE_INLINE static void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int) {
        block_dots4x1(mt, a, r, pen, g, out);
    }
};

}  // namespace

template <bool kFlat>
void refine_block_4x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens4x1, kFlat>(x, ink, c, k);
}

template void refine_block_4x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_4x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);

}  // namespace inkdrv::refine

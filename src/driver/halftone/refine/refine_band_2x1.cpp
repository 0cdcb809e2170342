// Band halftoner of modes 2 and 5: the shared frame with the 2:1 block core
// (dither-mask big dots, dotm2x1 and dots2x1 per ink slot).
#include "driver/halftone/refine/refine_band_2x1.h"

#include "driver/halftone/refine/refine_band.h"
#include "driver/halftone/refine/refine_block_core.h"
#include "driver/halftone/refine/refine_dot_gen.h"

namespace inkdrv::refine {

namespace {

struct Gens2x1 {
    static REFINE_INLINE void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        gen_medium_2x1(mt, a, r, pen, g, out);
    }
    static REFINE_INLINE void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int) {
        gen_small_2x1(mt, a, r, pen, g, out);
    }
};

}  // namespace

template <bool kFlat>
void refine_block_2x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens2x1, kFlat>(x, ink, c, k);
}

template void refine_block_2x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_2x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);

namespace {

// Modes 2 and 5: flat when p0 and p3 agree; the partial first block makes
// one dot; the duplicated dot past the band's end is not printed.
struct Mode2x1 : FlatTwoPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = true;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_2x1<kFlat>(x, ink, c, k);
    }
};

}  // namespace

int refine_band_2x1(REFINE_STATE_STRUCT_tag* s) {
    return refine_band_frame<Mode2x1>(s);
}

}  // namespace inkdrv::refine

// Band halftoner of mode 3: the shared frame with the 4:1 block core
// (dither-mask big dots, block_dotm4x1 and block_dots4x1 per ink slot).
#include "driver/halftone/refine/refine_band_4x1.h"

#include "driver/halftone/refine/refine_band.h"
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

namespace {

// Mode 3: the frame of mode 0 with the flat test and the flat colour on p0
// and p3 only (the line-0 and line-1 pixels of a block whose input repeats
// each pixel over four dots) and the 4:1 block core.  The set-up gives
// mode 3 its dither mask (1024 x 256), its threshold curve (kind 3) and its
// run-counter start (2048).
struct Mode4x1 : FlatTwoPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_4x1<kFlat>(x, ink, c, k);
    }
};

}  // namespace

int refine_band_4x1(REFINE_STATE_STRUCT_tag* s) {
    return refine_band_frame<Mode4x1>(s);
}

}  // namespace inkdrv::refine

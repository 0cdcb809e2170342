// Band halftoner of mode 1: the shared frame with the 1:2 block core
// (dither-mask big dots, block_dotm1x2 and block_dots1x2 per ink slot).
#include "driver/halftone/refine/refine_band_1x2.h"

#include "driver/halftone/refine/refine_band.h"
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

namespace {

// Mode 1: the frame of mode 0 (flat when the four pixels agree, nine
// comparisons; the partial first block makes one dot; the dot a last block
// makes past the band's end stays for the next band to merge over) with the
// 1:2 block core.  The set-up gives mode 1 its dither mask (256 x 512), its
// threshold curve (kind 1) and its run-counter start (8).
struct Mode1x2 : FlatFourPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_1x2<kFlat>(x, ink, c, k);
    }
};

}  // namespace

int refine_band_1x2(REFINE_STATE_STRUCT_tag* s) {
    return refine_band_frame<Mode1x2>(s);
}

}  // namespace inkdrv::refine

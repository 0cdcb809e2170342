// Band halftoner of mode 0: the shared frame with the 1:1 block core
// (dither-mask big dots, block_dotm1x1 and block_dots1x1 per ink slot).
#include "driver/halftone/refine/refine_band_1x1.h"

#include "driver/halftone/refine/refine_band.h"
#include "driver/halftone/refine/refine_block_core.h"
#include "driver/halftone/refine/refine_dot_gen_1x1.h"

namespace inkdrv::refine {

namespace {

struct Gens1x1 {
    static REFINE_INLINE void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        block_dotm1x1(mt, a, r, pen, g, out);
    }
    static REFINE_INLINE void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int slot) {
        block_dots1x1(mt, a, r, pen, g, out, slot >= INK_SLOT_4);
    }
};

}  // namespace

template <bool kFlat>
void refine_block_1x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens1x1, kFlat>(x, ink, c, k);
}

template void refine_block_1x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_1x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);

namespace {

// Mode 0: flat when the four pixels agree (nine comparisons); the partial
// first block makes one dot; the dot a last block makes past the band's end
// stays in the band's last byte, where the next band (bands arrive left to
// right) merges its own first dots over it.
struct Mode1x1 : FlatFourPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_1x1<kFlat>(x, ink, c, k);
    }
};

}  // namespace

int refine_band_1x1(REFINE_STATE_STRUCT_tag* s) {
    return refine_band_frame<Mode1x1>(s);
}

}  // namespace inkdrv::refine

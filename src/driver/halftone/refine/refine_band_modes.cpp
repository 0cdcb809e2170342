// The band halftoners of the four resolution geometries: the shared frame
// (refine_frame.h) and the shared block core (refine_block_core.h), each
// given its geometry's traits below.  The traits sit side by side so that
// the four modes can be read against each other:
//
//   geometry  modes  flat test                 medium / small dots            past the end
//   1:1       0      four pixels, nine tests   block_dotm1x1 / block_dots1x1  kept
//   1:2       1      four pixels, nine tests   block_dotm1x2 / block_dots1x2  kept
//   2:1       2, 5   p0 against p3             gen_medium_2x1 / gen_small_2x1 cleared
//   4:1       3      p0 against p3             block_dotm4x1 / block_dots4x1  kept
//
// In every mode the partial first block makes one dot.  A dot a last block
// makes past the band's end stays in the band's last byte, where the next
// band (bands arrive left to right) merges its own first dots over it --
// except in the 2:1 modes, whose duplicated dot there is not printed.  The
// set-up (refine_setup.cpp) gives each mode its dither mask, threshold
// curve and run-counter start.
#include "driver/halftone/refine/refine_band_modes.h"

#include "driver/halftone/refine/refine_band.h"
#include "driver/halftone/refine/refine_block_core.h"
#include "driver/halftone/refine/refine_dot_gen.h"
#include "driver/halftone/refine/refine_dot_gen_1x1.h"
#include "driver/halftone/refine/refine_dot_gen_1x2.h"
#include "driver/halftone/refine/refine_dot_gen_4x1.h"

namespace inkdrv::refine {

namespace {

// ---------------------------------------------------------------------------
// The dot generators of each geometry, as the block core calls them.
// ---------------------------------------------------------------------------

struct Gens1x1 {
    using EmptyMedium = Empty1x1;
    using EmptySmall = Empty1x1;
    REFINE_INLINE static void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        block_dotm1x1(mt, a, r, pen, g, out);
    }
    // Slots 4 and 5, the light inks, spread their own way.
    REFINE_INLINE static void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int slot) {
        block_dots1x1(mt, a, r, pen, g, out, slot >= INK_SLOT_4);
    }
};

struct Gens1x2 {
    using EmptyMedium = gen1x2::EmptyMedium;
    using EmptySmall = gen1x2::EmptySmall;
    REFINE_INLINE static void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        block_dotm1x2(mt, a, r, pen, g, out);
    }
    REFINE_INLINE static void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int slot) {
        block_dots1x2(mt, a, r, pen, g, slot, out);
    }
};

struct Gens2x1 {
    using EmptyMedium = Empty2x1;
    using EmptySmall = Empty2x1;
    REFINE_INLINE static void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                     const GenState& g, const MediumDots& out) {
        gen_medium_2x1(mt, a, r, pen, g, out);
    }
    REFINE_INLINE static void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                    const GenState& g, const SmallDots& out, int) {
        gen_small_2x1(mt, a, r, pen, g, out);
    }
};

struct Gens4x1 {
    using EmptyMedium = gen4x1::EmptyMedium;
    using EmptySmall = gen4x1::EmptySmall;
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

// ---------------------------------------------------------------------------
// The block cores.
// ---------------------------------------------------------------------------

template <bool kFlat>
void refine_block_1x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens1x1, kFlat>(x, ink, c, k);
}
template <bool kFlat>
void refine_block_1x2(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens1x2, kFlat>(x, ink, c, k);
}
template <bool kFlat>
void refine_block_2x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens2x1, kFlat>(x, ink, c, k);
}
template <bool kFlat>
void refine_block_4x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    refine_block_core<Gens4x1, kFlat>(x, ink, c, k);
}

template void refine_block_1x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_1x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_1x2<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_1x2<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_2x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_2x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_4x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_4x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);

namespace {

// ---------------------------------------------------------------------------
// The frame's traits of each mode (see the table above).
// ---------------------------------------------------------------------------

struct Mode1x1 : FlatFourPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_1x1<kFlat>(x, ink, c, k);
    }
};

struct Mode1x2 : FlatFourPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_1x2<kFlat>(x, ink, c, k);
    }
};

struct Mode2x1 : FlatTwoPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = true;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_2x1<kFlat>(x, ink, c, k);
    }
};

// The flat test and the flat colour on p0 and p3 only: the line-0 and
// line-1 pixels of a block whose input repeats each pixel over four dots.
struct Mode4x1 : FlatTwoPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_4x1<kFlat>(x, ink, c, k);
    }
};

}  // namespace

int refine_band_1x1(REFINE_STATE_STRUCT_tag* s) { return refine_band_frame<Mode1x1>(s); }
int refine_band_1x2(REFINE_STATE_STRUCT_tag* s) { return refine_band_frame<Mode1x2>(s); }
int refine_band_2x1(REFINE_STATE_STRUCT_tag* s) { return refine_band_frame<Mode2x1>(s); }
int refine_band_4x1(REFINE_STATE_STRUCT_tag* s) { return refine_band_frame<Mode4x1>(s); }

}  // namespace inkdrv::refine

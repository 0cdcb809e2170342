// The block core shared by the Refine band halftoners: one block of 2 dot
// columns x 2 lines, six ink slots.  Big dots of slots 0, 1, 3, 4, 5 and all
// three sizes of slot 2 come from the dither mask against the cumulative
// dot-size amounts; the medium and small dots of slots 0, 1, 3, 4, 5 come
// from the geometry's two error-diffusion generators, medium first, which
// see the dots already standing.
//
// A geometry supplies its generator pair as a Gens policy:
//   struct GensXxx {
//       static void medium(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
//                          const GenState& g, const MediumDots& out);
//       static void small(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
//                         const GenState& g, const SmallDots& out, int slot);
//   };
// medium() gets the M+B amounts and the medium masks (placing and occupied
// test), small() the S+M+B amounts, the small masks and the medium masks as
// the occupied test, and the ink slot (the light inks 4 and 5 take their own
// branches in some geometries).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "driver/halftone/refine/refine_dot_gen.h"
#include "driver/halftone/refine/refine_frame.h"

namespace inkdrv::refine {

// Dots of dot indexes k and k + 1 of the fourteen dot words.  kFlat: one
// amount set (ink[0]) for all four positions, and a slot whose amount is 0
// is left out of the mask stage whatever the dot-size table gives level 0.
template <class Gens, bool kFlat>
REFINE_INLINE void refine_block_core(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    const uint16_t* mask = c.mask;
    const SMB_STRUCT_tag* smb = c.smb;
    constexpr int kPixels = kFlat ? 1 : 4;
    // Cumulative dot amounts of every slot and pixel.
    SMB_STRUCT_tag t[6][kPixels];
    for (int s = 0; s < 6; ++s)
        for (int p = 0; p < kPixels; ++p) t[s][p] = smb[ink[p][s]];

    // Mask dots: big dots of every slot, all three sizes of slot 2.  A cell's
    // thresholds are stored p0, p2, p1, p3.  A cell that starts on the mask's
    // last column reads its second column from the two entries after the
    // mask, which repeat the first two: the mask is allocated with them.
    for (int s = 0; s < 6; ++s) {
        if (kFlat && ink[0][s] == 0) continue;
        const int32_t o = c.offsets.offset[s];
        const int32_t m[4] = {mask[o], mask[o + 2], mask[o + 1], mask[o + 3]};
        uint32_t* w = &c.words[2 * s];
        for (int p = 0; p < 4; ++p) {
            const SMB_STRUCT_tag& a = t[s][kFlat ? 0 : p];
            const int line = p >> 1, dot = k + (p & 1);
            if (s != 2) {
                w[line] |= c.big[dot] & (0u - static_cast<uint32_t>(a.big > m[p]));
            } else if (a.big > m[p]) {
                w[line] |= c.big[dot];
            } else if (a.medium > m[p]) {
                w[line] |= c.medium[dot];
            } else if (a.small > m[p]) {
                w[line] |= c.small[dot];
            }
        }
    }
    // Generators: medium before small, one penalty per slot from the
    // generator word as it stands before the slot's first call.  Medium
    // generator of slot s: instance 2s, error line 7 + s, carries 10s; small
    // generator: instance 2s + 1, error line s, carries 10s + 5.
    for (int s : {0, 1, 3, 4, 5}) {
        const int32_t pen = static_cast<int32_t>(PENALTY_BASE * 16 + ((PENALTY_RAND_MASK >> 1) & c.g) * 32);
        int32_t a[4];
        for (int p = 0; p < 4; ++p) a[p] = t[s][kFlat ? 0 : p].medium;
        Gens::medium(c.mt, a, c.g, pen,
                     GenState{c.err->line[s + 7] + x, &c.carries[10 * s], &c.counters[2 * s], &c.histories[2 * s],
                              c.curve},
                     MediumDots{&c.words[2 * s], &c.medium[k]});
        for (int p = 0; p < 4; ++p) a[p] = t[s][kFlat ? 0 : p].small;
        Gens::small(c.mt, a, c.g, pen,
                    GenState{c.err->line[s] + x, &c.carries[10 * s + 5], &c.counters[2 * s + 1],
                             &c.histories[2 * s + 1], c.curve},
                    SmallDots{&c.words[2 * s], &c.small[k], &c.medium[k]}, s);
    }
}

}  // namespace inkdrv::refine

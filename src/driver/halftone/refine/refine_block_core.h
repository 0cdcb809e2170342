// The block core that the band halftoners share, over the dot generators of
// a geometry: big dots of slots 0, 1, 3, 4, 5 and every dot of slot 2 from
// the dither mask, then, per slot 0, 1, 3, 4, 5, the repeat penalty, the
// medium-dot and the small-dot generator.
//
// Gens supplies the generator pair:
//   static void medium(MT_STATE_STRUCT_tag*, const int32_t a[4], uint32_t& r, int32_t pen, const GenState&,
//                      const MediumDots&);
//   static void small(MT_STATE_STRUCT_tag*, const int32_t a[4], uint32_t& r, int32_t pen, const GenState&,
//                     int32_t ink_slot, const SmallDots&);
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_dot_gen.h"
#include "driver/halftone/refine/refine_frame.h"

namespace inkdrv::refine {

// The block of dot indexes k and k + 1 at column x.  kFlat: one amount set
// (ink[0]) for all four positions, and a slot whose ink value is 0 gets no
// mask dot whatever the dot-size table holds for level 0.
template <bool kFlat, class Gens>
REFINE_INLINE void refine_block_core(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    const uint16_t* mask = c.mask;
    const SMB_STRUCT_tag* smb = c.smb;
    constexpr int kPixels = kFlat ? 1 : 4;
    SMB_STRUCT_tag t[6][kPixels];
    for (int s = 0; s < 6; ++s)
        for (int p = 0; p < kPixels; ++p) t[s][p] = smb[ink[p][s]];

    // Mask dots.  A cell's thresholds are stored p0, p2, p1, p3.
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
    // generator word as it stands before the slot's first call.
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
                    s, SmallDots{&c.words[2 * s], &c.small[k], &c.medium[k]});
    }
}

}  // namespace inkdrv::refine

// Band halftoner of modes 2 and 5: the shared frame with the 2:1 block core
// (dither-mask big dots, dotm2x1 and dots2x1 per ink slot).
#include "driver/halftone/refine/refine_band_2x1.h"

#include <initializer_list>

#include "driver/halftone/refine/refine_band.h"
#include "driver/halftone/refine/refine_dot_gen.h"

namespace inkdrv::refine {

template <bool kFlat>
void refine_block_2x1(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    const uint16_t* mask = c.mask;
    const SMB_STRUCT_tag* smb = c.smb;
    constexpr int kPixels = kFlat ? 1 : 4;  // a flat block has one amount set
    // Cumulative dot amounts of every slot and pixel.
    SMB_STRUCT_tag t[6][kPixels];
    for (int s = 0; s < 6; ++s)
        for (int p = 0; p < kPixels; ++p) t[s][p] = smb[ink[p][s]];

    // Mask dots: big dots of every slot, all three sizes of slot 2.  A cell's
    // thresholds are stored p0, p2, p1, p3.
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
        gen_medium_2x1(c.mt, a, c.g, pen,
                       GenState{c.err->line[s + 7] + x, &c.carries[10 * s], &c.counters[2 * s], &c.histories[2 * s],
                                c.curve},
                       MediumDots{&c.words[2 * s], &c.medium[k]});
        for (int p = 0; p < 4; ++p) a[p] = t[s][kFlat ? 0 : p].small;
        gen_small_2x1(c.mt, a, c.g, pen,
                      GenState{c.err->line[s] + x, &c.carries[10 * s + 5], &c.counters[2 * s + 1],
                               &c.histories[2 * s + 1], c.curve},
                      SmallDots{&c.words[2 * s], &c.small[k], &c.medium[k]});
    }
}

template void refine_block_2x1<false>(int32_t, int32_t (*)[12], RefineBandCall&, int);
template void refine_block_2x1<true>(int32_t, int32_t (*)[12], RefineBandCall&, int);

namespace {

struct Core2x1 {
    // Flat when the first pixel of line 0 and the second of line 1 agree
    // within 23 in every channel.
    static bool flat(const RefinePixels& p) {
        auto close = [](int32_t a, int32_t b) { return a - b <= 23 && b - a <= 23; };
        return close(p.R[0], p.R[3]) && close(p.G[0], p.G[3]) && close(p.B[0], p.B[3]);
    }
    static void flat_colour(const RefinePixels& p, int32_t rgb[3]) {
        rgb[0] = (p.R[0] + p.R[3]) >> 1;
        rgb[1] = (p.G[0] + p.G[3]) >> 1;
        rgb[2] = (p.B[0] + p.B[3]) >> 1;
    }
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        refine_block_2x1<kFlat>(x, ink, c, k);
    }
};

}  // namespace

int refine_band_2x1(REFINE_STATE_STRUCT_tag* s) {
    return refine_band_frame<Core2x1>(s);
}

}  // namespace inkdrv::refine

// The block core shared by the Refine band halftoners: one block of 2 dot
// columns x 2 lines, six ink slots.  Big dots of slots 0, 1, 3, 4, 5 and all
// three sizes of slot 2 come from the dither mask against the cumulative
// dot-size amounts; the medium and small dots of slots 0, 1, 3, 4, 5 come
// from the geometry's two error-diffusion generators, medium first, which
// see the dots already standing.
//
// A geometry supplies its generator pair as a Gens policy:
//   struct GensXxx {
//       using EmptyMedium = ...;  // the generators' Empty policies
//       using EmptySmall = ...;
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
#include <type_traits>

#include "driver/foundation/fast_paths.h"
#include "driver/halftone/refine/refine_dot_gen.h"
#include "driver/halftone/refine/refine_frame.h"

#if INKDRV_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace inkdrv::refine {

// The thresholds of one mask cell (stored p0, p2, p1, p3) that one amount
// passes: bit j for stored entry j.
REFINE_INLINE uint32_t mask_pass4_plain(const uint16_t* m, int32_t amount) {
    return static_cast<uint32_t>(amount > m[0]) | static_cast<uint32_t>(amount > m[1]) << 1 |
           static_cast<uint32_t>(amount > m[2]) << 2 | static_cast<uint32_t>(amount > m[3]) << 3;
}

#if INKDRV_HAVE_SSE2
// The same four tests in one compare of 32-bit lanes: the thresholds widened
// without sign, compared signed against the amount, as the plain form does.
REFINE_INLINE uint32_t mask_pass4_sse2(const uint16_t* m, int32_t amount) {
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m));
    v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
    const __m128i gt = _mm_cmpgt_epi32(_mm_set1_epi32(amount), v);
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(gt)));
}
#endif

// mask_pass4 in the form kSse2 names: the SSE2 compare where the build has
// it, else the plain tests.
template <bool kSse2>
REFINE_INLINE uint32_t mask_pass4(const uint16_t* m, int32_t amount) {
#if INKDRV_HAVE_SSE2
    if constexpr (kSse2) return mask_pass4_sse2(m, amount);
#endif
    return mask_pass4_plain(m, amount);
}

// Stored-order pass bits (p0, p2, p1, p3) to the unit bits of a block's two
// dot columns: line 0 in the low byte, line 1 in the next, the left column
// at bit 2 and the right at bit 0 (the left dot of a block sits two bits
// above the right one in a dot word).
inline constexpr uint16_t kMaskCellUnits[16] = {
    0x000, 0x004, 0x400, 0x404, 0x001, 0x005, 0x401, 0x405,
    0x100, 0x104, 0x500, 0x504, 0x101, 0x105, 0x501, 0x505,
};

// The dot codes of a flat block's mask stage for one slot, line 0 in the low
// byte and line 1 in the next, before the shift to the block's dot columns:
// big where the big amount passes, for slot 2 medium and small below it.
REFINE_INLINE uint32_t mask_codes_big(uint32_t pass_big) { return 3u * kMaskCellUnits[pass_big]; }
REFINE_INLINE uint32_t mask_codes_three(uint32_t pass_big, uint32_t pass_medium, uint32_t pass_small) {
    return 3u * kMaskCellUnits[pass_big] + 2u * kMaskCellUnits[pass_medium & ~pass_big] +
           kMaskCellUnits[pass_small & ~(pass_big | pass_medium)];
}

// Both generators of ink slot s on a block whose amounts are all 0: what
// their calls do then (the random word shifted and refilled, the flush or
// the decay), without the rest of the call.
template <class Gens>
REFINE_INLINE void refine_empty_slot(int32_t x, RefineBandCall& c, uint32_t& g, int s) {
    gen_start<true, typename Gens::EmptyMedium>(
        c.mt, g, GenState{c.err->line[s + 7] + x, &c.carries[10 * s], &c.counters[2 * s], &c.histories[2 * s], c.curve},
        0);
    gen_start<true, typename Gens::EmptySmall>(
        c.mt, g,
        GenState{c.err->line[s] + x, &c.carries[10 * s + 5], &c.counters[2 * s + 1], &c.histories[2 * s + 1], c.curve},
        0);
}

// Dots of dot indexes k and k + 1 of the fourteen dot words.  kFlat: one
// amount set (ink[0]) for all four positions, and a slot whose amount is 0
// is left out of the mask stage whatever the dot-size table gives level 0.
template <class Gens, bool kFlat>
REFINE_INLINE void refine_block_core(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
    const uint16_t* mask = c.mask;
    const SMB_STRUCT_tag* smb = c.smb;
    if constexpr (kFlat) {
        // A flat block without ink (white paper): no mask dot, and every
        // generator meets an empty block.
        if ((ink[0][0] | ink[0][1] | ink[0][2] | ink[0][3] | ink[0][4] | ink[0][5]) == 0 && smb[0].small == 0 &&
            smb[0].medium == 0) {
            // The generator word as a local: the error-line writes cannot
            // touch it.
            uint32_t g = c.g;
            refine_empty_slot<Gens>(x, c, g, 0);
            refine_empty_slot<Gens>(x, c, g, 1);
            refine_empty_slot<Gens>(x, c, g, 3);
            refine_empty_slot<Gens>(x, c, g, 4);
            refine_empty_slot<Gens>(x, c, g, 5);
            c.g = g;
            return;
        }
    }
    constexpr int kPixels = kFlat ? 1 : 4;
    // Cumulative dot amounts of every slot and pixel.
    SMB_STRUCT_tag t[6][kPixels];
    for (int s = 0; s < 6; ++s)
        for (int p = 0; p < kPixels; ++p) t[s][p] = smb[ink[p][s]];

    // The 2-bit codes of the block's two dot columns.
    const uint32_t big[2] = {c.big[k], c.big[k + 1]};
    const uint32_t medium[2] = {c.medium[k], c.medium[k + 1]}, small[2] = {c.small[k], c.small[k + 1]};

    // Mask dots: big dots of every slot, all three sizes of slot 2.  A cell's
    // thresholds are stored p0, p2, p1, p3.  A cell that starts on the mask's
    // last column reads its second column from the two entries after the
    // mask, which repeat the first two: the mask is allocated with them.
    // The right dot column's bit position; the left column sits two above.
    const int right_shift = DOT_SHIFT_TABLE[k + 1];
    auto mask_slot = [&](auto slot_constant, auto sse2_constant) REFINE_INLINE_LAMBDA {
        constexpr int s = decltype(slot_constant)::value;
        constexpr bool kSse2 = decltype(sse2_constant)::value;
        if (kFlat && ink[0][s] == 0) return;
        const int32_t o = c.offsets.offset[s];
        if constexpr (kFlat) {
            // One amount for the four thresholds: four tests at once, and
            // the passes mapped to dot codes by table.
            const SMB_STRUCT_tag& amount = t[s][0];
            const uint32_t pass_big = mask_pass4<kSse2>(mask + o, amount.big);
            uint32_t codes;
            if constexpr (s != 2)
                codes = mask_codes_big(pass_big);
            else
                codes = mask_codes_three(pass_big, mask_pass4<kSse2>(mask + o, amount.medium),
                                         mask_pass4<kSse2>(mask + o, amount.small));
            c.words[2 * s] |= (codes & 0xFFu) << right_shift;
            c.words[2 * s + 1] |= (codes >> 8) << right_shift;
            return;
        }
        const int32_t m[4] = {mask[o], mask[o + 2], mask[o + 1], mask[o + 3]};
        uint32_t w[2] = {0, 0};
        for (int p = 0; p < 4; ++p) {
            const SMB_STRUCT_tag& amount = t[s][kFlat ? 0 : p];
            const int col = p & 1;
            if constexpr (s != 2) {
                w[p >> 1] |= big[col] & (0u - static_cast<uint32_t>(amount.big > m[p]));
            } else {
                // The largest size whose amount passes the threshold, by
                // masks: the size is data, and as a branch it mispredicts.
                const uint32_t gb = 0u - static_cast<uint32_t>(amount.big > m[p]);
                const uint32_t gm = 0u - static_cast<uint32_t>(amount.medium > m[p]);
                const uint32_t gs = 0u - static_cast<uint32_t>(amount.small > m[p]);
                w[p >> 1] |= (big[col] & gb) | (medium[col] & gm & ~gb) | (small[col] & gs & ~(gb | gm));
            }
        }
        c.words[2 * s] |= w[0];
        c.words[2 * s + 1] |= w[1];
    };
    auto mask_stage = [&](auto sse2_constant) REFINE_INLINE_LAMBDA {
        mask_slot(std::integral_constant<int, 0>{}, sse2_constant);
        mask_slot(std::integral_constant<int, 1>{}, sse2_constant);
        mask_slot(std::integral_constant<int, 2>{}, sse2_constant);
        mask_slot(std::integral_constant<int, 3>{}, sse2_constant);
        mask_slot(std::integral_constant<int, 4>{}, sse2_constant);
        mask_slot(std::integral_constant<int, 5>{}, sse2_constant);
    };
    // The vector form the band call carries, taken once per block: only a
    // flat block's tests have one.
    if (kFlat && kFastPathSse2Built && c.path != FastPath::kPlain)
        mask_stage(std::true_type{});
    else
        mask_stage(std::false_type{});
    // Generators: medium before small, one penalty per slot from the
    // generator word as it stands before the slot's first call.  Medium
    // generator of slot s: instance 2s, error line 7 + s, carries 10s; small
    // generator: instance 2s + 1, error line s, carries 10s + 5.
    // Each slot is its own copy of the code (the slot a constant), so that
    // its carries, counters and dot words sit at fixed offsets.
    uint32_t g = c.g;  // the generator word as a local (see above)
    auto slot = [&](auto slot_constant) REFINE_INLINE_LAMBDA {
        constexpr int s = decltype(slot_constant)::value;
        if constexpr (kFlat) {
            if ((t[s][0].medium | t[s][0].small) == 0) {
                refine_empty_slot<Gens>(x, c, g, s);
                return;
            }
        } else {
            if ((t[s][0].medium | t[s][1].medium | t[s][2].medium | t[s][3].medium | t[s][0].small | t[s][1].small |
                 t[s][2].small | t[s][3].small) == 0) {
                refine_empty_slot<Gens>(x, c, g, s);
                return;
            }
        }
        const int32_t pen = static_cast<int32_t>(PENALTY_BASE * 16 + ((PENALTY_RAND_MASK >> 1) & g) * 32);
        // The slot's two dot words and the block's bit masks as locals: no
        // write to an error line can touch them, so they stay in registers
        // through both generators.
        uint32_t words[2] = {c.words[2 * s], c.words[2 * s + 1]};
        int32_t a[4];
        for (int p = 0; p < 4; ++p) a[p] = t[s][kFlat ? 0 : p].medium;
        Gens::medium(c.mt, a, g, pen,
                     GenState{c.err->line[s + 7] + x, &c.carries[10 * s], &c.counters[2 * s], &c.histories[2 * s],
                              c.curve},
                     MediumDots{words, medium});
        for (int p = 0; p < 4; ++p) a[p] = t[s][kFlat ? 0 : p].small;
        Gens::small(c.mt, a, g, pen,
                    GenState{c.err->line[s] + x, &c.carries[10 * s + 5], &c.counters[2 * s + 1],
                             &c.histories[2 * s + 1], c.curve},
                    SmallDots{words, small, medium}, s);
        c.words[2 * s] = words[0];
        c.words[2 * s + 1] = words[1];
    };
    slot(std::integral_constant<int, 0>{});
    slot(std::integral_constant<int, 1>{});
    slot(std::integral_constant<int, 3>{});
    slot(std::integral_constant<int, 4>{});
    slot(std::integral_constant<int, 5>{});
    c.g = g;
}

}  // namespace inkdrv::refine

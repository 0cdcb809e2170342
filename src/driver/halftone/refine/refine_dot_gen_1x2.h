// Dot generators of the 1:2 geometry (mode 1: vertical resolution twice the
// horizontal): block_dotm1x2 places medium dots, block_dots1x2 small dots.
// The band halftoner's block core runs them inline; the exported dotm1x2
// and dots1x2 are the same functions.
//
// By block level L = a0 + a1 + a2 + a3 (V = L plus the arriving error):
//   0            empty: counter halved with the generator's empty spread,
//                or, counter at 0, the carries flushed
//   1-832        one dot when V > T + 4 (r & 15); wide spread A (1-384,
//                four outer cells up to 128) or B (385-832)
//   833-1280     gated: V <= T gives the gate spread; otherwise walk I
//   1281-2048    walk II
//   2049-6528    walk III
//   6529-11520   walk IV (a medium and a small form)
//   11521-16319  walk III
//   16320        a dot at every position, only the arriving error spread
// A non-empty block restarts the run counter at 8.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_dot_gen.h"

namespace inkdrv::refine {

inline constexpr uint32_t kCounter1x2 = 8;

namespace gen1x2 {

// One position of a walk under the range's rule; its bit when it counted.
template <bool kTestFirst, class Out>
REFINE_INLINE uint32_t walk_bit(const Out& out, int k, int32_t& e, int32_t t, uint32_t H, uint32_t mask,
                                int32_t pen) {
    return static_cast<uint32_t>(test_rule<kTestFirst>(out, k, e, t, H, mask, pen)) << k;
}

// Repeat masks: a position's bit in the last three or the last two blocks.
inline constexpr uint32_t kThree[4] = {REPEAT_MASK_03, REPEAT_MASK_13, REPEAT_MASK_23, REPEAT_MASK_33};
inline constexpr uint32_t kTwo[4] = {REPEAT_MASK_02, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};

// Spreads of a value e.  The carries on the right are those before the
// spread; E[-2] and E[-1] take the previous block's pending errors.

REFINE_INLINE void spread_empty_medium(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + (e >> 3);
    C[0] = c2 + (e >> 2) + (e >> 3);
    C[1] = 0;
    C[2] = (e >> 2) + (e >> 3);
    C[3] = 0;
    C[4] = e >> 3;
}

REFINE_INLINE void spread_empty_small(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + (e >> 2);
    C[0] = c2 + (e >> 1);
    C[1] = 0;
    C[2] = e >> 3;
    C[3] = 0;
    C[4] = e >> 3;
}

struct EmptyMedium {
    static constexpr uint32_t kCounter = kCounter1x2;
    static REFINE_INLINE void spread(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
        spread_empty_medium(E, C, e);
    }
};

struct EmptySmall {
    static constexpr uint32_t kCounter = kCounter1x2;
    static REFINE_INLINE void spread(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
        spread_empty_small(E, C, e);
    }
};

REFINE_INLINE void spread_gate(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + (e >> 2);
    C[0] = c2 + (e >> 2);
    C[1] = e >> 3;
    C[2] = e >> 3;
    C[3] = 0;
    C[4] = e >> 2;
}

// Wide spread A of a lone dot (levels 1-384): four outer cells at levels up
// to 128, two beyond.
REFINE_INLINE void spread_wide_a(int32_t* __restrict E, int32_t* __restrict C, int32_t e, bool four_cells) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    const int32_t e8 = e >> 3;
    E[-2] = c0;
    E[-1] = c1 + e8;
    if (four_cells) {
        const int32_t e16 = e >> 4;
        E[-5] += e16;
        E[-3] += e16;
        E[4] += e16;
        E[6] += e16;
    } else {
        E[-3] += e8;
        E[4] += e8;
    }
    C[0] = c2 + e8;
    C[1] = C[2] = C[3] = C[4] = e8;
}

// Wide spread B of a lone dot (levels 385-832).
REFINE_INLINE void spread_wide_b(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + (e >> 2);
    C[0] = c2 + (e >> 2) + (e >> 3);
    C[1] = 0;
    C[2] = e >> 3;
    C[3] = 0;
    C[4] = e >> 2;
}

enum class Walk { I, II, III, IVMedium, IVSmall };

// The four-position walk: running errors of the form, positions p0..p3 in
// turn, each e[p] left as it stands after its decision (4080 less where a
// dot was counted).  t[p]: the position's threshold before the penalty.
template <Walk F, bool kTestFirst, class Out>
REFINE_INLINE uint32_t walk(const Out& out, const int32_t a[4], const int32_t* E, const int32_t* C,
                            const int32_t t[4], uint32_t H, const uint32_t m[4], int32_t pen, int32_t e[4]) {
    constexpr bool kHalf = F == Walk::II || F == Walk::III;
    uint32_t bits = 0;
    int32_t e0 = a[0] + E[0] + C[4];
    bits |= walk_bit<kTestFirst>(out, 0, e0, t[0], H, m[0], pen);
    int32_t e1 = a[1] + E[1] + (e0 >> 2);
    if constexpr (!kHalf) e1 += e0 >> 3;
    bits |= walk_bit<kTestFirst>(out, 1, e1, t[1], H, m[1], pen);
    int32_t e2, e3;
    if constexpr (kHalf) {
        e2 = a[2] + (e0 >> 1) + (e1 >> 3) + C[3];
    } else if constexpr (F == Walk::IVMedium) {
        e2 = a[2] + (e0 >> 2) + (e0 >> 3) + (e1 >> 2) + (e1 >> 3) + C[3];
    } else {
        e2 = a[2] + (e0 >> 2) + (e0 >> 3) + (e1 >> 2) + C[3];
    }
    bits |= walk_bit<kTestFirst>(out, 2, e2, t[2], H, m[2], pen);
    if constexpr (kHalf) {
        e3 = a[3] + (e0 >> 2) + (e1 >> 1) + (e2 >> 2);
    } else if constexpr (F == Walk::IVMedium) {
        e3 = a[3] + (e0 >> 2) + (e1 >> 2) + (e1 >> 3) + (e2 >> 2);
    } else if constexpr (F == Walk::IVSmall) {
        e3 = a[3] + (e0 >> 2) + (e1 >> 2) + (e2 >> 2) + (e2 >> 5);
    } else {
        e3 = a[3] + (e0 >> 2) + (e1 >> 2) + (e2 >> 2);
    }
    bits |= walk_bit<kTestFirst>(out, 3, e3, t[3], H, m[3], pen);
    e[0] = e0;
    e[1] = e1;
    e[2] = e2;
    e[3] = e3;
    return bits;
}

// The four-dot spread of a walk form.  Walk III sends e3 by whether p3
// counted a dot and by r & 3.
template <Walk F>
REFINE_INLINE void spread_walk(int32_t* __restrict E, int32_t* __restrict C, const int32_t e[4], uint32_t bits,
                               uint32_t r) {
    const int32_t e1 = e[1], e2 = e[2], e3 = e[3];
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    if constexpr (F == Walk::I) {
        E[-1] = c1 + (e2 >> 2);
        C[0] = c2 + (e2 >> 2) + (e3 >> 3);
        C[1] = (e2 >> 2) + (e3 >> 2);
        C[2] = e3 >> 2;
        C[3] = (e1 >> 2) + (e3 >> 2);
        C[4] = (e1 >> 2) + (e3 >> 3);
    } else if constexpr (F == Walk::II) {
        E[-1] = c1 + (e2 >> 2);
        C[0] = c2 + (e2 >> 2) + (e2 >> 3) + (e3 >> 3);
        C[1] = (e2 >> 3) + (e3 >> 1);
        C[2] = e3 >> 3;
        C[3] = (e1 >> 3) + (e3 >> 3);
        C[4] = (e1 >> 2) + (e3 >> 3);
    } else if constexpr (F == Walk::III) {
        E[-1] = c1 + (e2 >> 2);
        C[0] = c2 + (e2 >> 2) + (e2 >> 3) + (e3 >> 2);
        C[2] = e3 >> 3;
        if ((bits & 8u) == 0) {
            C[1] = (e2 >> 3) + (e3 >> 1);
            C[3] = (e1 >> 3) + (e3 >> 3);
            C[4] = e1 >> 2;
        } else if ((r & 3u) == 0) {
            C[1] = (e2 >> 3) + (e3 >> 2) + (e3 >> 3);
            C[3] = (e1 >> 3) + (e3 >> 3);
            C[4] = (e1 >> 2) + (e3 >> 3);
        } else {
            C[1] = (e2 >> 3) + (e3 >> 2);
            C[3] = (e1 >> 3) + (e3 >> 2);
            C[4] = (e1 >> 2) + (e3 >> 3);
        }
    } else if constexpr (F == Walk::IVMedium) {
        E[-1] = c1 + (e2 >> 2);
        C[0] = c2 + (e2 >> 2) + (e3 >> 2) + (e3 >> 3);
        C[1] = (e2 >> 2) + (e3 >> 2) + (e3 >> 3);
        C[2] = e3 >> 3;
        C[3] = (e1 >> 3) + (e3 >> 3);
        C[4] = e1 >> 3;
    } else {
        const int32_t d = e2 >> 5;
        E[-1] = c1 + (e2 >> 2) - d;
        C[0] = c2 + (e2 >> 2) + d + (e3 >> 3);
        C[1] = (e2 >> 2) - d + (e3 >> 2);
        C[2] = e3 >> 2;
        C[3] = (e1 >> 2) + (e3 >> 2);
        C[4] = (e1 >> 2) + (e3 >> 3);
    }
}

// The light-ink spread of ink slots 4 and 5 after walk I: v, the error the
// walk has not yet passed on inside the block, goes out by the first
// position that holds a small or big dot.  A block without a counted dot
// keeps its history; so does its spread (the no-dot row).  A block whose
// counted dots are all medium dots standing before the walk has no such
// position either: it takes the no-dot row too, so that its error moves on
// like every other block's.
REFINE_INLINE void spread_light_ink(int32_t* __restrict E, int32_t* __restrict C, const int32_t e[4], uint32_t bits,
                                    const SmallDots& out, uint32_t* history, uint32_t H) {
    const int32_t v = (e[1] >> 1) + e[3] + e[2] - (e[2] >> 2);
    const int32_t s2 = v >> 2, s3 = v >> 3, s4 = v >> 4;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    int first = 4;
    if (bits != 0) {
        *history = (H << 4) | bits;
        for (int k = 3; k >= 0; --k)
            if ((out.dots[k >> 1] & out.pm[k & 1]) != 0) first = k;
    }
    switch (first) {
    case 0:
        E[-2] = s2 - s4 + c0;
        E[-1] = s3 + c1;
        C[0] = s2 + s4 + c2;
        C[1] = s2 - s4;
        C[2] = 0;
        C[3] = 0;
        C[4] = s2 - s4;
        break;
    case 1:
        E[-2] = s4 + c0;
        E[-1] = s3 + c1;
        C[0] = s3 + s4 + c2;
        C[1] = s2 + s4;
        C[2] = s4;
        C[3] = 0;
        C[4] = s2;
        break;
    case 2:
        // Hands on 17/16 of v (as the row stands in every form of this
        // generator).
        E[-2] = s2 - s4 + c0;
        E[-1] = s3 + c1;
        C[0] = s2 + s4 + c2;
        C[1] = s3 + s4;
        C[2] = s4;
        C[3] = 0;
        C[4] = s2 - s4;
        break;
    case 3:
        E[-2] = s4 + c0;
        E[-1] = s4 + c1;
        C[0] = s2 - s4 + c2;
        C[1] = s2 + s4;
        C[2] = s3;
        C[3] = 0;
        C[4] = s2;
        break;
    default:
        E[-2] = c0;
        E[-1] = s3 + c1;
        C[0] = s2 + c2;
        C[1] = s3;
        C[2] = s3;
        C[3] = s3;
        C[4] = s2;
        break;
    }
}

}  // namespace gen1x2

// Medium dots of the 1:2 geometry (the exported dotm1x2).  The masks serve
// both to place and to see whether a position already holds a dot.
REFINE_INLINE void block_dotm1x2(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const MediumDots& out) {
    namespace d = gen1x2;
    const int32_t L = a[0] + a[1] + a[2] + a[3];
    if (!gen_start<true, d::EmptyMedium>(mt, r, g, L)) return;
    int32_t* E = g.E;
    int32_t* C = g.C;
    if (L == FULL_BLOCK_LEVEL) {
        out.full_block();
        d::spread_empty_medium(E, C, E[0] + E[1] + C[4] + C[3]);
        return;
    }
    const int32_t T = g.curve[L >> 6];
    const int32_t V = L + E[0] + E[1] + C[4] + C[3];
    if (L <= 832) {
        if (V > T + 4 * static_cast<int32_t>(r & 15)) {
            out.place(L <= 384 || (r & 1) == 0 ? 3 : 1);
            if (L <= 384)
                d::spread_wide_a(E, C, V - FULL_DOT_LEVEL, L <= 128);
            else
                d::spread_wide_b(E, C, V - FULL_DOT_LEVEL);
        } else {
            d::spread_empty_medium(E, C, V);
        }
        return;
    }
    const uint32_t H = *g.history;
    const int32_t t[4] = {T, T, T, T};
    int32_t e[4];
    uint32_t bits;
    if (L <= 1280) {
        if (V <= T) {  // the gate: no dot, history kept
            d::spread_gate(E, C, V);
            return;
        }
        bits = d::walk<d::Walk::I, false>(out, a, E, C, t, H, d::kThree, pen, e);
        d::spread_walk<d::Walk::I>(E, C, e, bits, r);
    } else if (L <= 2048) {
        bits = d::walk<d::Walk::II, false>(out, a, E, C, t, H, d::kThree, pen, e);
        d::spread_walk<d::Walk::II>(E, C, e, bits, r);
    } else if (L <= 6528 || L > 11520) {
        bits = d::walk<d::Walk::III, false>(out, a, E, C, t, H, d::kTwo, pen, e);
        d::spread_walk<d::Walk::III>(E, C, e, bits, r);
    } else {
        bits = d::walk<d::Walk::IVMedium, false>(out, a, E, C, t, H, d::kThree, pen, e);
        d::spread_walk<d::Walk::IVMedium>(E, C, e, bits, r);
    }
    *g.history = (H << 4) | bits;
}

// Small dots of the 1:2 geometry (the exported dots1x2): never on a
// position that holds a medium or big dot; ink slots 4 and 5 take the
// light-ink spread at the gated levels.
REFINE_INLINE void block_dots1x2(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, int32_t ink, const SmallDots& out) {
    namespace d = gen1x2;
    const int32_t L = a[0] + a[1] + a[2] + a[3];
    if (!gen_start<true, d::EmptySmall>(mt, r, g, L)) return;
    int32_t* E = g.E;
    int32_t* C = g.C;
    if (L == FULL_BLOCK_LEVEL) {
        out.full_block();
        d::spread_empty_small(E, C, E[0] + E[1] + C[4] + C[3]);
        return;
    }
    const int32_t T = g.curve[L >> 6];
    const int32_t V = L + E[0] + E[1] + C[4] + C[3];
    if (L <= 832) {
        if (V > T + 4 * static_cast<int32_t>(r & 15)) {
            // The dot's worth leaves the error even where a larger dot
            // stands and no small dot is placed.
            out.place(static_cast<int>(r & 3));
            if (L <= 384)
                d::spread_wide_a(E, C, V - FULL_DOT_LEVEL, L <= 128);
            else
                d::spread_wide_b(E, C, V - FULL_DOT_LEVEL);
        } else {
            d::spread_empty_small(E, C, V);
        }
        return;
    }
    const uint32_t H = *g.history;
    int32_t e[4];
    uint32_t bits;
    if (L <= 1280) {
        if (V <= T) {  // the gate: no dot, an empty nibble into the history
            d::spread_gate(E, C, V);
            *g.history = H << 4;
            return;
        }
        // Test-first, with 1920 more on p0 and p1 by the random bits.
        const int32_t t[4] = {T + ((r & 1) != 0 ? 1920 : 0), T + ((r & 2) != 0 ? 1920 : 0), T, T};
        bits = d::walk<d::Walk::I, true>(out, a, E, C, t, H, d::kThree, pen, e);
        if (ink == INK_SLOT_4 || ink == INK_SLOT_5) {
            d::spread_light_ink(E, C, e, bits, out, g.history, H);
            return;
        }
        d::spread_walk<d::Walk::I>(E, C, e, bits, r);
    } else {
        const int32_t t[4] = {T, T, T, T};
        if (L <= 2048) {
            bits = d::walk<d::Walk::II, true>(out, a, E, C, t, H, d::kThree, pen, e);
            d::spread_walk<d::Walk::II>(E, C, e, bits, r);
        } else if (L <= 6528 || L > 11520) {
            bits = d::walk<d::Walk::III, false>(out, a, E, C, t, H, d::kTwo, pen, e);
            d::spread_walk<d::Walk::III>(E, C, e, bits, r);
        } else {
            bits = d::walk<d::Walk::IVSmall, false>(out, a, E, C, t, H, d::kTwo, pen, e);
            d::spread_walk<d::Walk::IVSmall>(E, C, e, bits, r);
        }
    }
    *g.history = (H << 4) | bits;
}

}  // namespace inkdrv::refine

// Dot generators of the 1:1 geometry (mode 0): block_dotm1x1 places medium
// dots, block_dots1x1 small dots, for one ink of one 2 x 2 block, on the
// skeleton of refine_dot_gen.h with the 1:1 counter (16), the 1:1 empty
// spread and these level ranges (L the sum of the four amounts):
//
//   L            medium (block_dotm1x1)            small (block_dots1x1)
//   0            empty: flush or decay             empty: flush or decay
//   1-384        one dot at p3, wide spread A      one dot at p(r & 3), wide A
//   385-768      one dot at p1 (r odd) or p3, B    one dot at p(r & 3), wide B
//   769-1280     gate, then walk, count filled     gate, then walk, test first,
//                                                  1920 more at p0 / p1 by r;
//                                                  light inks: own spread
//   1281-2304    walk, count filled                walk, test first
//   2305-16319   walk, count filled, two-block     walk, count filled, Q-hi and
//                masks at p1-p3                    O-hi, two-block masks at
//                                                  p1-p3 (6529-10240 also p0)
//   16320        four dots                         a dot where none stands
//
// A one-dot range places no small dot over a medium or big one but takes
// the dot's worth from the error either way.  The history gains a nibble in
// the gated and walk ranges only.
//
// The exported dotm1x1 differs from block_dotm1x1 in 769-1280 only: there it
// tests a position that already holds a dot like a free one (kExportRule).
// The exported dots1x1 is block_dots1x1.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_dot_gen.h"

namespace inkdrv::refine {

inline constexpr uint32_t kCounter1x1 = 16;

// Empty spread: a quarter of the error to the previous block's second
// column, the next line pair's cell two columns on, and both lines of the
// next block.
REFINE_INLINE void spread_empty_1x1(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t q = e >> 2;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = q + c1;
    C[0] = q + c2;
    C[1] = 0;
    C[2] = q;
    C[3] = 0;
    C[4] = q;
}

struct Empty1x1 {
    static constexpr uint32_t kCounter = kCounter1x1;
    static REFINE_INLINE void spread(int32_t* __restrict E, int32_t* __restrict C, int32_t v) {
        spread_empty_1x1(E, C, v);
    }
};

// Wide spread A of a lone dot at levels 1-384; the lighter the level, the
// wider: from 128 down also columns -7 and 8, from 64 down -9 and 10.
REFINE_INLINE void spread_wide_a(int32_t* __restrict E, int32_t* __restrict C, int32_t e, int32_t L) {
    const int32_t e8 = e >> 3, e16 = e >> 4;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-5] += e16;
    E[-3] += e8;
    E[-2] = c0;
    E[-1] = e8 + c1;
    E[4] += e16;
    E[6] += e16;
    C[0] = e8 + c2;
    C[1] = e8;
    C[2] = e8;
    C[3] = e16;
    C[4] = e8;
    if (L <= 128) {
        E[-7] += e16;
        E[8] += e16;
        C[1] = e16;
        C[3] = 0;
        if (L <= 64) {
            E[-9] += e >> 5;
            E[10] += e >> 5;
            C[1] = 0;
        }
    }
}

// Wide spread B of a lone dot at levels 385-768.  near5: the medium
// generator's extra cells -5 and 6 (levels up to 576; they hand on 1/8 more
// than the error, which the medium generator has always done).  six: the
// small generator moves 1/16 from c0 to column 6.
REFINE_INLINE void spread_wide_b(int32_t* __restrict E, int32_t* __restrict C, int32_t e, bool near5, bool six) {
    const int32_t e4 = e >> 2, e8 = e >> 3, e16 = e >> 4;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-3] += e16;
    E[-2] = c0;
    E[-1] = e8 + c1;
    E[4] += e8;
    C[0] = e4 + e16 + c2;
    if (near5) {
        E[-5] += e16;
        E[6] += e16;
    }
    if (six) {
        E[6] += e16;
        C[0] -= e16;
    }
    C[1] = 0;
    C[2] = e8;
    C[3] = 0;
    C[4] = e4;
}

// Spread of a gated block whose value stayed at or below the threshold.
REFINE_INLINE void spread_gate(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t e4 = e >> 2, e8 = e >> 3, e16 = e >> 4;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = e16 + c0;
    E[-1] = e8 + c1;
    E[3] += e8;
    C[0] = e8 + c2;
    C[1] = e8;
    C[2] = e16;
    C[3] = e8;
    C[4] = e4;
}

// The light inks' spread after a gated walk (small dots of slots 4 and 5):
// what the walk left, v, goes out in eighths, a sixteenth more to the
// previous column when the first column counted a dot.  A block without a
// counted dot keeps its history.
REFINE_INLINE void spread_light_1x1(int32_t* __restrict E, int32_t* __restrict C, const WalkValues& w, uint32_t H,
                                    uint32_t* history) {
    const int32_t v = (w.s1 >> 1) + w.s3 + w.s2 - (w.s2 >> 2);
    const int32_t v4 = v >> 2, v8 = v >> 3, v16 = v >> 4;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    if (w.bits == 0) {
        E[-2] = c0;
        E[-1] = v8 + c1;
        C[0] = v4 + c2;
        C[1] = v8;
        C[2] = v8;
        C[3] = v8;
        C[4] = v4;
        return;
    }
    *history = (H << 4) | w.bits;
    const bool first_column = (w.bits & 5u) != 0;
    E[-2] = v8 + c0;
    E[3] += v8;
    E[-1] = v8 + c1 + (first_column ? v16 : 0);
    C[0] = v8 + c2;
    C[1] = v8;
    C[2] = first_column ? v16 : v8;
    C[3] = v8;
    C[4] = v8;
}

inline constexpr uint32_t kMasks1x1Three[4] = {REPEAT_MASK_03, REPEAT_MASK_13, REPEAT_MASK_23, REPEAT_MASK_33};
inline constexpr uint32_t kMasks1x1Two[4] = {REPEAT_MASK_03, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};
inline constexpr uint32_t kMasks1x1AllTwo[4] = {REPEAT_MASK_02, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};

// The medium-dot rules; kExportRule: the exported dotm1x1's test-first walk
// in 769-1280.
template <bool kExportRule>
REFINE_INLINE void dotm1x1_rules(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const MediumDots& out) {
    const int32_t L = a[0] + a[1] + a[2] + a[3];
    if (!gen_start<true, Empty1x1>(mt, r, g, L)) return;
    int32_t* E = g.E;
    int32_t* C = g.C;
    const int32_t arriving = E[0] + E[1] + C[4] + C[3];
    if (L == FULL_BLOCK_LEVEL) {
        out.full_block();
        spread_empty_1x1(E, C, arriving);
        return;
    }
    const int32_t t = g.curve[L >> 6];
    const int32_t e = L + arriving;
    if (L <= 768) {
        if (e > t + 4 * static_cast<int32_t>(r & 15)) {
            out.place(L <= 384 || (r & 1) == 0 ? 3 : 1);
            if (L <= 384) spread_wide_a(E, C, e - FULL_DOT_LEVEL, L);
            else spread_wide_b(E, C, e - FULL_DOT_LEVEL, L <= 576, false);
        } else {
            spread_empty_1x1(E, C, e);
        }
        return;
    }
    const uint32_t H = *g.history;
    if (L <= 1280 && e <= t) {
        spread_gate(E, C, e);
        *g.history = H << 4;
        return;
    }
    const int32_t ts[4] = {t, t, t, t};
    const uint32_t* m = L <= 2304 ? kMasks1x1Three : kMasks1x1Two;
    WalkValues w;
    if (kExportRule && L <= 1280) w = walk_q_std<true>(out, a, E, C, ts, H, m, pen, false);
    else w = walk_q_std<false>(out, a, E, C, ts, H, m, pen, false);
    *g.history = (H << 4) | w.bits;
    spread_four_dot(E, C, w, false);
}

// The medium-dot generator of the mode-0 block core.
REFINE_INLINE void block_dotm1x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const MediumDots& out) {
    dotm1x1_rules<false>(mt, a, r, pen, g, out);
}

// The small-dot generator of the mode-0 block core (and the exported
// dots1x1); light: ink slot 4 or 5.
REFINE_INLINE void block_dots1x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const SmallDots& out, bool light) {
    const int32_t L = a[0] + a[1] + a[2] + a[3];
    if (!gen_start<true, Empty1x1>(mt, r, g, L)) return;
    int32_t* E = g.E;
    int32_t* C = g.C;
    const int32_t arriving = E[0] + E[1] + C[4] + C[3];
    if (L == FULL_BLOCK_LEVEL) {
        out.full_block();
        spread_empty_1x1(E, C, arriving);
        return;
    }
    const int32_t t = g.curve[L >> 6];
    const int32_t e = L + arriving;
    if (L <= 768) {
        if (e > t + 4 * static_cast<int32_t>(r & 15)) {
            out.place(static_cast<int>(r & 3));
            if (L <= 384) spread_wide_a(E, C, e - FULL_DOT_LEVEL, L);
            else spread_wide_b(E, C, e - FULL_DOT_LEVEL, false, L <= 576 || (r & 3) == 0);
        } else {
            spread_empty_1x1(E, C, e);
        }
        return;
    }
    const uint32_t H = *g.history;
    WalkValues w;
    bool hi = false;
    if (L <= 1280) {
        if (e <= t) {
            spread_gate(E, C, e);
            *g.history = H << 4;
            return;
        }
        const int32_t ts[4] = {t + ((r & 1) != 0 ? 1920 : 0), t + ((r & 2) != 0 ? 1920 : 0), t, t};
        w = walk_q_std<true>(out, a, E, C, ts, H, kMasks1x1Three, pen, false);
        if (light) {
            spread_light_1x1(E, C, w, H, g.history);
            return;
        }
    } else if (L <= 2304) {
        const int32_t ts[4] = {t, t, t, t};
        w = walk_q_std<true>(out, a, E, C, ts, H, kMasks1x1Three, pen, false);
    } else {
        const int32_t ts[4] = {t, t, t, t};
        const uint32_t* m = L > 6528 && L <= 10240 ? kMasks1x1AllTwo : kMasks1x1Two;
        w = walk_q_std<false>(out, a, E, C, ts, H, m, pen, true);
        hi = true;
    }
    *g.history = (H << 4) | w.bits;
    spread_four_dot(E, C, w, hi);
}

}  // namespace inkdrv::refine

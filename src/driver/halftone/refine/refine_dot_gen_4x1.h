// Dot generators of the 4:1 geometry (mode 3: horizontal resolution four
// times the vertical): block_dotm4x1 places medium dots, block_dots4x1 small
// dots.  The band halftoner's block core runs them inline.  The exported
// dotm4x1 is block_dotm4x1; the exported dots4x1 is a generator of its own
// that shares levels 0, 5441-11520 and 16320 and the spreads of its lone
// dots with block_dots4x1 (Rules4x1::kExport).
//
// By block level L = a0 + a1 + a2 + a3 (V = L plus the arriving error):
//   medium: 1-1088 one dot at p1; 1089-16319 the upper walk, repeat-mask
//           set A while L <= 1344 + 64 (r & 15), set B above
//   small:  1-640 one dot at p(r & 3); 641-1472 walk S1, -1792 S2, -2880
//           S3, -5440 S4 (set B), -11520 S5 (set C), -16319 the upper walk
//           (set B)
//   both:   0 empty (counter halved, or the carries flushed), 16320 a dot
//           at every free position; a lone dot spreads its error wide,
//           from E[x - 17] to E[x + 18] at the lowest levels.
// Every walk counts an occupied position as a dot without a test.  A
// non-empty block restarts the run counter at 2048.
#pragma once

#include <cstdint>

#include "driver/halftone/refine/refine_dot_gen.h"

namespace inkdrv::refine {

inline constexpr uint32_t kCounter4x1 = 2048;

namespace gen4x1 {

// One position of a walk (every walk counts filled positions); its bit when
// it counted.
template <class Out>
REFINE_INLINE uint32_t walk_bit(const Out& out, int k, int32_t& e, int32_t t, uint32_t H, uint32_t mask,
                                int32_t pen) {
    return static_cast<uint32_t>(test_count_filled(out, k, e, t, H, mask, pen)) << k;
}

// Tops of the one-dot ranges.
inline constexpr int32_t kMediumOneDotTop = 1088;
inline constexpr int32_t kSmallOneDotTop = 640;

// Repeat-mask sets, p0..p3.  A: any dot of the two newest blocks, and the
// position (for p1 also p0, for p3 also p2) three blocks back; B: the same
// one block shorter; C: the position itself in the two newest blocks.
inline constexpr uint32_t kSetA[4] = {REPEAT_MASK_12 | REPEAT_MASK_03 | REPEAT_MASK_X2,
                                      REPEAT_MASK_03 | REPEAT_MASK_13 | REPEAT_MASK_X2,
                                      REPEAT_MASK_32 | REPEAT_MASK_23 | REPEAT_MASK_X2,
                                      REPEAT_MASK_23 | REPEAT_MASK_33 | REPEAT_MASK_X2};
inline constexpr uint32_t kSetB[4] = {REPEAT_MASK_11 | REPEAT_MASK_02 | REPEAT_MASK_X1,
                                      REPEAT_MASK_02 | REPEAT_MASK_12 | REPEAT_MASK_X1,
                                      REPEAT_MASK_31 | REPEAT_MASK_22 | REPEAT_MASK_X1,
                                      REPEAT_MASK_22 | REPEAT_MASK_32 | REPEAT_MASK_X1};
inline constexpr uint32_t kSetC[4] = {REPEAT_MASK_02, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};

// A share of an error e: up to three terms +(e >> n) (n > 0) or -(e >> -n)
// (n < 0), summed, then shifted right by `post`.
struct Share {
    int8_t term[3] = {};
    uint8_t post = 0;
};

REFINE_INLINE int32_t share_of(const Share& s, int32_t e) {
    int32_t v = 0;
    for (const int8_t n : s.term) {
        if (n > 0) v += e >> n;
        else if (n < 0) v -= e >> -n;
    }
    return v >> s.post;
}

// One share added to a list of error-line cells (offsets from x; 0 ends).
struct CellShare {
    Share share = {};
    int8_t cells[8] = {};
};

// The wide spread of a lone dot for the levels up to `top`: shares added to
// cells around the block, then E[x - 2] := c0, E[x - 1] := c1 + e1,
// c0 := c2 + c0, and the other carries.  The shares are of e, sn standing
// for e >> n below.
struct WideSpread {
    int32_t top = 0;
    CellShare cells[7] = {};
    Share e1 = {}, c0 = {}, c1 = {}, c2 = {}, c3 = {}, c4 = {};
};

// Every row hands on the whole error but 449-704, which hands on 63/64 of
// it.  The small-dot generator uses the rows up to 640.
inline constexpr WideSpread kWideSpreads[8] = {
    // 1-64: s5; (s3 + s5) >> 2; s5 + s6; s4
    {64,
     {{{{5}}, {-17, -15, -13, 14, 16, 18}},
      {{{3, 5}, 2}, {-11, -9, 10, 12}},
      {{{5, 6}}, {-7, -5, -3, 8}},
      {{{4}}, {4, 6}}},
     {{4}}, {{4}}, {{4, -6}}, {{4}}, {{4, -6}}, {{4}}},
    // 65-128: s5; s5 + s6; s4
    {128,
     {{{{5}}, {-15, -13, 14, 16}},
      {{{5, 6}}, {-11, -9, -7, -5, -3, 8, 10, 12}},
      {{{4}}, {4, 6}}},
     {{4}}, {{4}}, {{4}}, {{4}}, {{4}}, {{4}}},
    // 129-192: s5; s5 + s6; s4 + s6; s4
    {192,
     {{{{5}}, {-13, 14}},
      {{{5, 6}}, {-11, -9, -7, -5, -3, 12}},
      {{{4, 6}}, {4, 6}},
      {{{4}}, {8, 10}}},
     {{4}}, {{4}}, {{4}}, {{4}}, {{4}}, {{4}}},
    // 193-256: (s4 + s6) >> 1; s4 - s6; s4 - s7; s4; s4 + s5; s4 + s6 + s7; s4 + s6
    {256,
     {{{{4, 6}, 1}, {-11}},
      {{{4, -6}}, {-9, -7}},
      {{{4, -7}}, {-5, 12}},
      {{{4}}, {-3, 10}},
      {{{4, 5}}, {4}},
      {{{4, 6, 7}}, {6}},
      {{{4, 6}}, {8}}},
     {{4}}, {{4}}, {{4}}, {{4}}, {{4}}, {{4}}},
    // 257-320: s4 - s6; s4 - s7; s4; s4 + s7; s4 + s5; s4 + s6
    {320,
     {{{{4, -6}}, {-9}},
      {{{4, -7}}, {-7}},
      {{{4}}, {-5, 10}},
      {{{4, 7}}, {-3}},
      {{{4, 5}}, {4, 6}},
      {{{4, 6}}, {8}}},
     {{4}}, {{4, 6}}, {{4}}, {{4}}, {{4}}, {{3, -6}}},
    // 321-448: s5; s4 - s6; s4; s3 + s6; s3 - s6; s4 + s6
    {448,
     {{{{5}}, {-7}},
      {{{4, -6}}, {-5}},
      {{{4}}, {-3}},
      {{{3, 6}}, {4}},
      {{{3, -6}}, {6}},
      {{{4, 6}}, {8}}},
     {{4, 6}}, {{4, 5}}, {{4, 6}}, {{4, 6}}, {{4, 6}}, {{3}}},
    // 449-704: s5; s4; s3 + s5; s3
    {704,
     {{{{5}}, {-5}},
      {{{4}}, {-3, 8}},
      {{{3, 5}}, {4}},
      {{{3}}, {6}}},
     {{4, 5}}, {{4, 6}}, {{4, 6}}, {{4, 6}}, {{4, 6}}, {{3, 6}}},
    // 705-1088: s4; s3 - s5 + s4; s3
    {1088,
     {{{{4}}, {-3}},
      {{{3, -5, 4}}, {4}},
      {{{3}}, {6}}},
     {{3, -5}}, {{3}}, {{3, -5}}, {{3}}, {{3, -5}}, {{3}}},
};

// The wide spread of a lone dot at level L, e after the dot's 4080.
REFINE_INLINE void spread_wide(int32_t* __restrict E, int32_t* __restrict C, int32_t e, int32_t L) {
    int row = 0;
    while (L > kWideSpreads[row].top) ++row;
    const WideSpread& w = kWideSpreads[row];
    for (const CellShare& c : w.cells) {
        if (c.cells[0] == 0) break;
        const int32_t v = share_of(c.share, e);
        for (const int8_t cell : c.cells) {
            if (cell == 0) break;
            E[cell] += v;
        }
    }
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + share_of(w.e1, e);
    C[0] = c2 + share_of(w.c0, e);
    C[1] = share_of(w.c1, e);
    C[2] = share_of(w.c2, e);
    C[3] = share_of(w.c3, e);
    C[4] = share_of(w.c4, e);
}

// Empty spreads: empty blocks, lone dots not due, and the full block.
REFINE_INLINE void spread_empty_medium(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-3] += e >> 2;
    E[-2] = c0;
    E[-1] = c1 + (e >> 3);
    E[4] += e >> 2;
    C[0] = c2 + (e >> 3);
    C[1] = 0;
    C[2] = e >> 3;
    C[3] = 0;
    C[4] = e >> 3;
}

REFINE_INLINE void spread_empty_small(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    const int32_t s = (e >> 3) + (e >> 4);
    E[-4] += s;
    E[-2] = c0 + s;
    E[-1] = c1;
    E[4] += s;
    C[0] = c2 + (e >> 3);
    C[1] = 0;
    C[2] = e >> 3;
    C[3] = 0;
    C[4] = s;
}

struct EmptyMedium {
    static constexpr uint32_t kCounter = kCounter4x1;
    static REFINE_INLINE void spread(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
        spread_empty_medium(E, C, e);
    }
};

struct EmptySmall {
    static constexpr uint32_t kCounter = kCounter4x1;
    static REFINE_INLINE void spread(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
        spread_empty_small(E, C, e);
    }
};

// The upper walk of both generators.  After p2, when line 1's word holds
// the generator's own dot bit at the left position and r & 2 is set, e2
// splits 3/8 to e3 and 3/8 to E[x - 1], else 1/2 and 1/4.
template <class Out>
REFINE_INLINE uint32_t walk_upper(const Out& out, const int32_t a[4], int32_t* __restrict E, int32_t* __restrict C,
                                  int32_t T, uint32_t H, const uint32_t m[4], int32_t pen, uint32_t r) {
    uint32_t bits = 0;
    int32_t e0 = a[0] + E[0] + C[4];
    bits |= walk_bit(out, 0, e0, T, H, m[0], pen);
    int32_t e1 = a[1] + E[1] + (e0 >> 1);
    bits |= walk_bit(out, 1, e1, T, H, m[1], pen);
    int32_t e2 = a[2] + (e0 >> 2) + (e1 >> 2) + C[3];
    bits |= walk_bit(out, 2, e2, T, H, m[2], pen);
    int32_t to_e3 = e2 >> 1, kept = e2 >> 2;
    if ((out.dots[1] & out.pm[0]) != 0 && (r & 2) != 0) to_e3 = kept = (e2 >> 2) + (e2 >> 3);
    int32_t e3 = a[3] + (e0 >> 2) + (e1 >> 3) + to_e3;
    bits |= walk_bit(out, 3, e3, T, H, m[3], pen);
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + kept;
    C[0] = c2 + (e2 >> 3) + (e3 >> 2);
    C[1] = (e2 >> 3) + (e3 >> 3);
    C[2] = e3 >> 3;
    C[3] = (e1 >> 2) + (e3 >> 2);
    C[4] = (e1 >> 2) + (e1 >> 3) + (e3 >> 2);
    return bits;
}

// Walk forms S1 to S4 of the small-dot generator (set B); S5 is the
// standard walk with the e2 >> 5 term (four_positions_std).
template <int kForm>
REFINE_INLINE uint32_t walk_small(const SmallDots& out, const int32_t a[4], int32_t* __restrict E,
                                  int32_t* __restrict C, int32_t T, uint32_t H, int32_t pen) {
    const uint32_t* m = kSetB;
    uint32_t bits = 0;
    int32_t e0 = a[0] + E[0] + C[4];
    bits |= walk_bit(out, 0, e0, T, H, m[0], pen);
    int32_t e1 = a[1] + E[1];
    if constexpr (kForm == 3)
        e1 += (e0 >> 2) + (e0 >> 3) + (e0 >> 5);
    else
        e1 += (e0 >> 2) + (e0 >> 4) + (e0 >> 5);
    bits |= walk_bit(out, 1, e1, T, H, m[1], pen);
    int32_t e2 = a[2] + C[3];
    if constexpr (kForm == 1) e2 += (e0 >> 3) + (e1 >> 2);
    if constexpr (kForm == 2) e2 += (e0 >> 4) + (e1 >> 3) + (e1 >> 4);
    if constexpr (kForm == 3) e2 += (e0 >> 4) + (e0 >> 5) + (e1 >> 4);
    if constexpr (kForm == 4) e2 += (e0 >> 3) + (e0 >> 5) + (e1 >> 2) + (e1 >> 3) + (e1 >> 5);
    bits |= walk_bit(out, 2, e2, T, H, m[2], pen);
    int32_t e3 = a[3];
    if constexpr (kForm == 1)
        e3 += (e0 >> 2) + (e0 >> 3) + (e0 >> 4) + (e0 >> 5) + (e1 >> 2) + (e2 >> 3) + (e2 >> 4);
    if constexpr (kForm == 2)
        e3 += (e0 >> 1) + (e0 >> 5) + (e1 >> 2) + (e1 >> 4) + (e1 >> 5) + (e2 >> 3) + (e2 >> 4);
    if constexpr (kForm == 3)
        e3 += (e0 >> 2) + (e0 >> 3) + (e0 >> 4) + (e1 >> 2) + (e1 >> 3) + (e1 >> 5) + (e2 >> 3);
    if constexpr (kForm == 4)
        e3 += (e0 >> 2) + (e0 >> 3) + (e0 >> 4) + (e1 >> 2) + (e1 >> 5) + (e2 >> 3) + (e2 >> 4);
    bits |= walk_bit(out, 3, e3, T, H, m[3], pen);

    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    if constexpr (kForm <= 2) {
        E[-2] = c0 + (e3 >> 4);
        E[-1] = c1 + (e2 >> 3) + (e3 >> 4);
        E[3] += (e0 >> 4) + (e1 >> 4) + (e2 >> 3) + (e2 >> 4) + (e3 >> 4);
        E[4] += (e1 >> 3) + (e3 >> 4);
        C[0] = c2 + (e2 >> 3) + (e3 >> 3);
        C[1] = e3 >> 3;
        C[2] = e2 >> 4;
        C[3] = (e1 >> 3) + (e1 >> 4) + (e2 >> 3) + (e3 >> 2);
        if constexpr (kForm == 1)
            C[4] = (e1 >> 3) + (e2 >> 3) + (e2 >> 4) + (e3 >> 2);
        else
            C[4] = (e1 >> 4) + (e1 >> 5) + (e2 >> 3) + (e2 >> 4) + (e3 >> 2);
    } else if constexpr (kForm == 3) {
        E[-2] = c0 + (e3 >> 4);
        E[-1] = c1 + (e2 >> 3) + (e2 >> 4) + (e3 >> 4);
        E[3] += (e0 >> 4) + (e1 >> 4) + (e2 >> 2) + (e3 >> 3);
        E[4] += (e1 >> 3) + (e1 >> 5) + (e3 >> 4);
        C[0] = c2 + (e3 >> 4);
        C[1] = (e2 >> 4) + (e2 >> 5) + (e3 >> 3) + (e3 >> 4);
        C[2] = e2 >> 4;
        C[3] = (e1 >> 3) + (e1 >> 5) + (e2 >> 4) + (e2 >> 5) + (e3 >> 2);
        C[4] = (e1 >> 3) + (e1 >> 5) + (e2 >> 3) + (e2 >> 4) + (e3 >> 3) + (e3 >> 4);
    } else {
        E[-2] = c0 + (e2 >> 4) + (e3 >> 4);
        E[-1] = c1 + (e2 >> 2) + (e2 >> 4) + (e3 >> 4);
        E[3] += (e1 >> 4) + (e2 >> 3);
        E[4] += e1 >> 3;
        C[0] = c2 + (e2 >> 3) + (e3 >> 3);
        C[1] = (e2 >> 4) + (e3 >> 3) + (e3 >> 4);
        C[2] = e3 >> 3;
        C[3] = (e0 >> 4) + (e2 >> 3) + (e3 >> 2);
        C[4] = (e1 >> 3) + (e3 >> 3) + (e3 >> 4);
    }
    return bits;
}

// The exported small-dot generator's own walk at 641-5440 and
// 11521-16319 (set B).
REFINE_INLINE uint32_t walk_small_export(const SmallDots& out, const int32_t a[4], int32_t* __restrict E,
                                         int32_t* __restrict C, int32_t T, uint32_t H, int32_t pen) {
    const uint32_t* m = kSetB;
    uint32_t bits = 0;
    int32_t s0 = a[0] + E[0] + C[4];
    bits |= walk_bit(out, 0, s0, T, H, m[0], pen);
    int32_t s1 = a[1] + E[1] + (s0 >> 2);
    bits |= walk_bit(out, 1, s1, T, H, m[1], pen);
    int32_t s2 = a[2] + (s0 >> 2) + C[3];
    bits |= walk_bit(out, 2, s2, T, H, m[2], pen);
    int32_t s3 = a[3] + (s1 >> 3);
    bits |= walk_bit(out, 3, s3, T, H, m[3], pen);
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0 + (s3 >> 3);
    E[-1] = c1 + (s2 >> 3);
    E[3] += s0 >> 2;
    E[4] += (s1 >> 2) + (s1 >> 3) + (s3 >> 3);
    C[0] = c2 + (s2 >> 3) + (s3 >> 3);
    C[1] = s2 >> 3;
    C[2] = 0;
    C[3] = (s1 >> 2) + (s2 >> 1) + (s3 >> 2);
    C[4] = (s0 >> 2) + (s1 >> 2) + (s2 >> 3) + (s3 >> 2) + (s3 >> 3);
    return bits;
}

}  // namespace gen4x1

// Medium dots of the 4:1 geometry (the exported dotm4x1).  The masks serve
// both to place and to see whether a position already holds a dot.
REFINE_INLINE void block_dotm4x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const MediumDots& out) {
    namespace d = gen4x1;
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
    if (L <= d::kMediumOneDotTop) {
        const int32_t V = L + E[0] + E[1] + C[4] + C[3];
        if (V > T + 4 * static_cast<int32_t>(r & 15)) {
            out.place(1);
            d::spread_wide(E, C, V - FULL_DOT_LEVEL, L);
        } else {
            d::spread_empty_medium(E, C, V);
        }
        return;
    }
    const uint32_t H = *g.history;
    const uint32_t* m = L <= 1344 + 64 * static_cast<int32_t>(r & 15) ? d::kSetA : d::kSetB;
    *g.history = (H << 4) | d::walk_upper(out, a, E, C, T, H, m, pen, r);
}

// Small dots of the 4:1 geometry: block_dots4x1 (kExport false) or the
// exported dots4x1 (kExport true), which puts a lone dot at p1 and walks
// its own form at 641-5440 and 11521-16319.  Neither places a small dot on a
// position that holds a medium or big dot.
template <bool kExport>
REFINE_INLINE void gen_small_4x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const SmallDots& out) {
    namespace d = gen4x1;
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
    if (L <= d::kSmallOneDotTop) {
        const int32_t V = L + E[0] + E[1] + C[4] + C[3];
        if (V > T + 4 * static_cast<int32_t>(r & 15)) {
            // The dot's worth leaves the error even where a larger dot
            // stands and no small dot is placed.
            out.place(kExport ? 1 : static_cast<int>(r & 3));
            d::spread_wide(E, C, V - FULL_DOT_LEVEL, L);
        } else {
            d::spread_empty_small(E, C, V);
        }
        return;
    }
    const uint32_t H = *g.history;
    uint32_t bits;
    if (L > 5440 && L <= 11520) {
        bits = four_positions_std(out, a, E, C, T, H, d::kSetC, pen, true);
    } else if (kExport) {
        bits = d::walk_small_export(out, a, E, C, T, H, pen);
    } else if (L <= 1472) {
        bits = d::walk_small<1>(out, a, E, C, T, H, pen);
    } else if (L <= 1792) {
        bits = d::walk_small<2>(out, a, E, C, T, H, pen);
    } else if (L <= 2880) {
        bits = d::walk_small<3>(out, a, E, C, T, H, pen);
    } else if (L <= 5440) {
        bits = d::walk_small<4>(out, a, E, C, T, H, pen);
    } else {
        bits = d::walk_upper(out, a, E, C, T, H, d::kSetB, pen, r);
    }
    *g.history = (H << 4) | bits;
}

REFINE_INLINE void block_dots4x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen,
                                 const GenState& g, const SmallDots& out) {
    gen_small_4x1<false>(mt, a, r, pen, g, out);
}

}  // namespace inkdrv::refine

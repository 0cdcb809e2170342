// The skeleton of the Refine engine's dot generators, and the generators of
// the 2:1 geometry (modes 2 and 5).  A generator decides, for one ink of one
// 2 x 2 block, which of the four positions receive a dot of its size, by
// error diffusion along its error line with thresholds from the threshold
// curve, modulated by random bits and a repeat penalty.
//
// Sub-positions: 0 line 0 left, 1 line 0 right, 2 line 1 left, 3 line 1
// right.  E points at the block's first column of the generator's error line
// (E[k] is column x + k); C holds its five carries.  All arithmetic is signed
// 32-bit with arithmetic right shifts; a dot takes FULL_DOT_LEVEL from the
// running value, and a dot is placed only when the value is strictly above
// its threshold.
//
// The skeleton every geometry shares: gen_start (shift and refill of the
// random word, flush or decay of an empty block, the run counter), the two
// counting rules of a sub-position (test_count_filled, test_always), the
// four-position walk with formula set Q-std or Q-hi (walk_q_std) and its
// four-dot spread (spread_four_dot).  A geometry supplies its counter value
// and its empty-block spread as an Empty policy:
//   struct EmptyXxx {
//       static constexpr uint32_t kCounter = ...;
//       static void spread(int32_t* E, int32_t* C, int32_t v);
//   };
//
// The same inline code serves the block cores of the band halftoners and the
// exported reference functions; the three output forms differ only in where
// a dot goes:
//   MediumDots  sets the medium bits of the block in the two dot words;
//   SmallDots   sets the small bits, never over a medium or big dot;
//   ResultBits  keeps only the bits (the exported dots0_2x1).
#pragma once

#include <algorithm>
#include <cstdint>

#include "driver/halftone/refine/refine_random.h"
#include "driver/halftone/refine/refine_records.h"

// Hot-path helpers are inlined into the block core.
#if defined(__GNUC__)
#define REFINE_INLINE inline __attribute__((always_inline))
#define REFINE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define REFINE_INLINE inline
#define REFINE_INLINE_LAMBDA
#endif

namespace inkdrv::refine {

// Start value of a generator's counter after a non-empty block.
inline constexpr uint32_t kCounter2x1 = 64;

// The generator's state for one call: the caller's error line, carries,
// counter and history.
struct GenState {
    int32_t* E;          // error line at the block's first column
    int32_t* C;          // carries C0..C4
    uint32_t* counter;
    uint32_t* history;   // four bits a block, newest in the low nibble
    const int32_t* curve;
};

// Output forms.  filled(k) tells whether sub-position k already holds a dot
// that counts for the generator; place(k) puts the generator's dot there.
struct MediumDots {
    uint32_t* dots;      // line 0, line 1
    const uint32_t* pm;  // medium bits of the left and right position
    bool filled(int k) const { return (dots[k >> 1] & pm[k & 1]) != 0; }
    void place(int k) const { dots[k >> 1] |= pm[k & 1]; }
    // Places the dot when `when` holds, without a branch.
    void put(int k, bool when) const { dots[k >> 1] |= pm[k & 1] & (0u - static_cast<uint32_t>(when)); }
    void full_block() const {
        dots[0] |= pm[0] | pm[1];
        dots[1] |= pm[0] | pm[1];
    }
};

struct SmallDots {
    static constexpr bool kReference = false;
    uint32_t* dots;
    const uint32_t* pm;  // small bits of the left and right position
    const uint32_t* fm;  // medium bits: a medium or big dot fills a position
    bool filled(int k) const { return (dots[k >> 1] & fm[k & 1]) != 0; }
    void place(int k) const {
        if (!filled(k)) dots[k >> 1] |= pm[k & 1];
    }
    void put(int k, bool when) const {
        const uint32_t w = dots[k >> 1];
        // Bitwise, not short-circuit: the outcome is data and would only
        // mispredict as a branch.
        const uint32_t free = static_cast<uint32_t>((w & fm[k & 1]) == 0);
        dots[k >> 1] = w | (pm[k & 1] & (0u - (static_cast<uint32_t>(when) & free)));
    }
    void full_block() const {
        for (int k = 0; k < 4; ++k) place(k);
    }
    // Whether line 1's left position now has the small bit (a small or big
    // dot).
    bool left_line1_small(uint32_t) const { return (dots[1] & pm[0]) != 0; }
};

struct ResultBits {
    static constexpr bool kReference = true;  // reads the random word without shifting it
    uint32_t* word;
    bool filled(int) const { return false; }
    void place(int k) const { *word |= 1u << k; }
    void put(int k, bool when) const { *word |= static_cast<uint32_t>(when) << k; }
    void full_block() const { *word |= 0xFu; }
    bool left_line1_small(uint32_t bits) const { return (bits & 4u) != 0; }
};

// Amounts outside one dot's range would take the level past the threshold
// curve; the exported generators hold them to 0..4080.
inline void hold_amounts(int32_t a[4], int32_t a0, int32_t a1, int32_t a2, int32_t a3) {
    a[0] = std::clamp(a0, 0, FULL_DOT_LEVEL);
    a[1] = std::clamp(a1, 0, FULL_DOT_LEVEL);
    a[2] = std::clamp(a2, 0, FULL_DOT_LEVEL);
    a[3] = std::clamp(a3, 0, FULL_DOT_LEVEL);
}

// --- skeleton ----------------------------------------------------------------

// Flush of an empty block with the counter run down: the carries go to the
// error line without spreading (C1 and C3 keep their values).
REFINE_INLINE void gen_flush(int32_t* __restrict E, int32_t* __restrict C) {
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1;
    C[0] = c2;
    C[2] = 0;
    C[4] = 0;
}

// Default spread D(v) of the 2:1 generators.
REFINE_INLINE void spread_default_2x1(int32_t* __restrict E, int32_t* __restrict C, int32_t v) {
    const int32_t v8 = v >> 3, v4 = v >> 2;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + v8 + v4;
    C[0] = c2 + v8;
    C[1] = 0;
    C[2] = v8;
    C[3] = 0;
    C[4] = v8 + v4;
}

struct Empty2x1 {
    static constexpr uint32_t kCounter = kCounter2x1;
    static REFINE_INLINE void spread(int32_t* __restrict E, int32_t* __restrict C, int32_t v) {
        spread_default_2x1(E, C, v);
    }
};

// Single-dot spread of levels 1-512 (medium) and 129-320 (small).
REFINE_INLINE void spread_single_wide(int32_t* __restrict E, int32_t* __restrict C, int32_t e) {
    const int32_t e16 = e >> 4, e8 = e >> 3;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-7] += e16;
    E[-5] += e8;
    E[-3] += e16;
    E[-2] = c0;
    E[-1] = c1 + e8;
    E[4] += e8;
    E[6] += e16;
    E[8] += e16;
    C[0] = c2 + e16;
    C[1] = C[2] = C[3] = e16;
    C[4] = e8;
}

// One sub-position under the rule "count filled": a position that already
// holds a dot counts without a test.
template <class Out>
REFINE_INLINE bool test_count_filled(const Out& out, int k, int32_t& s, int32_t t, uint32_t H, uint32_t mask,
                                     int32_t pen) {
    const bool filled = out.filled(k);
    const bool pass = s > ((H & mask) != 0 ? t + pen : t);
    // A filled position already has the bits a medium dot would set, and
    // refuses a small dot: placing on the test alone leaves the same dots.
    out.put(k, pass);
    const bool counted = filled || pass;
    s -= counted ? FULL_DOT_LEVEL : 0;
    return counted;
}

// One sub-position under the rule "test always": the test decides; the dot
// is placed where the output form allows.
template <class Out>
REFINE_INLINE bool test_always(const Out& out, int k, int32_t& s, int32_t t, uint32_t H, uint32_t mask, int32_t pen) {
    const bool pass = s > ((H & mask) != 0 ? t + pen : t);
    out.put(k, pass);
    s -= pass ? FULL_DOT_LEVEL : 0;
    return pass;
}

// One sub-position under the rule of a level range: test first (kTestFirst)
// or count filled.
template <bool kTestFirst, class Out>
REFINE_INLINE bool test_rule(const Out& out, int k, int32_t& s, int32_t t, uint32_t H, uint32_t mask, int32_t pen) {
    if constexpr (kTestFirst) return test_always(out, k, s, t, H, mask, pen);
    else return test_count_filled(out, k, s, t, H, mask, pen);
}

// The running values of a four-position walk after each sub-position's
// decision, and the bits of the sub-positions that counted a dot.
struct WalkValues {
    int32_t s0, s1, s2, s3;
    uint32_t bits;
};

// Four positions in the order 0, 1, 2, 3 with formula set Q-std (hi = false)
// or Q-hi (hi = true: s3 also gains s2 >> 5); t[k] is the threshold of
// sub-position k before the repeat penalty, m[k] its repeat mask.
template <bool kTestFirst, class Out>
REFINE_INLINE WalkValues walk_q_std(const Out& out, const int32_t a[4], const int32_t* E, const int32_t* C,
                                    const int32_t t[4], uint32_t H, const uint32_t m[4], int32_t pen, bool hi) {
    WalkValues w;
    uint32_t bits = 0;
    w.s0 = a[0] + E[0] + C[4];
    bits |= static_cast<uint32_t>(test_rule<kTestFirst>(out, 0, w.s0, t[0], H, m[0], pen));
    w.s1 = a[1] + E[1] + (w.s0 >> 2) + (w.s0 >> 3);
    bits |= static_cast<uint32_t>(test_rule<kTestFirst>(out, 1, w.s1, t[1], H, m[1], pen)) << 1;
    w.s2 = a[2] + (w.s0 >> 2) + (w.s0 >> 3) + (w.s1 >> 2) + C[3];
    bits |= static_cast<uint32_t>(test_rule<kTestFirst>(out, 2, w.s2, t[2], H, m[2], pen)) << 2;
    w.s3 = a[3] + (w.s0 >> 2) + (w.s1 >> 2) + (w.s2 >> 2) + (hi ? (w.s2 >> 5) : 0);
    bits |= static_cast<uint32_t>(test_rule<kTestFirst>(out, 3, w.s3, t[3], H, m[3], pen)) << 3;
    w.bits = bits;
    return w;
}

// The four-dot spread of a walk: output set O-std (hi = false) or O-hi (hi =
// true, s2 >> 5 moved from the next line pair to the carries).
REFINE_INLINE void spread_four_dot(int32_t* __restrict E, int32_t* __restrict C, const WalkValues& w, bool hi) {
    const int32_t d = hi ? (w.s2 >> 5) : 0;
    const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
    E[-2] = c0;
    E[-1] = c1 + (w.s2 >> 2) - d;
    C[0] = c2 + (w.s2 >> 2) + d + (w.s3 >> 3);
    C[1] = (w.s2 >> 2) - d + (w.s3 >> 2);
    C[2] = w.s3 >> 2;
    C[3] = (w.s1 >> 2) + (w.s3 >> 2);
    C[4] = (w.s1 >> 2) + (w.s3 >> 3);
}

// Four positions with formula set Q-std or Q-hi and output set O-std or
// O-hi, rule "count filled", thresholds T.
template <class Out>
REFINE_INLINE uint32_t four_positions_std(const Out& out, const int32_t a[4], int32_t* __restrict E,
                                          int32_t* __restrict C, int32_t T, uint32_t H, const uint32_t m[4],
                                          int32_t pen, bool hi) {
    const int32_t t[4] = {T, T, T, T};
    const WalkValues w = walk_q_std<false>(out, a, E, C, t, H, m, pen, hi);
    spread_four_dot(E, C, w, hi);
    return w.bits;
}

// Common start of every generator call: the random word shifted (and
// refilled when it runs out; kShift false: only read), then for an empty
// block the flush (counter run down) or the decay (counter halved, the
// arriving error spread by Empty::spread).  A non-empty block sets the
// counter to Empty::kCounter.  Returns false when the block is done (empty).
template <bool kShift, class Empty>
REFINE_INLINE bool gen_start(MT_STATE_STRUCT_tag* mt, uint32_t& r, const GenState& g, int32_t L) {
    if constexpr (kShift) {
        r >>= RAND_SHIFT_BITS - 1;
        if (r == 0) r = random_word(mt);
    }
    if (L == 0) {
        if (*g.counter == 0) {
            gen_flush(g.E, g.C);
        } else {
            *g.counter >>= 1;
            Empty::spread(g.E, g.C, g.E[0] + g.E[1] + g.C[4] + g.C[3]);
        }
        return false;
    }
    *g.counter = Empty::kCounter;
    return true;
}

// --- medium dots (dotm2x1) ---------------------------------------------------

REFINE_INLINE void gen_medium_2x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen, const GenState& g,
                           const MediumDots& out) {
    const int32_t L = a[0] + a[1] + a[2] + a[3];
    if (!gen_start<true, Empty2x1>(mt, r, g, L)) return;
    int32_t* E = g.E;
    int32_t* C = g.C;
    if (L == FULL_BLOCK_LEVEL) {
        out.full_block();
        spread_default_2x1(E, C, E[0] + E[1] + C[4] + C[3]);
        return;
    }
    const int32_t T = g.curve[L >> 6];
    const int32_t V = L + E[0] + E[1] + C[4] + C[3];
    const int32_t R = 4 * static_cast<int32_t>(r & 15);
    if (L <= 512) {
        if (V > T + R) {
            out.place(3);
            spread_single_wide(E, C, V - FULL_DOT_LEVEL);
        } else {
            spread_default_2x1(E, C, V);
        }
        return;
    }
    if (L <= 832) {
        if (V > T + R) {
            out.place((r & 1) != 0 ? 1 : 3);
            const int32_t e = V - FULL_DOT_LEVEL, e16 = e >> 4, e8 = e >> 3;
            const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
            E[-5] += e16;
            E[-3] += e8;
            E[-2] = c0;
            E[-1] = c1 + e8 + e16;
            E[4] += e8;
            E[6] += e16;
            C[0] = c2 + e8;
            C[1] = 0;
            C[2] = e8 + e16;
            C[3] = 0;
            C[4] = e8;
        } else {
            spread_default_2x1(E, C, V);
        }
        return;
    }
    static constexpr uint32_t kLow[4] = {REPEAT_MASK_03, REPEAT_MASK_13, REPEAT_MASK_23, REPEAT_MASK_33};
    static constexpr uint32_t kHigh[4] = {REPEAT_MASK_03, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};
    const uint32_t H = *g.history;
    const uint32_t bits = four_positions_std(out, a, E, C, T, H, L <= 3072 ? kLow : kHigh, pen, false);
    *g.history = (H << 4) | bits;
}

// --- small dots (dots2x1, dots0_2x1) -------------------------------------------

// SmallDots: dots2x1; ResultBits: dots0_2x1, whose random word is only
// read and whose outcome is the four result bits.
template <class Out>
REFINE_INLINE void gen_small_2x1(MT_STATE_STRUCT_tag* mt, const int32_t a[4], uint32_t& r, int32_t pen, const GenState& g,
                          const Out& out) {
    const int32_t L = a[0] + a[1] + a[2] + a[3];
    if (!gen_start<!Out::kReference, Empty2x1>(mt, r, g, L)) return;
    int32_t* E = g.E;
    int32_t* C = g.C;
    if (L == FULL_BLOCK_LEVEL) {
        out.full_block();
        spread_default_2x1(E, C, E[0] + E[1] + C[4] + C[3]);
        return;
    }
    const int32_t T = g.curve[L >> 6];
    const int32_t V = L + E[0] + E[1] + C[4] + C[3];
    const int32_t R = 4 * static_cast<int32_t>(r & 15);
    const uint32_t H = *g.history;

    if (L <= 512) {
        if (V <= T + R) {
            spread_default_2x1(E, C, V);
            return;
        }
        out.place(static_cast<int>(r & 3));
        const int32_t e = V - FULL_DOT_LEVEL, e16 = e >> 4, e8 = e >> 3;
        const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
        if (L <= 128) {
            E[-11] += e16;
            E[-9] += e16;
            E[-7] += e16;
            E[-5] += e16;
            E[-3] += e16;
            E[-2] = c0;
            E[-1] = c1 + e16;
            E[4] += e16;
            E[6] += e16;
            E[8] += e16;
            E[10] += e16;
            E[12] += e16;
            C[0] = c2 + e16;
            if (L <= 64) {
                E[14] += e16;
                E[16] += e16;
                C[1] = 0;
                C[2] = e16;
                C[3] = 0;
                C[4] = e16;
            } else {
                C[1] = C[2] = C[3] = C[4] = e16;
            }
        } else if (L <= 320) {
            spread_single_wide(E, C, e);
        } else {
            E[-5] += e16;
            E[-3] += e8;
            E[-2] = c0;
            E[-1] = c1 + e8;
            E[4] += e16;
            E[6] += e16;
            C[0] = c2 + e8;
            C[1] = 0;
            C[2] = 2 * e8 + e16;
            C[3] = 0;
            C[4] = e8;
        }
        return;
    }

    uint32_t bits = 0;
    if (L <= 832) {
        const int32_t t = T + R;
        if (V <= t) {
            spread_default_2x1(E, C, V);
            return;
        }
        int32_t s0 = a[0] + E[0] + C[4];
        bits |= static_cast<uint32_t>(test_always(out, 0, s0, t, H, REPEAT_MASK_03 | REPEAT_MASK_13, pen)) << 0;
        int32_t s1 = a[1] + E[1] + (s0 >> 2) + (s0 >> 3);
        bits |= static_cast<uint32_t>(test_always(out, 1, s1, t, H, REPEAT_MASK_13, pen)) << 1;
        int32_t s2 = a[2] + (s0 >> 2) + (s1 >> 2) + C[3];
        bits |= static_cast<uint32_t>(test_always(out, 2, s2, t, H, REPEAT_MASK_23, pen)) << 2;
        int32_t s3 = a[3] + (s0 >> 2) + (s0 >> 3) + (s1 >> 3) + (s1 >> 4) + (s2 >> 2) + (s2 >> 3);
        bits |= static_cast<uint32_t>(test_always(out, 3, s3, t, H, REPEAT_MASK_33, pen)) << 3;
        const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
        E[-4] += s2 >> 3;
        E[-2] = c0 + (s2 >> 3);
        E[-1] = c1 + (s3 >> 3);
        E[3] += s3 >> 3;
        C[0] = c2 + (s3 >> 3);
        C[1] = (s2 >> 2) + (s3 >> 3);
        C[2] = s3 >> 3;
        C[3] = (s3 >> 2) + (s1 >> 3) + (s1 >> 4);
        C[4] = (s1 >> 2) + (s1 >> 3) + (s2 >> 3) + (s3 >> 3);
    } else if (L <= 2560) {
        int32_t s0 = a[0] + E[0] + C[4];
        bits |= static_cast<uint32_t>(test_always(out, 0, s0, T, H, REPEAT_MASK_03 | REPEAT_MASK_13, pen)) << 0;
        int32_t s1 = a[1] + E[1] + (s0 >> 2) + (s0 >> 3);
        bits |= static_cast<uint32_t>(test_always(out, 1, s1, T, H, REPEAT_MASK_13, pen)) << 1;
        int32_t s2 = a[2] + (s0 >> 2) + (s1 >> 2) + C[3];
        bits |= static_cast<uint32_t>(test_always(out, 2, s2, T, H, REPEAT_MASK_23, pen)) << 2;
        int32_t s3 = a[3] + (s0 >> 2) + (s0 >> 3) + (s1 >> 3) + (s2 >> 2) + (s2 >> 3);
        bits |= static_cast<uint32_t>(test_always(out, 3, s3, T, H, REPEAT_MASK_33, pen)) << 3;
        const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
        E[-2] = c0 + (s2 >> 3);
        E[-1] = c1 + (s3 >> 3);
        E[3] += s3 >> 3;
        C[0] = c2 + (s2 >> 3) + (s3 >> 3);
        C[1] = (s2 >> 2) + (s3 >> 3);
        C[2] = (s3 >> 3) + (s3 >> 4);
        C[3] = (s3 >> 3) + (s3 >> 4) + (s1 >> 2);
        C[4] = (s1 >> 2) + (s1 >> 3) + (s2 >> 3) + (s3 >> 3);
    } else if (L <= 3072) {
        int32_t s0 = a[0] + E[0] + C[4];
        bits |= static_cast<uint32_t>(test_always(out, 0, s0, T, H, REPEAT_MASK_03, pen)) << 0;
        int32_t s1 = a[1] + E[1] + (s0 >> 1);
        bits |= static_cast<uint32_t>(test_always(out, 1, s1, T, H, REPEAT_MASK_13, pen)) << 1;
        int32_t s2 = a[2] + (s0 >> 2) + (s1 >> 2) + C[3];
        bits |= static_cast<uint32_t>(test_always(out, 2, s2, T, H, REPEAT_MASK_23, pen)) << 2;
        int32_t q = s2 >> 2, h = s2 >> 1;
        if (out.left_line1_small(bits) && (r & 2) != 0) q = h = (s2 >> 2) + (s2 >> 3);
        int32_t s3 = a[3] + h + (s0 >> 3) + (s1 >> 3);
        bits |= static_cast<uint32_t>(test_always(out, 3, s3, T, H, REPEAT_MASK_33, pen)) << 3;
        const int32_t c0 = C[0], c1 = C[1], c2 = C[2];
        E[-2] = c0;
        E[-1] = c1 + (s0 >> 3) + q;
        C[0] = c2 + (s2 >> 3) + (s3 >> 2);
        C[1] = (s2 >> 3) + (s3 >> 3);
        C[2] = s3 >> 3;
        C[3] = (s1 >> 2) + (s3 >> 2);
        C[4] = (s1 >> 2) + (s1 >> 3) + (s3 >> 2);
    } else {
        // 3073 and above: Q-hi, O-hi; sub-position 0 looks back three blocks
        // outside 6529-11520 (the reference form without dot words uses the
        // two-block masks throughout).
        static constexpr uint32_t kOuter[4] = {REPEAT_MASK_03, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};
        static constexpr uint32_t kInner[4] = {REPEAT_MASK_02, REPEAT_MASK_12, REPEAT_MASK_22, REPEAT_MASK_32};
        const bool inner = (L > 6528 && L <= 11520) || Out::kReference;
        bits = four_positions_std(out, a, E, C, T, H, inner ? kInner : kOuter, pen, true);
    }
    *g.history = (H << 4) | bits;
    if constexpr (Out::kReference) *out.word = (*out.word & ~0xFu) | bits;
}

}  // namespace inkdrv::refine

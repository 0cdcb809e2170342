// The start that every dot generator call shares, whatever its geometry:
// the random word shifted (and refilled when it runs out), then an empty
// block either halves the run counter and spreads the arriving error with
// the generator's own empty spread, or, with the counter run down, flushes
// the carries; a non-empty block restarts the counter at the geometry's
// value.
#pragma once

#include <algorithm>
#include <cstdint>

#include "driver/halftone/refine/refine_dot_gen.h"

namespace inkdrv::refine {

// Returns false when the block is empty (and already done).
template <uint32_t kCounter, class EmptySpread>
REFINE_INLINE bool gen_begin(MT_STATE_STRUCT_tag* mt, uint32_t& r, const GenState& g, int32_t L,
                             EmptySpread empty) {
    r >>= RAND_SHIFT_BITS - 1;
    if (r == 0) r = random_word(mt);
    if (L == 0) {
        if (*g.counter == 0) {
            gen_flush(g.E, g.C);
        } else {
            *g.counter >>= 1;
            empty(g.E, g.C, g.E[0] + g.E[1] + g.C[4] + g.C[3]);
        }
        return false;
    }
    *g.counter = kCounter;
    return true;
}

// The error that arrives at a block: its two columns of the error line and
// the carries into its two lines.
REFINE_INLINE int32_t gen_arriving(const int32_t* E, const int32_t* C) {
    return E[0] + E[1] + C[4] + C[3];
}

// One sub-position of a walk: the filled-counts rule, or the test-first rule.
template <bool kTestFirst, class Out>
REFINE_INLINE uint32_t gen_decide(const Out& out, int k, int32_t& e, int32_t t, uint32_t H, uint32_t mask,
                                  int32_t pen) {
    if constexpr (kTestFirst)
        return static_cast<uint32_t>(test_always(out, k, e, t, H, mask, pen)) << k;
    else
        return static_cast<uint32_t>(test_count_filled(out, k, e, t, H, mask, pen)) << k;
}

// The exported generators take their amounts from outside: amounts beyond
// one dot's range would take the level past the threshold curve, so they
// are held to 0..4080.
inline void gen_hold_amounts(int32_t a[4], int32_t a0, int32_t a1, int32_t a2, int32_t a3) {
    a[0] = std::clamp(a0, 0, FULL_DOT_LEVEL);
    a[1] = std::clamp(a1, 0, FULL_DOT_LEVEL);
    a[2] = std::clamp(a2, 0, FULL_DOT_LEVEL);
    a[3] = std::clamp(a3, 0, FULL_DOT_LEVEL);
}

}  // namespace inkdrv::refine

// One dot-generator call of the 1:2 or 4:1 geometry on a small error line,
// through the exported functions (dotm1x2, dots1x2, dotm4x1, dots4x1) or the
// block core's own block_dots4x1, and a table form for exact cases.
#pragma once

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_dot_gen_4x1.h"
#include "driver/halftone/refine/refine_random.h"
#include "inkdrv_dot_generators.h"

namespace inkdrv::refine::testing {

enum GenKind { kM12, kS12, kM41, kS41, kX41 };

inline const char* GenName(GenKind g) {
    switch (g) {
    case kM12: return "dotm1x2";
    case kS12: return "dots1x2";
    case kM41: return "dotm4x1";
    case kS41: return "block_dots4x1";
    default: return "dots4x1";
    }
}

// Bits of dot indexes 2 and 3 of a dot word (the block's left and right
// dot): small, medium; a big dot has both.
inline constexpr uint32_t kSmallBits[2] = {1u << 2, 1u << 0};
inline constexpr uint32_t kMediumBits[2] = {2u << 2, 2u << 0};

struct GenCall {
    static constexpr int32_t x = 50;
    std::vector<int32_t> line = std::vector<int32_t>(100, 0);
    int32_t carries[5] = {};
    uint32_t counter = 8, history = 0, r = 0x12345678u, dots[2] = {0, 0};
    std::vector<int32_t> curve = std::vector<int32_t>(512, 0);
    MT_STATE_STRUCT_tag mt{};

    GenCall() { mt_seed_array(MT_SEED_KEY, 4, &mt); }
    int32_t& E(int k) { return line[static_cast<size_t>(x + k)]; }
    // Every threshold t.
    void threshold(int32_t t) { curve.assign(512, t); }
    // The random word the call will use after its shift ends in `low`.
    void random_low(uint32_t low) { r = (0x100u | low) << 4; }
    int64_t mass() const {
        return std::accumulate(line.begin(), line.end(), int64_t{0}) +
               std::accumulate(std::begin(carries), std::end(carries), int64_t{0});
    }
    void run(GenKind g, const int32_t a[4], int32_t pen = 0, int32_t ink = 0) {
        RE_STRUCT_tag unused{};
        switch (g) {
        case kM12:
            dotm1x2(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve.data(), &history,
                    dots, kMediumBits);
            break;
        case kS12:
            dots1x2(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve.data(), &history,
                    ink, dots, kSmallBits, kMediumBits);
            break;
        case kM41:
            dotm4x1(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve.data(), &history,
                    &unused, dots, kMediumBits);
            break;
        case kS41:
            block_dots4x1(&mt, a, r, pen, GenState{line.data() + x, carries, &counter, &history, curve.data()},
                          SmallDots{dots, kSmallBits, kMediumBits});
            break;
        case kX41:
            dots4x1(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve.data(), &history,
                    &unused, dots, kSmallBits, kMediumBits);
            break;
        }
    }
};

// One call with exact results: error-line columns kLo..kHi, carries, dot
// words and history after the call.  The call starts on a zero line with
// E[x], E[x + 1], the carries, the history, the dot words and every
// threshold given, and a random word whose low bits after the shift are
// r_low.
template <int kLo, int kHi>
struct GenCase {
    const char* name;
    GenKind gen;
    int32_t ink;
    int32_t a[4];
    int32_t threshold;
    int32_t e_in[2];
    int32_t c_in[5];
    uint32_t history_in, r_low, dots0_in, dots1_in;
    int32_t pen;
    int32_t e[kHi - kLo + 1];
    int32_t c[5];
    uint32_t dots0, dots1, history;

    void check(uint32_t counter_value) const {
        SCOPED_TRACE(std::string(GenName(gen)) + ": " + name);
        GenCall g;
        g.threshold(threshold);
        g.E(0) = e_in[0];
        g.E(1) = e_in[1];
        for (int i = 0; i < 5; ++i) g.carries[i] = c_in[i];
        g.history = history_in;
        g.random_low(r_low);
        g.dots[0] = dots0_in;
        g.dots[1] = dots1_in;
        g.run(gen, a, pen, ink);
        for (int k = kLo; k <= kHi; ++k) {
            if (k == 0 || k == 1) continue;  // read, never written
            EXPECT_EQ(g.E(k), e[k - kLo]) << "E[x" << (k < 0 ? "" : "+") << k << "]";
        }
        for (int i = 0; i < 5; ++i) EXPECT_EQ(g.carries[i], c[i]) << "c" << i;
        EXPECT_EQ(g.dots[0], dots0);
        EXPECT_EQ(g.dots[1], dots1);
        EXPECT_EQ(g.history, history);
        EXPECT_EQ(g.counter, counter_value);
        EXPECT_EQ(g.r, 0x100u | r_low);
    }
};

// Ink amounts of the four positions that add up to L, uneven, each within
// 0..4080.
inline void SplitLevel(int32_t L, int32_t a[4]) {
    int32_t rest = L;
    for (int p = 0; p < 4; ++p) {
        a[p] = std::min(rest, p == 3 ? 4080 : std::min(4080, (L * (p + 2)) / 11 + 1));
        rest -= a[p];
    }
    for (int p = 0; p < 4 && rest > 0; ++p) {
        const int32_t more = std::min(rest, 4080 - a[p]);
        a[p] += more;
        rest -= more;
    }
}

}  // namespace inkdrv::refine::testing

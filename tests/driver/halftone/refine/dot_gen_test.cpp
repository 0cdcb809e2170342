#include "driver/halftone/refine/refine_dot_gen.h"

#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_curves.h"
#include "driver/halftone/refine/refine_exports.h"
#include "driver/halftone/refine/refine_random.h"

namespace inkdrv::refine {
namespace {

// Bits of dot indexes 2 and 3 of a dot word (the block's left and right
// position).
constexpr uint32_t kSmall[2] = {1u << 2, 1u << 0};
constexpr uint32_t kMedium[2] = {2u << 2, 2u << 0};

// One generator call on a fresh error line (all zero) with the given
// carries, history and counter.
struct Call {
    std::vector<int32_t> line = std::vector<int32_t>(80, 0);
    int32_t carries[5] = {};
    uint32_t counter = 64, history = 0, r = 0x12345678u, dots[2] = {0, 0};
    RE_STRUCT_tag result{0};
    int32_t curve[512] = {};
    MT_STATE_STRUCT_tag mt{};
    static constexpr int32_t x = 40;

    Call() {
        build_dot_curve(2, 2, curve);
        mt_seed_array(MT_SEED_KEY, 4, &mt);
    }
    int64_t mass() const {
        return std::accumulate(line.begin(), line.end(), int64_t{0}) +
               std::accumulate(std::begin(carries), std::end(carries), int64_t{0});
    }
    void run(char which, const int32_t a[4], int32_t pen = 0) {
        switch (which) {
        case 'm':
            dotm2x1(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve, &history, dots, kMedium);
            break;
        case 's':
            dots2x1(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve, &history, dots, kSmall,
                    kMedium);
            break;
        default:
            dots0_2x1(x, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve, &history, &result);
            break;
        }
    }
    int dots_made(char which) const {
        if (which == 'z') return std::popcount(result.bits & 15u);
        return std::popcount(dots[0]) + std::popcount(dots[1]);
    }
};

// Every level range and spread of the three generators moves the incoming
// error and the block's level into the error line and carries, less one
// dot's worth for each dot: with E[x] = E[x + 1] = 0 the sum of the line and
// the carries changes by L - 4080 x dots, within the rounding of the shifts.
TEST(RefineDotGenerators, ErrorMassIsConserved) {
    const int32_t levels[] = {1,    40,   64,   65,   100,  128,  129,  200,  320,  321,   400,   512,
                              513,  700,  832,  833,  1500, 2560, 2561, 2800, 3072, 3073,  5000,  6528,
                              6529, 9000, 11520, 11521, 14000, 16000, 16319, 16320};
    const int32_t biases[] = {-6000, -900, 0, 300, 900, 6000};  // C3: pushes single-dot tests either way
    int cases = 0, with_dots = 0;
    for (char which : {'m', 's', 'z'}) {
        for (int32_t L : levels) {
            for (int32_t bias : biases) {
                for (uint32_t r : {0x9E3779B9u, 0x12345670u, 0xFFFFFFF3u}) {
                    Call c;
                    c.r = r;
                    // Uneven amounts adding up to L, each within 0..4080.
                    int32_t a[4];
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
                    ASSERT_EQ(a[0] + a[1] + a[2] + a[3], L);
                    c.carries[0] = 37;
                    c.carries[1] = -120;
                    c.carries[2] = 555;
                    c.carries[3] = bias;
                    c.carries[4] = bias / 3;
                    c.history = 0x4321;
                    const int64_t before = c.mass();
                    c.run(which, a);
                    const int dots = c.dots_made(which);
                    with_dots += dots > 0;
                    ++cases;
                    const int64_t change = c.mass() - before;
                    EXPECT_NEAR(static_cast<double>(change), static_cast<double>(L - 4080 * dots), 48.0)
                        << which << " L " << L << " bias " << bias << " dots " << dots << " a " << a[0] << ","
                        << a[1] << "," << a[2] << "," << a[3];
                }
            }
        }
    }
    EXPECT_GT(with_dots, cases / 3);
}

TEST(RefineDotGenerators, EmptyBlocks) {
    const int32_t none[4] = {0, 0, 0, 0};
    for (char which : {'m', 's', 'z'}) {
        // Counter run down: the carries are flushed, C1 and C3 kept.
        Call c;
        c.counter = 0;
        for (int i = 0; i < 5; ++i) c.carries[i] = 100 * (i + 1);
        c.line[Call::x - 2] = 999;
        c.run(which, none);
        EXPECT_EQ(c.line[Call::x - 2], 100);
        EXPECT_EQ(c.line[Call::x - 1], 200);
        EXPECT_EQ(c.carries[0], 300);
        EXPECT_EQ(c.carries[1], 200);
        EXPECT_EQ(c.carries[2], 0);
        EXPECT_EQ(c.carries[3], 400);
        EXPECT_EQ(c.carries[4], 0);
        EXPECT_EQ(c.counter, 0u);
        // Counter still running: halved, the incoming error spread.
        Call d;
        d.counter = 64;
        d.line[Call::x] = 80;
        d.line[Call::x + 1] = 0;
        d.carries[3] = 0;
        d.carries[4] = 0;
        d.run(which, none);
        EXPECT_EQ(d.counter, 32u);
        EXPECT_EQ(d.line[Call::x - 1], 10 + 20);
        EXPECT_EQ(d.carries[4], 30);
        EXPECT_EQ(d.carries[2], 10);
    }
    // Seven empty blocks halve 64 to 0; the eighth flushes.
    Call e;
    for (int i = 0; i < 7; ++i) e.run('m', none);
    EXPECT_EQ(e.counter, 0u);
    const int32_t some[4] = {10, 0, 0, 0};
    e.run('m', some);
    EXPECT_EQ(e.counter, 64u);
}

TEST(RefineDotGenerators, FullBlock) {
    const int32_t full[4] = {4080, 4080, 4080, 4080};
    Call m;
    m.history = 0x1234;
    m.run('m', full);
    EXPECT_EQ(m.dots[0], kMedium[0] | kMedium[1]);
    EXPECT_EQ(m.dots[1], kMedium[0] | kMedium[1]);
    EXPECT_EQ(m.history, 0x1234u);
    // Small dots only where no medium or big dot stands.
    Call s;
    s.dots[0] = kMedium[1];
    s.dots[1] = kMedium[0] | kSmall[0];  // a big dot
    s.run('s', full);
    EXPECT_EQ(s.dots[0], kMedium[1] | kSmall[0]);
    EXPECT_EQ(s.dots[1], kMedium[0] | kSmall[0] | kSmall[1]);
    Call z;
    z.run('z', full);
    EXPECT_EQ(z.result.bits, 15u);
}

// Sub-position 1 of dotm2x1 looks back three blocks up to level 3072 and two
// from 3073; sub-position 0 keeps three.
TEST(RefineDotGenerators, MediumRepeatPenaltyWindow) {
    for (const auto& [L, history, penalised] : {std::tuple{3072, 0x200u, true}, std::tuple{3073, 0x200u, false},
                                                std::tuple{3073, 0x020u, true}, std::tuple{3073, 0x100u, true}}) {
        Call c;
        // The tested sub-position holds the whole level (plenty to pass T),
        // the others nothing; a penalty that nothing can pass.
        const int sub = history == 0x100u ? 0 : 1;
        int32_t a[4] = {0, 0, 0, 0};
        a[sub] = 3072;
        a[2] = L - 3072;
        c.carries[4] = 3000;  // s0 carries enough for sub-position 0
        c.history = history;
        c.run('m', a, 1 << 20);
        const bool dot = (c.dots[0] & kMedium[sub]) != 0;
        EXPECT_EQ(dot, !penalised) << "L " << L << " history " << std::hex << history;
    }
}

// dots2x1 changes masks and weights between 2560 and 2561.
TEST(RefineDotGenerators, SmallRepeatPenaltyWindow) {
    for (const auto& [L, penalised] : {std::pair{2560, true}, std::pair{2561, false}}) {
        Call c;
        const int32_t a[4] = {L - 10, 10, 0, 0};
        c.history = 0x200u;  // sub-position 1, three blocks back: in 0x333, not in 0x111
        c.run('s', a, 1 << 20);
        EXPECT_EQ((c.dots[0] & kSmall[0]) != 0, !penalised) << L;
    }
}

TEST(RefineDotGenerators, SmallSingleDotKeepsClearOfMediumDots) {
    // L = 512 with a large incoming error passes the single-dot test; the dot
    // goes to sub-position r & 3 unless a medium or big dot is there, and
    // the error drops by a dot's worth either way.
    for (bool occupied : {false, true}) {
        Call c;
        c.r = 0x20;  // after the shift: 2, sub-position 2
        c.carries[3] = 5000;
        if (occupied) c.dots[1] = kMedium[0];
        const int64_t before = c.mass();
        const int32_t a[4] = {128, 128, 128, 128};
        c.run('s', a);
        EXPECT_EQ((c.dots[1] & kSmall[0]) != 0, !occupied);
        EXPECT_EQ(c.dots[0], 0u);
        EXPECT_NEAR(static_cast<double>(c.mass() - before), 512.0 - 4080.0, 40.0);
        EXPECT_EQ(c.r, 2u);
    }
}

TEST(RefineDotGenerators, RandomWordIsShiftedAndRefilled) {
    Call c;
    c.r = 0x31;
    const int32_t a[4] = {0, 0, 0, 0};
    c.run('m', a);
    EXPECT_EQ(c.r, 3u);
    c.run('m', a);  // 3 >> 4 is 0: a fresh word
    MT_STATE_STRUCT_tag ref{};
    mt_seed_array(MT_SEED_KEY, 4, &ref);
    EXPECT_EQ(c.r, random_word(&ref));
}

TEST(RefineDotGenerators, ReferenceSmallGeneratorIsRepeatable) {
    const int32_t a[4] = {700, 900, 300, 1100};
    Call c1, c2;
    c1.carries[3] = c2.carries[3] = 1200;
    c1.run('z', a);
    c2.run('z', a);
    EXPECT_EQ(c1.r, 0x12345678u);  // only read
    EXPECT_EQ(c1.result.bits, c2.result.bits);
    EXPECT_EQ(c1.line, c2.line);
    EXPECT_EQ(c1.history, c2.history);
    // The same block through dots2x1 shifts its word first: 0x1234567, not
    // 0x12345678, decides.
    Call c3;
    c3.carries[3] = 1200;
    c3.run('s', a);
    EXPECT_EQ(c3.r, 0x1234567u);
}

}  // namespace
}  // namespace inkdrv::refine

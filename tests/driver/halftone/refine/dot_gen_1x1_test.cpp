// The dot generators of the 1:1 geometry: level-range boundaries with exact
// spreads, error conservation, the run counter, the light inks' branch and
// the exported twins.
#include "driver/halftone/refine/refine_dot_gen_1x1.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_exports.h"
#include "driver/halftone/refine/refine_random.h"

namespace inkdrv::refine {
namespace {

// Bits of dot indexes 2 and 3 of a dot word (the block's left and right
// position).
constexpr uint32_t kSmall[2] = {1u << 2, 1u << 0};
constexpr uint32_t kMedium[2] = {2u << 2, 2u << 0};

enum class Gen { Medium, MediumExport, Small, SmallLight };

// One generator call at column 40 of a zero error line, with a flat
// threshold curve.
struct Call {
    std::vector<int32_t> line = std::vector<int32_t>(80, 0);
    int32_t carries[5] = {};
    uint32_t counter = 16, history = 0, r = 0x12345670u, dots[2] = {0, 0};
    int32_t curve[512];
    MT_STATE_STRUCT_tag mt{};
    static constexpr int32_t x = 40;

    explicit Call(int32_t T = 0) {
        std::fill(std::begin(curve), std::end(curve), T);
        mt_seed_array(MT_SEED_KEY, 4, &mt);
    }
    int32_t& E(int k) { return line[static_cast<size_t>(x + k)]; }
    int64_t mass() const {
        return std::accumulate(line.begin(), line.end(), int64_t{0}) +
               std::accumulate(std::begin(carries), std::end(carries), int64_t{0});
    }
    void run(Gen g, const int32_t a[4], int32_t pen = 0) {
        switch (g) {
        case Gen::Medium: {
            const GenState s{line.data() + x, carries, &counter, &history, curve};
            block_dotm1x1(&mt, a, r, pen, s, MediumDots{dots, kMedium});
            break;
        }
        case Gen::MediumExport:
            dotm1x1(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve, &history, dots,
                    kMedium);
            break;
        case Gen::Small:
        case Gen::SmallLight:
            dots1x1(x, &mt, a[0], a[1], a[2], a[3], &r, pen, line.data(), &counter, carries, curve, &history,
                    g == Gen::SmallLight ? INK_SLOT_4 : INK_SLOT_3, dots, kSmall, kMedium);
            break;
        }
    }
    // Checks every cell of the error line (the listed ones, all others 0)
    // and the five carries.
    void expect(const std::map<int, int32_t>& cells, const std::vector<int32_t>& c, const std::string& what) {
        for (int k = -x; k < static_cast<int>(line.size()) - x; ++k) {
            const auto it = cells.find(k);
            EXPECT_EQ(E(k), it == cells.end() ? 0 : it->second) << what << ": E[x" << (k < 0 ? "" : "+") << k << "]";
        }
        for (int i = 0; i < 5; ++i) EXPECT_EQ(carries[i], c[static_cast<size_t>(i)]) << what << ": c" << i;
    }
};

// Amounts adding up to L, each within 0..4080.
void Split(int32_t L, int32_t a[4]) {
    for (int p = 0; p < 4; ++p) a[p] = L / 4 + (p < L % 4 ? 1 : 0);
}

// The random word 0x12345670 is shifted to 0x1234567 before use: r & 15 = 7
// (random part 28), r & 3 = 3, r & 1 set.
TEST(RefineDotGen1x1, OneDotRangesAndTheirSpreads) {
    int32_t a[4];
    {
        // 64: wide spread A at its widest (cells -9 and 10 take e >> 5, c1 and
        // c3 nothing); e = 64 - 4080 = -4016.
        Call c;
        Split(64, a);
        c.run(Gen::Medium, a);
        EXPECT_EQ(c.dots[1], kMedium[1]);  // p3
        EXPECT_EQ(c.dots[0], 0u);
        c.expect({{-9, -126}, {-7, -251}, {-5, -251}, {-3, -502}, {-1, -502}, {4, -251}, {6, -251}, {8, -251},
                  {10, -126}},
                 {-502, 0, -502, 0, -502}, "64");
        EXPECT_EQ(c.history, 0u);
        EXPECT_EQ(c.counter, 16u);
    }
    {
        // 65: no cells -9 and 10; c1 takes e >> 4.
        Call c;
        Split(65, a);
        c.run(Gen::Medium, a);
        c.expect({{-7, -251}, {-5, -251}, {-3, -502}, {-1, -502}, {4, -251}, {6, -251}, {8, -251}},
                 {-502, -251, -502, 0, -502}, "65");
    }
    {
        // 128 and 129: cells -7 and 8 and c3 = 0 end at 128.
        Call c;
        Split(128, a);
        c.run(Gen::Medium, a);
        c.expect({{-7, -247}, {-5, -247}, {-3, -494}, {-1, -494}, {4, -247}, {6, -247}, {8, -247}},
                 {-494, -247, -494, 0, -494}, "128");
        Call d;
        Split(129, a);
        d.run(Gen::Medium, a);
        d.expect({{-5, -247}, {-3, -494}, {-1, -494}, {4, -247}, {6, -247}}, {-494, -494, -494, -247, -494}, "129");
    }
    {
        // 384: the medium dot at p3, spread A; 385: at p1 (r odd), spread B
        // with the medium generator's cells -5 and 6.
        Call c;
        Split(384, a);
        c.run(Gen::Medium, a);
        EXPECT_EQ(c.dots[1], kMedium[1]);
        c.expect({{-5, -231}, {-3, -462}, {-1, -462}, {4, -231}, {6, -231}}, {-462, -462, -462, -231, -462}, "384");
        Call d;
        Split(385, a);
        d.run(Gen::Medium, a);
        EXPECT_EQ(d.dots[0], kMedium[1]);
        EXPECT_EQ(d.dots[1], 0u);
        d.expect({{-5, -231}, {-3, -231}, {-1, -462}, {4, -462}, {6, -231}}, {-1155, 0, -462, 0, -924}, "385");
        Call even;  // r even: p3
        even.r = 0x12345660u;
        even.run(Gen::Medium, a);
        EXPECT_EQ(even.dots[1], kMedium[1]);
        EXPECT_EQ(even.dots[0], 0u);
    }
    {
        // 576 and 577: the medium generator's cells -5 and 6 end at 576.
        Call c;
        Split(577, a);
        c.run(Gen::Medium, a);
        c.expect({{-3, -219}, {-1, -438}, {4, -438}}, {-1095, 0, -438, 0, -876}, "medium 577");
        // The small generator moves e >> 4 from c0 to cell 6 up to 576, and
        // above it only when r & 3 is 0.
        Call s;
        Split(576, a);
        s.run(Gen::Small, a);
        EXPECT_EQ(s.dots[1], kSmall[1]);  // p(r & 3) = p3
        s.expect({{-3, -219}, {-1, -438}, {4, -438}, {6, -219}}, {-876, 0, -438, 0, -876}, "small 576");
        Call t;
        Split(577, a);
        t.run(Gen::Small, a);
        t.expect({{-3, -219}, {-1, -438}, {4, -438}}, {-1095, 0, -438, 0, -876}, "small 577");
        Call u;
        u.r = 0x12345640u;  // r & 3 = 0: p0, and cell 6
        u.run(Gen::Small, a);
        EXPECT_EQ(u.dots[0], kSmall[0]);
        u.expect({{-3, -219}, {-1, -438}, {4, -438}, {6, -219}}, {-876, 0, -438, 0, -876}, "small 577, r & 3 = 0");
    }
    {
        // A lone small dot goes to p(r & 3) but never over a medium or big
        // dot; the error loses a dot's worth either way.
        for (uint32_t r : {0x10u, 0x20u, 0x30u, 0x40u}) {
            Call c;
            c.r = r;
            c.dots[0] = kMedium[0] | kSmall[0];  // a big dot at p0
            c.dots[1] = kMedium[1];              // a medium dot at p3
            Split(300, a);
            const int64_t before = c.mass();
            c.run(Gen::Small, a);
            const int p = static_cast<int>((r >> 4) & 3);
            EXPECT_EQ(c.dots[0], kMedium[0] | kSmall[0] | (p == 1 ? kSmall[1] : 0u)) << p;
            EXPECT_EQ(c.dots[1], kMedium[1] | (p == 2 ? kSmall[0] : 0u)) << p;
            EXPECT_NEAR(static_cast<double>(c.mass() - before), 300.0 - 4080.0, 12.0) << p;  // floor of 11 shares
        }
    }
}

TEST(RefineDotGen1x1, GateAtTheStartOfTheWalks) {
    int32_t a[4];
    // 768 is a one-dot range: its failed test spreads V and leaves the
    // history; 769 is gated: at or below T it takes the gate spread and
    // shifts an empty nibble into the history.
    Call c(5000);
    c.history = 0x5;
    Split(768, a);
    c.run(Gen::Medium, a);
    c.expect({{-1, 192}}, {192, 0, 192, 0, 192}, "768");
    EXPECT_EQ(c.history, 0x5u);
    for (Gen g : {Gen::Medium, Gen::Small, Gen::SmallLight}) {
        Call d(5000);
        d.history = 0x5;
        Split(769, a);
        d.run(g, a);
        d.expect({{-2, 48}, {-1, 96}, {3, 96}}, {96, 96, 48, 96, 192}, "769");
        EXPECT_EQ(d.history, 0x50u);
        EXPECT_EQ(d.dots[0] | d.dots[1], 0u);
    }
}

// The light inks (slots 4 and 5) spread what a gated walk leaves their own
// way; a block without a counted dot keeps its history.
TEST(RefineDotGen1x1, LightInksAfterTheGate) {
    const int32_t a[4] = {250, 250, 250, 250};  // s = 250, 343, 428, 504: no dot above T = 900
    Call light(900), dark(900);
    light.history = dark.history = 0x3;
    light.run(Gen::SmallLight, a);
    dark.run(Gen::Small, a);
    EXPECT_EQ(light.dots[0] | light.dots[1] | dark.dots[0] | dark.dots[1], 0u);
    EXPECT_EQ(light.history, 0x3u);
    light.expect({{-1, 124}}, {249, 124, 124, 124, 249}, "light, v = 996");
    EXPECT_EQ(dark.history, 0x30u);
    dark.expect({{-1, 107}}, {170, 233, 126, 211, 148}, "dark, four-dot spread");

    // A counted dot in the first column: the history gains it, and the
    // previous column a sixteenth more.
    const int32_t b[4] = {1000, 0, 0, 0};  // T = 900 + 1920 at p0 (r odd); s0 = 1000 + 3000
    Call lit(900);
    lit.carries[4] = 3000;
    lit.run(Gen::SmallLight, b);
    EXPECT_EQ(lit.dots[0], kSmall[0]);
    EXPECT_EQ(lit.history, 0x1u);
    // s0 = -80, s1 = -30, s2 = -38, s3 = -38: v = -15 - 38 - 38 + 10 = -81.
    lit.expect({{-2, -11}, {-1, -17}, {3, -11}}, {-11, -11, -6, -11, -11}, "light, dot at p0");
    // A dot in the second column only: eighths throughout.
    const int32_t d[4] = {0, 1000, 0, 0};
    Call second(900);
    second.E(1) = 3000;  // s1 = 4000 passes T + 1920 (r & 2)
    second.run(Gen::SmallLight, d);
    EXPECT_EQ(second.dots[0], kSmall[1]);
    EXPECT_EQ(second.history, 0x2u);
    // s1 = -80, s2 = -20, s3 = -25: v = -40 - 25 - 20 + 5 = -80.
    second.expect({{-2, -10}, {-1, -10}, {1, 3000}, {3, -10}}, {-10, -10, -10, -10, -10}, "light, dot at p1");
}

TEST(RefineDotGen1x1, WalkRangeBoundaries) {
    int32_t a[4];
    // 1280: the small generator adds 1920 to p0's threshold (r odd) and
    // p1's (r & 2); at 1281 it does not.
    for (int32_t L : {1280, 1281}) {
        for (int p : {0, 1}) {
            Call c(0);
            int32_t b[4] = {0, 0, 0, 0};
            b[p] = L;
            c.run(Gen::Small, b);
            EXPECT_EQ((c.dots[0] & kSmall[p]) != 0, L == 1281) << L << " p" << p;
        }
    }
    // 1280: the block core's medium generator counts a position that holds a
    // big dot without a test, the exported one tests it like a free one; from
    // 1281 both count it.
    for (int32_t L : {1280, 1281}) {
        Split(L, a);
        Call block(1000), exported(1000);
        block.dots[0] = exported.dots[0] = kMedium[0] | kSmall[0];
        block.run(Gen::Medium, a);
        exported.run(Gen::MediumExport, a);
        EXPECT_EQ(block.history & 1u, 1u) << L;
        EXPECT_EQ(exported.history & 1u, L == 1281 ? 1u : 0u) << L;
    }
    // 2304: the small generator tests an occupied position (counting it only
    // above T); at 2305 it counts it without a test.
    for (int32_t L : {2304, 2305}) {
        Call c(3000);
        c.dots[0] = kMedium[0];
        Split(L, a);
        c.run(Gen::Small, a);
        EXPECT_EQ(c.history & 1u, L == 2305 ? 1u : 0u) << L;
        EXPECT_EQ(c.dots[0], kMedium[0]) << L;
    }
    // The small generator's p0 looks back three blocks up to 6528, two blocks
    // in 6529-10240, three again from 10241.
    for (const auto& [L, penalised] : {std::pair{6528, true}, std::pair{6529, false}, std::pair{10240, false},
                                       std::pair{10241, true}}) {
        Call c(0);
        c.history = 0x100;
        Split(L, a);
        c.run(Gen::Small, a, 1 << 20);
        EXPECT_EQ((c.dots[0] & kSmall[0]) != 0, !penalised) << L;
    }
    // The medium generator's p1 looks back three blocks up to 2304, two from
    // 2305.
    for (const auto& [L, penalised] : {std::pair{2304, true}, std::pair{2305, false}}) {
        Call c(0);
        c.history = 0x200;
        const int32_t b[4] = {0, L, 0, 0};
        c.run(Gen::Medium, b, 1 << 20);
        EXPECT_EQ((c.dots[0] & kMedium[1]) != 0, !penalised) << L;
    }
    // 16319 walks (the history shifts); 16320 places four dots, diffuses only
    // the arriving error and keeps the history.
    {
        Call c(0);
        c.history = 0x7;
        const int32_t w[4] = {4080, 4080, 4080, 4079};
        c.run(Gen::Medium, w);
        EXPECT_EQ(c.history, 0x7Fu);
        Call f(0);
        f.history = 0x7;
        f.carries[3] = 400;
        const int32_t full[4] = {4080, 4080, 4080, 4080};
        f.run(Gen::Medium, full);
        EXPECT_EQ(f.history, 0x7u);
        EXPECT_EQ(f.dots[0], kMedium[0] | kMedium[1]);
        EXPECT_EQ(f.dots[1], kMedium[0] | kMedium[1]);
        f.expect({{-1, 100}}, {100, 0, 100, 0, 100}, "16320");
        Call s(0);
        s.dots[1] = kMedium[1];
        s.run(Gen::Small, full);
        EXPECT_EQ(s.dots[0], kSmall[0] | kSmall[1]);
        EXPECT_EQ(s.dots[1], kMedium[1] | kSmall[0]);
    }
}

// With every share exact (the value a multiple of 64 after a dot) the
// one-dot, gate, empty and full-block spreads hand on the whole error: the
// error line and carries change by L less 4080 per dot.  The medium
// generator's wide spread B up to 576 hands on an eighth more, as it always
// has.  The walks hand it on within the rounding of their shifts.
TEST(RefineDotGen1x1, ErrorIsConserved) {
    const int32_t levels[] = {1,    30,   64,   65,    128,   129,   200,   384,   385,   500,   576,  577,
                              700,  768,  769,  1000,  1280,  1281,  1800,  2304,  2305,  4000,  6528, 6529,
                              8000, 10240, 10241, 13000, 16000, 16319, 16320};
    int cases = 0, dotted = 0;
    for (Gen g : {Gen::Medium, Gen::MediumExport, Gen::Small, Gen::SmallLight}) {
        for (int32_t L : levels) {
            for (int32_t T : {0, 700, 2000, 6000}) {
                for (int32_t bias : {-3000, 0, 2500}) {
                    for (uint32_t r : {0x9E3779B0u, 0x12345670u, 0xFFFFFF30u}) {
                        Call c(T);
                        c.r = r;
                        int32_t a[4];
                        Split(L, a);
                        c.carries[0] = 37;
                        c.carries[1] = -120;
                        c.carries[2] = 555;
                        c.carries[4] = bias / 2;
                        // V = L + c3 + c4 is 48 modulo 64, as is 4080.
                        const int32_t v = L + bias;
                        c.carries[3] = bias - bias / 2 + ((48 - v) % 64 + 64) % 64;
                        c.history = 0x4321;
                        const int32_t V = L + c.carries[3] + c.carries[4];
                        const int64_t before = c.mass();
                        c.run(g, a);
                        const int dots = std::popcount(c.dots[0]) + std::popcount(c.dots[1]);
                        const bool walk = (L > 1280 && L < 16320) || (L > 768 && L <= 1280 && V > T);
                        int64_t want = L - int64_t{4080} * dots;
                        if ((g == Gen::Medium || g == Gen::MediumExport) && L > 384 && L <= 576 && dots == 1)
                            want += (V - 4080) / 8;
                        ++cases;
                        dotted += dots > 0;
                        EXPECT_NEAR(static_cast<double>(c.mass() - before), static_cast<double>(want), walk ? 40.0 : 0.0)
                            << static_cast<int>(g) << " L " << L << " T " << T << " bias " << bias << " dots " << dots;
                    }
                }
            }
        }
    }
    EXPECT_GT(dotted, cases / 3);
}

TEST(RefineDotGen1x1, RunCounterAndFlush) {
    const int32_t none[4] = {0, 0, 0, 0};
    for (Gen g : {Gen::Medium, Gen::Small}) {
        Call c;
        c.carries[0] = 10;
        c.carries[1] = 20;
        c.carries[2] = 30;
        c.carries[3] = 40;
        c.carries[4] = 40;
        // Five empty blocks halve 16 to 0 while spreading the arriving error.
        for (uint32_t want : {8u, 4u, 2u, 1u}) {
            c.run(g, none);
            EXPECT_EQ(c.counter, want);
        }
        c.E(0) = 4;
        c.E(1) = 4;
        c.carries[3] = 8;
        c.carries[4] = 0;
        c.carries[1] = 5;
        c.carries[2] = 6;
        c.run(g, none);  // counter 1: a quarter of 16 to E[x - 1], c0, c2, c4
        EXPECT_EQ(c.counter, 0u);
        EXPECT_EQ(c.E(-1), 4 + 5);
        EXPECT_EQ(c.carries[0], 4 + 6);
        EXPECT_EQ(c.carries[1], 0);
        EXPECT_EQ(c.carries[2], 4);
        EXPECT_EQ(c.carries[3], 0);
        EXPECT_EQ(c.carries[4], 4);
        // The sixth: the flush writes c0, c1, moves c2 to c0, clears c2 and
        // c4, keeps c1 and c3 and drops E[x], E[x + 1].
        c.carries[1] = 7;
        c.carries[3] = 9;
        c.E(0) = 1000;
        c.run(g, none);
        EXPECT_EQ(c.E(-2), 10);
        EXPECT_EQ(c.E(-1), 7);
        EXPECT_EQ(c.carries[0], 4);
        EXPECT_EQ(c.carries[1], 7);
        EXPECT_EQ(c.carries[2], 0);
        EXPECT_EQ(c.carries[3], 9);
        EXPECT_EQ(c.carries[4], 0);
        EXPECT_EQ(c.E(0), 1000);
        const int32_t some[4] = {0, 0, 0, 1};
        c.run(g, some);
        EXPECT_EQ(c.counter, 16u);
    }
    // A random word of 15 runs out at the shift: the new word is drawn and
    // used unshifted (here its bits pick the small dot's position).
    Call c;
    c.r = 15;
    MT_STATE_STRUCT_tag copy = c.mt;
    const uint32_t fresh = random_word(&copy);
    const int32_t a[4] = {200, 0, 0, 0};
    c.run(Gen::Small, a);
    EXPECT_EQ(c.r, fresh);
    const int p = static_cast<int>(fresh & 3);
    EXPECT_EQ(c.dots[p >> 1], kSmall[p & 1]);
}

// The block core's generators against the exported pair over random states:
// dots1x1 is block_dots1x1; dotm1x1 is block_dotm1x1 except in 769-1280 on
// blocks where a position already holds a dot.
TEST(RefineDotGen1x1, ExportedTwins) {
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int medium_differs = 0;
    for (int i = 0; i < 20000; ++i) {
        const bool light = i % 2 == 1;
        Call c(0);
        for (int k = 0; k < 512; ++k) c.curve[k] = pick(0, 3000);
        for (int32_t& v : c.line) v = pick(-3000, 3000);
        for (int32_t& v : c.carries) v = pick(-3000, 3000);
        c.counter = static_cast<uint32_t>(pick(0, 2) == 0 ? 0 : pick(1, 16));
        c.history = static_cast<uint32_t>(rng());
        c.r = static_cast<uint32_t>(rng()) & (pick(0, 3) == 0 ? 0xFFu : 0xFFFFFFFFu);
        const uint32_t codes[4] = {0, 1, 2, 3};
        for (int p = 0; p < 4; ++p) {
            const uint32_t code = codes[pick(0, 3)] * (pick(0, 2) == 0 ? 1u : 0u);
            c.dots[p >> 1] |= code << (p & 1 ? 0 : 2);
        }
        int32_t a[4];
        const int range = pick(0, 9);
        const int32_t L = range == 0 ? 0 : range == 9 ? 16320 : range < 4 ? pick(1, 1400) : pick(1, 16319);
        Split(L, a);
        const int32_t pen = pick(192, 1184);

        Call ex = c, bl = c;
        ex.run(light ? Gen::SmallLight : Gen::Small, a, pen);
        const GenState s{bl.line.data() + Call::x, bl.carries, &bl.counter, &bl.history, bl.curve};
        block_dots1x1(&bl.mt, a, bl.r, pen, s, SmallDots{bl.dots, kSmall, kMedium}, light);
        ASSERT_EQ(ex.line, bl.line) << i;
        ASSERT_EQ(std::vector<int32_t>(ex.carries, ex.carries + 5), std::vector<int32_t>(bl.carries, bl.carries + 5))
            << i;
        ASSERT_EQ(ex.history, bl.history) << i;
        ASSERT_EQ(ex.counter, bl.counter) << i;
        ASSERT_EQ(ex.r, bl.r) << i;
        ASSERT_EQ(ex.dots[0], bl.dots[0]) << i;
        ASSERT_EQ(ex.dots[1], bl.dots[1]) << i;

        Call m = c, me = c;
        m.run(Gen::Medium, a, pen);
        me.run(Gen::MediumExport, a, pen);
        const bool occupied = ((c.dots[0] | c.dots[1]) & (kMedium[0] | kMedium[1])) != 0;
        if (L >= 769 && L <= 1280 && occupied) {
            medium_differs += m.history != me.history || m.line != me.line;
            continue;
        }
        ASSERT_EQ(m.line, me.line) << i << " L " << L;
        ASSERT_EQ(std::vector<int32_t>(m.carries, m.carries + 5), std::vector<int32_t>(me.carries, me.carries + 5))
            << i;
        ASSERT_EQ(m.history, me.history) << i;
        ASSERT_EQ(m.counter, me.counter) << i;
        ASSERT_EQ(m.r, me.r) << i;
        ASSERT_EQ(m.dots[0], me.dots[0]) << i;
        ASSERT_EQ(m.dots[1], me.dots[1]) << i;
    }
    EXPECT_GT(medium_differs, 50);
}

}  // namespace
}  // namespace inkdrv::refine

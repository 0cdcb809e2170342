// The dot generators of the 4:1 geometry: block_dotm4x1 (the exported
// dotm4x1), block_dots4x1 and the exported dots4x1 that differs from it.
// Level-range boundaries with exact results, the wide spreads of lone dots
// (their reach and their exact error mass), the empty spreads, the split of
// e2, the run counter, and where dots4x1 agrees with block_dots4x1.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "gen_harness.h"

namespace inkdrv::refine {
namespace {

using testing::GenCall;
using testing::GenCase;
using testing::GenKind;
using testing::kM41;
using testing::kMediumBits;
using testing::kS41;
using testing::kSmallBits;
using testing::kX41;

// Error-line columns x - 4 .. x + 4 (the walks and the empty spreads touch
// x - 4 .. x + 4).  A threshold of 0 and a penalty of 1 << 20 with a full
// history keep every position free of dots.
const GenCase<-4, 4> kCases[] = {
    {"small 640: one dot at p(r & 3), row 449-704", kS41, 0, {640, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 3, 0x0u, 0x0u, 0,
     {0, 160, 0, 240, 0, 0, 0, 0, 400}, {200, 200, 200, 200, 360}, 0x0u, 0x1u, 0x0u},
    {"small 641: walk S1", kS41, 0, {641, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 23, 39, 0, 0, 0, 100, 50}, {63, 47, 8, 150, 145}, 0x0u, 0x0u, 0xFFF0u},
    {"small 1472: S1", kS41, 0, {1472, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 54, 92, 0, 0, 0, 234, 117}, {147, 109, 19, 350, 338}, 0x0u, 0x0u, 0xFFF0u},
    {"small 1473: S2", kS41, 0, {1473, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 61, 84, 0, 0, 0, 218, 124}, {146, 123, 11, 364, 327}, 0x0u, 0x0u, 0xFFF0u},
    {"small 1792: S2", kS41, 0, {1792, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 75, 103, 0, 0, 0, 267, 152}, {178, 150, 14, 444, 400}, 0x0u, 0x0u, 0xFFF0u},
    {"small 1793: S3", kS41, 0, {1793, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 69, 108, 0, 0, 0, 348, 182}, {69, 226, 13, 408, 359}, 0x0u, 0x0u, 0xFFF0u},
    {"small 2880: S3", kS41, 0, {2880, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 111, 174, 0, 0, 0, 560, 293}, {111, 364, 21, 657, 578}, 0x0u, 0x0u, 0xFFF0u},
    {"small 2881: S4", kS41, 0, {2881, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 159, 371, 0, 0, 0, 167, 123}, {318, 371, 212, 710, 441}, 0x0u, 0x0u, 0xFFF0u},
    {"small 5440: S4", kS41, 0, {4080, 1360, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 289, 728, 0, 0, 0, 391, 345}, {580, 650, 361, 1196, 886}, 0x0u, 0x0u, 0xFFF0u},
    {"small 5441: S5, set C", kS41, 0, {4080, 1361, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 493, 0, 0, 0, 0, 0}, {929, 1086, 593, 1315, 1018}, 0x0u, 0x0u, 0xFFF0u},
    {"small 5441: S5 tests only the position itself", kS41, 0, {4080, 1361, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x1u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, -623, 0, 0, 0, 0, 0}, {-811, -643, -20, -318, -308}, 0x1u, 0x4u, 0x16u},
    {"small 5440: set B tests any dot of the newest block", kS41, 0, {4080, 1360, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x1u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 289, 728, 0, 0, 0, 391, 345}, {580, 650, 361, 1196, 886}, 0x0u, 0x0u, 0x10u},
    {"small 11520: S5", kS41, 0, {4080, 4080, 3360, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 1377, 0, 0, 0, 0, 0}, {2292, 2424, 1047, 2449, 1925}, 0x0u, 0x0u, 0xFFF0u},
    {"small 11521: upper walk", kS41, 0, {4080, 4080, 3361, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 1477, 0, 0, 0, 0, 0}, {1923, 1330, 592, 2715, 3480}, 0x0u, 0x0u, 0xFFF0u},
    {"small 16319: upper walk", kS41, 0, {4080, 4080, 4080, 4079}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 1657, 0, 0, 0, 0, 0}, {3122, 1975, 1147, 3824, 4589}, 0x0u, 0x0u, 0xFFF0u},
    {"small 16320: a dot where no medium or big dot stands", kS41, 0, {4080, 4080, 4080, 4080}, 0, {1600, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x2u, 1048576,
     {300, 0, 300, 0, 1600, 0, 0, 0, 300}, {200, 0, 200, 0, 300}, 0x5u, 0x6u, 0xFFFu},
    {"medium 16320: four dots", kM41, 0, {4080, 4080, 4080, 4080}, 0, {1600, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x2u, 1048576,
     {0, 400, 0, 200, 1600, 0, 0, 0, 400}, {200, 0, 200, 0, 200}, 0xAu, 0xAu, 0xFFFu},
    {"medium 1088: one dot at p1, row 705-1088", kM41, 0, {1088, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 188, 0, 282, 0, 0, 0, 0, 470}, {376, 282, 376, 282, 376}, 0x2u, 0x0u, 0x0u},
    {"medium 1089: upper walk, set A", kM41, 0, {1089, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x100u, 0, 0x0u, 0x0u, 1048576,
     {0, 0, 0, -918, 0, 0, 0, 0, 0}, {-833, -646, -187, -238, -170}, 0x0u, 0x8u, 0x1004u},
    {"medium 2304, r & 15 = 15: set A", kM41, 0, {2304, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x100u, 15, 0x0u, 0x0u, 1048576,
     {0, 0, 0, -1206, 0, 0, 0, 0, 0}, {-524, -463, -61, 166, 310}, 0x0u, 0x8u, 0x1004u},
    {"medium 2304, r & 15 = 14: set B", kM41, 0, {2304, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x100u, 14, 0x0u, 0x0u, 1048576,
     {0, 0, 0, -167, 0, 0, 0, 0, 0}, {-306, -195, -111, -444, -555}, 0x8u, 0x0u, 0x1001u},
    {"medium 2305, r & 15 = 15: set B", kM41, 0, {2305, 0, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x100u, 15, 0x0u, 0x0u, 1048576,
     {0, 0, 0, -167, 0, 0, 0, 0, 0}, {-306, -195, -111, -444, -555}, 0x8u, 0x0u, 0x1001u},
    {"upper split: small dot at p2 and r & 2: 3/8 and 3/8", kS41, 0, {4080, 4080, 3000, 400}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 2, 0x0u, 0x0u, 0,
     {0, 0, 0, -405, 0, 0, 0, 0, 0}, {-137, -136, -1, -2, -2}, 0x5u, 0x4u, 0x7u},
    {"upper split: small dot at p2, r & 2 clear: 1/2 and 1/4", kS41, 0, {4080, 4080, 3000, 400}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, -270, 0, 0, 0, 0, 0}, {-170, -153, -18, -35, -35}, 0x5u, 0x4u, 0x7u},
    {"upper split: a medium dot at p2 counts, the split stays", kS41, 0, {4080, 4080, 3000, 400}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 2, 0x0u, 0x8u, 0,
     {0, 0, 0, -270, 0, 0, 0, 0, 0}, {-170, -153, -18, -35, -35}, 0x5u, 0x8u, 0x7u},
    {"upper split: a big dot at p2 splits", kS41, 0, {4080, 4080, 3000, 400}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 2, 0x0u, 0xCu, 0,
     {0, 0, 0, -405, 0, 0, 0, 0, 0}, {-137, -136, -1, -2, -2}, 0x5u, 0xCu, 0x7u},
    {"upper split, medium: dot at p2 and r & 2", kM41, 0, {4080, 4080, 3000, 400}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 2, 0x0u, 0x0u, 0,
     {0, 0, 0, -405, 0, 0, 0, 0, 0}, {-137, -136, -1, -2, -2}, 0xAu, 0x8u, 0x7u},
    {"upper split, medium: r & 2 clear", kM41, 0, {4080, 4080, 3000, 400}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, -270, 0, 0, 0, 0, 0}, {-170, -153, -18, -35, -35}, 0xAu, 0x8u, 0x7u},
};

// In the upper split rows p2 has level 3000 and threshold 0, so its dot leaves e2 = 3000 - 4080 =
// -1080. With r & 2 set and the generator's own kind of dot standing at p2, 3/8 of it, -405, goes
// to x - 1; otherwise 1/4, -270. A big dot contains the small one and therefore splits as well.
TEST(RefineDotGen4x1, LevelBoundariesAndSplits) {
    // Rows with a lone dot do not add up within the table's columns. Small 640 leaves 6640 - 4080
    // = 2560 and hands on 63/64 of it, 2520, but x - 4 .. x + 4 and the carries hold only 1960.
    // The rest lands farther out, where the next test looks for it.
    for (const auto& c : kCases) c.check(kCounter4x1);
}

// A lone dot spreads e = V - 4080 over the row of its level.  With e a
// multiple of 128 no shift rounds: the line and carries gain exactly e
// (63/64 of e in row 449-704), and the cells reached are the row's.
TEST(RefineDotGen4x1, WideSpreadsOfLoneDots) {
    // left and right are the offsets from x of the outermost cells that gain error, while bottom
    // and top are the inclusive ends of the level range.
    struct Row {
        int32_t bottom, top, left, right;
    };
    // The lighter the block, the wider its dot's error is thrown: 17 cells to the left at level 1,
    // but only 3 from 705 on.
    const Row rows[] = {{1, 64, -17, 18},    {65, 128, -15, 16},  {129, 192, -13, 14}, {193, 256, -11, 12},
                        {257, 320, -9, 10},  {321, 448, -7, 8},   {449, 704, -5, 8},   {705, 1088, -3, 6}};
    for (GenKind g : {kM41, kS41, kX41}) {
        for (const Row& row : rows) {
            const int32_t small_top = 640;
            for (int32_t L : {row.bottom, row.top}) {
                // The small generators place a lone dot up to 640 and walk from 641. For them row
                // 449-704 is tried at 449 and 640, and the row after it is left out by the next
                // line.
                if (g != kM41 && L > small_top) L = small_top;
                if (g != kM41 && row.bottom > small_top) continue;
                // These are 5120, 384 and -896. With the negative one V is 3184, so a dot is
                // placed although less than a full 4080 has gathered.
                for (int32_t e : {128 * 40, 128 * 3, -128 * 7}) {
                    SCOPED_TRACE(std::string(testing::GenName(g)) + " L " + std::to_string(L) + " e " +
                                 std::to_string(e));
                    GenCall c;
                    // The low bits of r become 2, which selects p2 for the generator that places
                    // its dot at p(r & 3).
                    c.random_low(2);
                    // For L = 64 and e = 384 the carry is 4400, so V = 4464 and 384 is left after
                    // the dot.
                    c.carries[3] = e + FULL_DOT_LEVEL - L;  // V - 4080 = e
                    const int32_t a[4] = {L, 0, 0, 0};
                    const int64_t before = c.mass();
                    c.run(g, a);
                    // The division is exact because e is a multiple of 64: 5120 / 64 x 63 = 5040.
                    const int64_t handed_on = row.top == 704 ? int64_t{e} / 64 * 63 : e;
                    // The carry set above was part of the mass before the call, so it is taken off
                    // again. For L = 1 and e = 5120 it is 9199, and the change of 5120 - 9199 =
                    // -4079 is L - 4080.
                    EXPECT_EQ(c.mass() - before, handed_on - (e + FULL_DOT_LEVEL - L));
                    // A lone dot is not entered in the history, so a later walk finds no trace of
                    // it there.
                    EXPECT_EQ(c.history, 0u);
                    // The dot: the medium one at p1, the small one at
                    // p(r & 3) = p2, the exported small one at p1.
                    const uint32_t want[3][2] = {{kMediumBits[1], 0}, {0, kSmallBits[0]}, {kSmallBits[1], 0}};
                    const int gi = g == kM41 ? 0 : g == kS41 ? 1 : 2;
                    EXPECT_EQ(c.dots[0], want[gi][0]);
                    EXPECT_EQ(c.dots[1], want[gi][1]);
                    if (e == 128 * 40) {
                        int left = 0, right = 0;
                        // 20 cells each way go beyond the widest row, -17 .. 18, so a share that
                        // lands too far out is seen as well.
                        for (int k = -20; k <= 20; ++k) {
                            // x and x + 1 are the cells the generator reads, not part of the
                            // reach. Cells between the ends may stay 0, so the scan runs on past
                            // them, and left == 0 can mean "not found yet" because k = 0 is
                            // skipped.
                            if (k == 0 || k == 1 || c.E(k) == 0) continue;
                            if (left == 0) left = k;
                            right = k;
                        }
                        EXPECT_EQ(left, row.left);
                        EXPECT_EQ(right, row.right);
                    }
                }
            }
        }
    }
}

// The empty spreads hand on exactly what arrives (e a multiple of 16), for
// an empty block and for a lone dot that is not due: a running value equal
// to its threshold places no dot.
TEST(RefineDotGen4x1, EmptySpreadsHandOnEverything) {
    for (GenKind g : {kM41, kS41, kX41}) {
        for (int32_t e : {16 * 300, -16 * 45}) {
            GenCall c;
            // The counter has to be above 0 here, as an empty block that finds 0 flushes its
            // carries instead of spreading.
            c.counter = 2048;
            c.carries[3] = e / 2;
            // The error comes in through both carries that add to V, so leaving either one out
            // would change the mass.
            c.carries[4] = e - e / 2;
            const int32_t none[4] = {0, 0, 0, 0};
            const int64_t before = c.mass();
            c.run(g, none);
            EXPECT_EQ(c.mass(), before) << testing::GenName(g);
            EXPECT_EQ(c.counter, 1024u);
        }
        GenCall c;
        c.random_low(5);
        c.threshold(1004);
        const int32_t L = 400;
        // The carry is 624, so V = 400 + 624 = 1024, exactly the threshold 1004 plus 20. One more
        // and the dot would be due. 1024 is also a multiple of 16, which keeps the shares exact.
        c.carries[3] = 1004 + 4 * 5 - L;  // V = T + 4 (r & 15) = 1024
        const int32_t a[4] = {100, 100, 100, 100};
        const int64_t before = c.mass();
        c.run(g, a);
        EXPECT_EQ(c.dots[0] | c.dots[1], 0u) << testing::GenName(g);
        // The level enters the sum only now and no dot takes 4080 from it, so the mass grows by
        // the full 400.
        EXPECT_EQ(c.mass() - before, L) << testing::GenName(g);
    }
}

// The walks hand on their running errors whole, within the rounding of the
// shifts: the line and the carries change by L - 4080 x dots.  (The medium
// generator's lone dots up to 1088 come along; row 449-704, which keeps
// 1/64 back, is held exactly above.)
TEST(RefineDotGen4x1, WalksConserveTheErrorMass) {
    const int32_t levels[] = {641,  705,  1000,  1088,  1089,  1472,  1473,  1792,  1793,  2304,  2305,  2880,
                              2881, 4000,  5440,  5441,  8000,  11520, 11521, 14000, 16319, 16320};
    int cases = 0, with_dots = 0;
    for (GenKind g : {kM41, kS41, kX41}) {
        for (int32_t L : levels) {
            // This leaves out only 641 for the medium generator, which would place a lone dot in
            // the row that keeps 1/64 back.
            if (g == kM41 && L <= 704) continue;
            for (int32_t bias : {-6000, -900, 0, 300, 900, 6000}) {
                // r & 2 is set only in the last value, whose low nibble is 3. Together with the
                // dots at p2 below, this reaches both ways of splitting e2.
                for (uint32_t r : {0x9E3779B9u, 0x12345670u, 0xFFFFFFF3u}) {
                    for (uint32_t line1 : {0u, 0x8u, 0x4u}) {  // p2 empty, medium, small
                        GenCall c;
                        // Level 1088 uses entry 17, so its threshold is 17 x 32 + 200 = 744.
                        for (int i = 0; i < 512; ++i) c.curve[static_cast<size_t>(i)] = 32 * i + 200;
                        c.r = r;
                        c.dots[1] = line1;
                        int32_t a[4];
                        testing::SplitLevel(L, a);
                        c.carries[0] = 37;
                        c.carries[1] = -120;
                        c.carries[2] = 555;
                        c.carries[3] = bias;
                        c.carries[4] = bias / 3;
                        c.history = 0x4321;
                        const int64_t before = c.mass();
                        c.run(g, a, 400);
                        int dots;
                        // A full block does not touch the history, so its four dots are stated
                        // here and not counted from it.
                        if (L == 16320) {
                            dots = 4;
                        } else if (g == kM41 && L <= 1088) {  // a lone dot
                            // The medium generator's lone dot leaves no mark in the history
                            // either, so its threshold test is repeated. At level 1088 with r & 15
                            // = 9, bias 0 gives 1088 > 780 and a dot, while bias -900 gives V =
                            // -112 and none.
                            dots = L + bias + bias / 3 > c.curve[static_cast<size_t>(L >> 6)] +
                                                             4 * static_cast<int32_t>(c.r & 15);
                        } else {
                            // A walk shifts a nibble in even when it places no dot. This must hold
                            // before the count: without the shift the low nibble would still be
                            // the old 1 and would pass for a dot. That is why it is an ASSERT.
                            ASSERT_EQ(c.history >> 4, 0x4321u);
                            dots = std::popcount(c.history & 15u);
                        }
                        with_dots += dots > 0;
                        ++cases;
                        // The tolerance takes up the bits dropped by the shifts, while a dot
                        // miscounted would be off by 4080.
                        EXPECT_NEAR(static_cast<double>(c.mass() - before), static_cast<double>(L - 4080 * dots),
                                    40.0)
                            << testing::GenName(g) << " L " << L << " bias " << bias << " dots " << dots;
                    }
                }
            }
        }
    }
    // More than half of the blocks must place a dot, so that the 4080 taken for each one is really
    // put to the test.
    EXPECT_GT(with_dots, cases / 2);
}

// A lone small dot due on a position that holds a medium dot leaves the
// dot words as they are, yet takes 4080 off the error and spreads the rest
// wide.
TEST(RefineDotGen4x1, LoneDotOnAnOccupiedPositionStillCounts) {
    // The second value has the medium and the small bit together, which is a big dot.
    for (uint32_t occupied : {kMediumBits[0], kMediumBits[0] | kSmallBits[0]}) {
        GenCall c;
        c.random_low(2);  // p2
        c.dots[1] = occupied;
        const int32_t e = 128 * 10, L = 300;
        // The carry is 1280 + 4080 - 300 = 5060, so V = 5360 is well above what the dot costs.
        c.carries[3] = e + FULL_DOT_LEVEL - L;
        const int32_t a[4] = {0, 0, 300, 0};
        const int64_t before = c.mass();
        c.run(kS41, a);
        // Adding the small bit to a medium dot would turn it into a big one, so the word has to
        // stay as it was.
        EXPECT_EQ(c.dots[1], occupied);
        EXPECT_EQ(c.dots[0], 0u);
        // The 1280 left over replaces the 5060 that came in: -3780, the same as 300 - 4080 for a
        // dot really placed.
        EXPECT_EQ(c.mass() - before, L - FULL_DOT_LEVEL);
        // The outermost share is 80 - 20 = 60. The row follows from the block's level, 300, and
        // not from V = 5360.
        EXPECT_EQ(c.E(-9), (e >> 4) - (e >> 6));  // row 257-320
        // Only the row below, 193-256, reaches x - 11.
        EXPECT_EQ(c.E(-11), 0);
    }
}

// 2048 halves twelve times, each empty block spreading what arrives; the
// thirteenth flushes.
TEST(RefineDotGen4x1, TwelveHalvingsThenAFlush) {
    const int32_t none[4] = {0, 0, 0, 0};
    for (GenKind g : {kM41, kS41}) {
        GenCall c;
        c.counter = kCounter4x1;
        c.carries[4] = 1600;
        // 2048 is 2 to the 11th, so eleven halvings bring it to 1 and the twelfth to 0.
        for (int i = 0; i < 12; ++i) {
            // The cell is filled again for each block, so that there is new error for every spread
            // to take in.
            c.E(0) = 160;
            c.run(g, none);
            EXPECT_EQ(c.counter, kCounter4x1 >> (i + 1));
            // A flush clears carries[4], while a spread of arriving error leaves something in it,
            // so this shows that the block was spread. It holds for the twelfth too, which finds 1
            // and leaves 0.
            EXPECT_NE(c.carries[4], 0) << "block " << i;
        }
        const int32_t c0 = c.carries[0], c1 = c.carries[1], c2 = c.carries[2], c3 = c.carries[3];
        // This block finds the counter at 0 and must not read the line; a value this large would
        // show up in the carries.
        c.E(0) = 99999;
        c.run(g, none);
        EXPECT_EQ(c.counter, 0u);
        // As in the 1:2 geometry, the flush sends the first two carries to x - 2 and x - 1 and
        // moves the third to the front. carries[3] stays, and carries[4] is cleared.
        EXPECT_EQ(c.E(-2), c0);
        EXPECT_EQ(c.E(-1), c1);
        EXPECT_EQ(c.carries[0], c2);
        EXPECT_EQ(c.carries[2], 0);
        EXPECT_EQ(c.carries[3], c3);
        EXPECT_EQ(c.carries[4], 0);
    }
}

// dots4x1 and block_dots4x1 agree at level 0, from 5441 to 11520 and at
// 16320, and spread the error of a lone dot (1-640) alike, though dots4x1
// puts that dot at p1; from 641 to 5440 and from 11521 to 16319 they walk
// differently.
TEST(RefineDotGen4x1, ExportedSmallGeneratorAgainstTheBlockCores) {
    // The seed is fixed, so the blocks, and with them the counts at the end, are the same on every
    // run.
    std::mt19937 rng(4);
    int differ_low = 0, differ_high = 0, moved_dots = 0;
    for (int n = 0; n < 4000; ++n) {
        int32_t L;
        // The six kinds take turns, which gives each 666 or 667 of the 4000 blocks. The remainders
        // are chosen so that a range ends on its boundary: 5441 + 6079 = 11520 and 641 + 4799 =
        // 5440.
        switch (n % 6) {
        case 0: L = 0; break;
        case 1: L = 16320; break;
        case 2: L = 1 + static_cast<int32_t>(rng() % 640); break;
        case 3: L = 5441 + static_cast<int32_t>(rng() % 6080); break;
        case 4: L = 641 + static_cast<int32_t>(rng() % 4800); break;
        default: L = 11521 + static_cast<int32_t>(rng() % 4799); break;
        }
        int32_t a[4];
        testing::SplitLevel(L, a);
        GenCall b, x;
        for (int k = -20; k <= 20; ++k) b.E(k) = static_cast<int32_t>(rng() % 4001) - 2000;
        for (int32_t& v : b.carries) v = static_cast<int32_t>(rng() % 4001) - 2000;
        for (int i = 0; i < 512; ++i) b.curve[static_cast<size_t>(i)] = 32 * i + static_cast<int32_t>(rng() % 800);
        // The values 0, 1 and 2 send empty blocks down both the flush and the halving path.
        b.counter = rng() % 3;
        b.history = rng() & 0xFFFF;
        b.r = rng() | 0x10u;
        b.dots[0] = rng() & 15u;
        b.dots[1] = rng() & 15u;
        // x takes over the whole state before either generator runs, since a run changes the line,
        // the carries, the dots and the history in place.
        x.line = b.line;
        std::copy(std::begin(b.carries), std::end(b.carries), std::begin(x.carries));
        x.curve = b.curve;
        x.counter = b.counter;
        x.history = b.history;
        x.r = b.r;
        x.dots[0] = b.dots[0];
        x.dots[1] = b.dots[1];
        b.run(kS41, a, 300);
        x.run(kX41, a, 300);
        // The whole line is compared, not only the cells near x, because a lone dot's error can
        // reach 17 cells back and 18 ahead.
        const bool same_errors = b.line == x.line && std::equal(std::begin(b.carries), std::end(b.carries),
                                                                std::begin(x.carries));
        const bool same_dots = b.dots[0] == x.dots[0] && b.dots[1] == x.dots[1];
        const int kind = n % 6;
        if (kind <= 3) {
            EXPECT_TRUE(same_errors) << "L " << L;
            EXPECT_EQ(b.history, x.history) << "L " << L;
            EXPECT_EQ(b.counter, x.counter);
            if (kind != 2) {
                EXPECT_TRUE(same_dots) << "L " << L;
            } else {
                // The dots may agree here too: when none is due, when r & 3 is 1 and both choose
                // p1, or when the chosen positions are already taken.
                moved_dots += !same_dots;
            }
        } else if (kind == 4) {
            // A single block may come out alike by chance, so differences are counted here and
            // judged over the whole run.
            differ_low += !same_errors;
        } else {
            differ_high += !same_errors;
        }
    }
    // 50 of 667 is a low bar, as many lone dots are not due or fall on the same position.
    EXPECT_GT(moved_dots, 50);
    // More than 600 of the 666 blocks in each walking range must differ, so the two generators
    // cannot be swapped for each other there without changing the output.
    EXPECT_GT(differ_low, 600);
    EXPECT_GT(differ_high, 600);
}

}  // namespace
}  // namespace inkdrv::refine

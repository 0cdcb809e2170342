// The dot generators of the 1:2 geometry (dotm1x2, dots1x2, which the mode-1
// block core runs inline): every level-range boundary with exact results,
// the walk III carries, the light-ink spread, the run counter and the error
// mass.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "driver/halftone/refine/refine_dot_gen_1x2.h"
#include "gen_harness.h"

namespace inkdrv::refine {
namespace {

using testing::GenCall;
using testing::GenCase;
using testing::GenKind;
using testing::kM12;
using testing::kMediumBits;
using testing::kS12;
using testing::kSmallBits;

// Error-line columns x - 6 .. x + 6 (the generators reach x - 5 .. x + 6).
// A threshold of 1 << 20 with a full history keeps every position free of
// dots, so a walk shows its running errors in its spread.
const GenCase<-6, 6> kCases[] = {
    {"128: wide A, four outer cells, dot at p3", kM12, 0, {0, 0, 0, 128}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 128, 0, 128, 0, 256, 0, 0, 0, 0, 128, 0, 128}, {256, 256, 256, 256, 256}, 0x0u, 0x2u, 0x0u},
    {"129: wide A, two outer cells", kM12, 0, {0, 0, 0, 129}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 256, 0, 256, 0, 0, 0, 0, 256, 0, 0}, {256, 256, 256, 256, 256}, 0x0u, 0x2u, 0x0u},
    {"small 128: dot at p(r & 3)", kS12, 0, {0, 0, 0, 128}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 128, 0, 128, 0, 256, 0, 0, 0, 0, 128, 0, 128}, {256, 256, 256, 256, 256}, 0x1u, 0x0u, 0x0u},
    {"384: wide A, dot at p3", kM12, 0, {0, 0, 384, 0}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 288, 0, 288, 0, 0, 0, 0, 288, 0, 0}, {288, 288, 288, 288, 288}, 0x0u, 0x2u, 0x0u},
    {"385: wide B, dot at p1 (r odd)", kM12, 0, {0, 0, 385, 0}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 576, 0, 0, 0, 0, 0, 0, 0}, {864, 0, 288, 0, 576}, 0x2u, 0x0u, 0x0u},
    {"385: wide B, dot at p3 (r even)", kM12, 0, {0, 0, 385, 0}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 2, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 576, 0, 0, 0, 0, 0, 0, 0}, {864, 0, 288, 0, 576}, 0x0u, 0x2u, 0x0u},
    {"small 385: wide B at p2", kS12, 0, {0, 385, 0, 0}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 2, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 576, 0, 0, 0, 0, 0, 0, 0}, {864, 0, 288, 0, 576}, 0x0u, 0x4u, 0x0u},
    {"832: wide B", kM12, 0, {200, 200, 200, 232}, 2000, {0, 0}, {0, 0, 0, 6000, 0}, 0x0u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 688, 0, 0, 0, 0, 0, 0, 0}, {1032, 0, 344, 0, 688}, 0x2u, 0x0u, 0x0u},
    {"832 not due: empty spread", kM12, 0, {200, 200, 200, 232}, 2000, {0, 0}, {0, 0, 0, 0, 0}, 0x5u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 104, 0, 0, 0, 0, 0, 0, 0}, {312, 0, 312, 0, 104}, 0x0u, 0x0u, 0x5u},
    {"833 at the gate: gate spread, history kept", kM12, 0, {200, 200, 200, 233}, 2000, {0, 0}, {0, 0, 0, 0, 0}, 0x5u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 208, 0, 0, 0, 0, 0, 0, 0}, {208, 104, 104, 0, 208}, 0x0u, 0x0u, 0x5u},
    {"small 832 not due: empty spread", kS12, 0, {200, 200, 200, 232}, 2000, {0, 0}, {0, 0, 0, 0, 0}, 0x5u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 208, 0, 0, 0, 0, 0, 0, 0}, {416, 0, 104, 0, 104}, 0x0u, 0x0u, 0x5u},
    {"small 833 at the gate: an empty nibble", kS12, 0, {200, 200, 200, 233}, 2000, {0, 0}, {0, 0, 0, 0, 0}, 0x5u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 208, 0, 0, 0, 0, 0, 0, 0}, {208, 104, 104, 0, 208}, 0x0u, 0x0u, 0x50u},
    {"1280: walk I", kM12, 0, {1280, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0}, {223, 297, 147, 267, 193}, 0x0u, 0x0u, 0xFFF0u},
    {"1281: walk II", kM12, 0, {1281, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 170, 0, 0, 0, 0, 0, 0, 0}, {336, 410, 81, 121, 161}, 0x0u, 0x0u, 0xFFF0u},
    {"small 1280, slot 3: walk I", kS12, 3, {1280, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0}, {223, 297, 147, 267, 193}, 0x0u, 0x0u, 0xFFF0u},
    {"small 1280, slot 4, nothing counted: light-ink no-dot row", kS12, 4, {1280, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 160, 0, 0, 0, 0, 0, 0, 0}, {320, 160, 160, 160, 320}, 0x0u, 0x0u, 0xFFFu},
    {"small 1281, slot 4: walk II", kS12, 4, {1281, 0, 0, 0}, 1000, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 170, 0, 0, 0, 0, 0, 0, 0}, {336, 410, 81, 121, 161}, 0x0u, 0x0u, 0xFFF0u},
    {"small 2048: test-first, an occupied p0 below its threshold does not count", kS12, 0, {0, 0, 0, 2048}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 1, 0x8u, 0x0u, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-254, -1016, -254, -254, -254}, 0x8u, 0x1u, 0x8u},
    {"small 2049: filled-counts, an occupied p0 counts", kS12, 0, {0, 0, 0, 2049}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 1, 0x8u, 0x0u, 0,
     {0, 0, 0, 0, 0, -542, 0, 0, 0, 0, 0, 0, 0}, {-819, -283, -3, -131, -255}, 0x8u, 0x0u, 0x1u},
    {"2048: p1 looks back three blocks", kM12, 0, {0, 2048, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x200u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, -956, 0, 0, 0, 0, 0, 0, 0}, {-1936, -2484, -502, -246, 10}, 0x0u, 0xAu, 0x200Cu},
    {"2049: p1 looks back two blocks", kM12, 0, {0, 2049, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x200u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, -64, 0, 0, 0, 0, 0, 0, 0}, {-366, -572, -135, -389, -508}, 0x2u, 0x0u, 0x2002u},
    {"6528: walk III, two blocks back", kM12, 0, {4080, 2448, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x200u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, -51, 0, 0, 0, 0, 0, 0, 0}, {-294, -460, -109, -313, -408}, 0xAu, 0x0u, 0x2003u},
    {"6529: walk IV, three blocks back", kM12, 0, {4080, 2449, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x200u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, -791, 0, 0, 0, 0, 0, 0, 0}, {-2275, -2275, -495, -189, 306}, 0x8u, 0xAu, 0x200Du},
    {"small 6528: walk III", kS12, 0, {4080, 2448, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 618, 0, 0, 0, 0, 0, 0, 0}, {1770, 1995, 421, 854, 867}, 0x0u, 0x0u, 0xFFFF0u},
    {"small 6529: walk IV, small form", kS12, 0, {4080, 2449, 0, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0xFFFFu, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 553, 0, 0, 0, 0, 0, 0, 0}, {1049, 1233, 680, 1674, 1334}, 0x0u, 0x0u, 0xFFFF0u},
    {"11520: walk IV, three blocks back", kM12, 0, {4080, 4080, 3360, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x200u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, 202, 0, 0, 0, 0, 0, 0, 0}, {-679, -679, -294, 216, 510}, 0x8u, 0xAu, 0x200Du},
    {"11521: walk III, two blocks back", kM12, 0, {4080, 4080, 3361, 0}, 0, {0, 0}, {0, 0, 0, 0, 0}, 0x200u, 1, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, -180, 0, 0, 0, 0, 0, 0, 0}, {-315, -180, -23, -23, 0}, 0xAu, 0x8u, 0x2007u},
    {"16319: walk", kM12, 0, {4080, 4080, 4080, 4079}, 0, {800, 0}, {0, 0, 0, 0, 0}, 0x3u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 106, 800, 0, 0, 0, 0, 0, 0}, {260, 154, 50, 126, 100}, 0xAu, 0xAu, 0x3Fu},
    {"16320: four dots, only the arriving error spread", kM12, 0, {4080, 4080, 4080, 4080}, 0, {800, 0}, {0, 0, 0, 0, 0}, 0x3u, 1, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, 100, 800, 0, 0, 0, 0, 0, 0}, {300, 0, 300, 0, 100}, 0xAu, 0xAu, 0x3u},
    {"small 16320: no small dot over a medium one", kS12, 0, {4080, 4080, 4080, 4080}, 0, {800, 0}, {0, 0, 0, 0, 0}, 0x3u, 1, 0x8u, 0x0u, 0,
     {0, 0, 0, 0, 0, 200, 800, 0, 0, 0, 0, 0, 0}, {400, 0, 100, 0, 100}, 0x9u, 0x5u, 0x3u},
    {"walk III, p3 counted, r & 3 = 0", kM12, 0, {0, 0, 0, 4080}, 0, {0, 8000}, {0, 0, 0, 0, 0}, 0x0u, 4, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, -898, 0, 8000, 0, 0, 0, 0, 0}, {-1082, -52, 132, 622, 1112}, 0x2u, 0xAu, 0xEu},
    {"walk III, p3 counted, r & 3 = 1", kM12, 0, {0, 0, 0, 4080}, 0, {0, 8000}, {0, 0, 0, 0, 0}, 0x0u, 5, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, 0, -898, 0, 8000, 0, 0, 0, 0, 0}, {-1082, -184, 132, 755, 1112}, 0x2u, 0xAu, 0xEu},
    {"walk III, p3 not counted, r & 3 = 0", kM12, 0, {0, 0, 0, 4080}, 0, {0, 8000}, {0, 0, 0, 0, 0}, 0x80u, 4, 0x0u, 0x0u, 1048576,
     {0, 0, 0, 0, 0, -898, 0, 8000, 0, 0, 0, 0, 0}, {-62, 2122, 642, 1132, 980}, 0x2u, 0x8u, 0x806u},
    {"light ink: first small-or-big dot at p1 (a big dot there)", kS12, 5, {0, 0, 1000, 0}, 500, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 4, 0x3u, 0x0u, 0,
     {0, 0, 0, 0, -193, -385, 0, 0, 0, 0, 0, 0, 0}, {-578, -963, -193, 0, -770}, 0x3u, 0x4u, 0x4u},
    {"light ink: first small-or-big dot at p2", kS12, 5, {0, 0, 1000, 0}, 500, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 4, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, -577, -385, 0, 0, 0, 0, 0, 0, 0}, {-963, -578, -193, 0, -577}, 0x0u, 0x4u, 0x4u},
    {"light ink: first small-or-big dot at p0", kS12, 4, {1000, 0, 0, 0}, 500, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 4, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, -578, -386, 0, 0, 0, 0, 0, 0, 0}, {-964, -578, 0, 0, -578}, 0x4u, 0x0u, 0x1u},
    {"light ink: first small-or-big dot at p3", kS12, 4, {0, 0, 0, 1000}, 500, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 4, 0x0u, 0x0u, 0,
     {0, 0, 0, 0, -193, -193, 0, 0, 0, 0, 0, 0, 0}, {-577, -963, -385, 0, -770}, 0x0u, 0x1u, 0x8u},
    {"light ink: only a medium dot counted: the no-dot row, history shifted", kS12, 5, {0, 0, 1000, 0}, 500, {0, 0}, {0, 0, 0, 0, 0}, 0x0u, 4, 0x0u, 0x8u, 0,
     {0, 0, 0, 0, 0, -385, 0, 0, 0, 0, 0, 0, 0}, {-770, -385, -385, -385, -770}, 0x0u, 0x8u, 0x4u},
};

// A row lists the generator, the slot, the four levels, the threshold, E[x] and E[x + 1], the
// incoming carries, the history, r, the two dot words and the penalty, then the line, carries, dot
// words and history the call must leave. Rows sit on both sides of a range boundary, since the sum
// of the four levels picks the range: 200 + 200 + 200 + 232 is 832, and one more at p3 moves the
// block to the next range.
TEST(RefineDotGen1x2, LevelBoundariesAndSpreads) {
    for (const auto& c : kCases) c.check(kCounter1x2);
}

// The run counter starts at 8: four empty blocks halve it with the empty
// spread, the fifth finds 0 and flushes the carries without reading the
// line.
TEST(RefineDotGen1x2, FifthEmptyBlockFlushes) {
    // Four zero levels make a block empty even when error arrives, so the 640 in the line below
    // does not reset the counter.
    const int32_t none[4] = {0, 0, 0, 0};
    for (GenKind g : {kM12, kS12}) {
        GenCall c;
        c.E(0) = 640;
        // The count reaches 0 on the fourth block, yet that block is still spread, because the
        // generator acts on the value it finds, here 1, and not on the halved one.
        for (uint32_t want : {4u, 2u, 1u, 0u}) {
            c.run(g, none);
            EXPECT_EQ(c.counter, want);
        }
        // The fourth spread left c0 = q + c2 and c1 = 0.
        const int32_t c0 = c.carries[0], c1 = c.carries[1], c2 = c.carries[2], c3 = c.carries[3];
        // The value is large enough that it would show in the carries checked below if the fifth
        // block took it in.
        c.E(0) = 99999;  // dropped
        c.run(g, none);
        EXPECT_EQ(c.counter, 0u);
        // The flush moves the carries on instead of dividing them: the first two land at x - 2 and
        // x - 1, the third becomes the first for the next block, and its old place is zeroed so
        // that the error is not held twice.
        EXPECT_EQ(c.E(-2), c0);
        EXPECT_EQ(c.E(-1), c1);
        EXPECT_EQ(c.carries[0], c2);
        // c1 is 0 at this point, so this holds both for a carry left alone and for one cleared.
        EXPECT_EQ(c.carries[1], c1);
        EXPECT_EQ(c.carries[2], 0);
        EXPECT_EQ(c.carries[3], c3);
        EXPECT_EQ(c.carries[4], 0);
        // One level of 10 ends the run of empty blocks, and the counter goes from 0 straight back
        // to 8.
        const int32_t some[4] = {0, 10, 0, 0};
        c.run(g, some);
        EXPECT_EQ(c.counter, 8u);
    }
}

// Every range and spread moves the block's level and the arriving error
// into the error line and the carries, less 4080 for each counted dot: with
// E[x] = E[x + 1] = 0 the sum of the line and the carries changes by
// L - 4080 x dots, within the rounding of the shifts.  The light-ink row of
// a first dot at p2 hands on 17/16 of its value and is left out.
TEST(RefineDotGen1x2, ErrorMassIsConserved) {
    // Most of these are the two sides of a range boundary from the table; the others, such as 600,
    // 1700 or 9000, fall inside a range.
    const int32_t levels[] = {1,    64,   100,  128,  129,  384,  385,  600,  832,   833,   1000,  1280,  1281,
                              1700, 2048, 2049, 4000, 6528, 6529, 9000, 11520, 11521, 14000, 16319, 16320};
    // The bias arrives in carries[3] with a third of it in carries[4], so 6000 brings 8000 in all.
    // That makes a dot due even at level 1, and -6000 holds one back even at 832.
    const int32_t biases[] = {-6000, -900, 0, 300, 900, 6000};
    int cases = 0, with_dots = 0, light = 0;
    for (GenKind g : {kM12, kS12}) {
        for (int32_t ink : {0, 4}) {
            // The light-ink rows of the table belong to the small generator in slots 4 and 5, so
            // the medium one runs with ink 0 only.
            if (g == kM12 && ink != 0) continue;
            for (int32_t L : levels) {
                for (int32_t bias : biases) {
                    // r & 15 is 9, 0 and 3 here, which raises the threshold of a lone dot by 36, 0
                    // and 12.
                    for (uint32_t r : {0x9E3779B9u, 0x12345670u, 0xFFFFFFF3u}) {
                        for (uint32_t start_dots : {0u, 0x3u}) {  // none, or a big dot at p1
                            GenCall c;
                            // The threshold grows by 32 for each 64 of level: 832 uses entry 13,
                            // which is 416 + 200 = 616.
                            for (int i = 0; i < 512; ++i) c.curve[static_cast<size_t>(i)] = 32 * i + 200;
                            c.r = r;
                            c.dots[0] = start_dots;
                            int32_t a[4];
                            testing::SplitLevel(L, a);
                            // The first three carries start away from zero, so that a spread that
                            // lost one of them would change the mass.
                            c.carries[0] = 37;
                            c.carries[1] = -120;
                            c.carries[2] = 555;
                            c.carries[3] = bias;
                            c.carries[4] = bias / 3;
                            // The history holds one nibble per block, the newest lowest. A walk
                            // shifts a new nibble in and turns 0x4321 into 0x4321n, which cannot
                            // equal the old value, so comparing with h0 below tells whether the
                            // block was walked.
                            c.history = 0x4321;
                            const uint32_t h0 = c.history;
                            // E[x] and E[x + 1] have to be zero for this sum. The generators take
                            // their error in but leave the cells standing, so it would be counted
                            // twice.
                            const int64_t before = c.mass();
                            c.run(g, a, 400, ink);
                            // Dots counted: the new history nibble, or the
                            // dots of a one-dot or full block.
                            int dots = 0;
                            // A full block leaves the history alone, so its dots cannot be read
                            // there; four dots take 4 x 4080 = 16320, the whole level. Up to 832 a
                            // block has one dot at most and the history does not show it, so the
                            // threshold test is repeated: with bias 0 and r & 15 = 9, 832 is above
                            // 616 + 36 = 652 and the dot is due. Above 832 an unchanged history
                            // means the gate stopped the block, and dots stays 0.
                            if (L == 16320)
                                dots = 4;
                            else if (L <= 832)
                                dots = L + bias + bias / 3 > c.curve[static_cast<size_t>(L >> 6)] +
                                                                 4 * static_cast<int32_t>(c.r & 15);
                            else if (c.history != h0)
                                dots = std::popcount(c.history & 15u);
                            // p0 and p1 are in dots[0], p2 and p3 in dots[1], and kSmallBits is
                            // indexed by the place within the word, so entry 0 tested on dots[1]
                            // is p2. A big dot has the small bit set too, so a block that starts
                            // with one at p1 takes the p1 row and stays in the sum.
                            if (g == kS12 && ink == 4 && L > 832 && L <= 1280 && dots > 0) {
                                const bool p0 = (c.dots[0] & kSmallBits[0]) != 0, p1 = (c.dots[0] & kSmallBits[1]) != 0;
                                if (!p0 && !p1 && (c.dots[1] & kSmallBits[0]) != 0) {
                                    // In the table, level 1000 with a dot at p2 leaves 1000 - 4080
                                    // = -3080, but the row hands on -3273, which is 17/16 of it.
                                    // The extra 193 would break the tolerance below.
                                    ++light;
                                    continue;
                                }
                            }
                            with_dots += dots > 0;
                            ++cases;
                            // 40 covers what several shifts drop and is far below 4080, so a dot
                            // too many or too few cannot hide in it.
                            EXPECT_NEAR(static_cast<double>(c.mass() - before), static_cast<double>(L - 4080 * dots),
                                        40.0)
                                << testing::GenName(g) << " ink " << ink << " L " << L << " bias " << bias << " dots "
                                << dots;
                        }
                    }
                }
            }
        }
    }
    // Without dots the sum would test little, so more than a third of the cases must have one.
    EXPECT_GT(with_dots, cases / 3);
    // The p2 exception must be met at least once; otherwise its condition no longer matches what
    // the generator does.
    EXPECT_GT(light, 0);
}

}  // namespace
}  // namespace inkdrv::refine

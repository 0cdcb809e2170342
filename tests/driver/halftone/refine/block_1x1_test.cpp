// The mode-0 block core: mask cells, slot 2's sizes, the penalty each slot
// takes from the generator word, small dots kept off medium ones, the flat
// ink-0 rule and the light inks' generators.
#include "driver/halftone/refine/refine_band_modes.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/halftone/refine/refine_random.h"
#include "refine_fixture.h"

namespace inkdrv::refine {
namespace {

struct Block {
    std::vector<int32_t> lines = std::vector<int32_t>(14 * 100, 0);
    std::vector<uint16_t> mask = std::vector<uint16_t>(16 * 4 + 2, 4080);
    std::vector<SMB_STRUCT_tag> smb = std::vector<SMB_STRUCT_tag>(512, SMB_STRUCT_tag{0, 0, 0});
    std::vector<int32_t> curve = std::vector<int32_t>(512, 1 << 20);  // no generator dot
    REFINE_ERR_LINES_STRUCT_tag err{};
    MT_STATE_STRUCT_tag mt{};
    RefineBandCall c{};
    int32_t ink[4][12] = {};
    static constexpr int32_t x = 40;

    Block() {
        for (int j = 0; j < 14; ++j) err.line[j] = lines.data() + j * 100 + 30;
        mt_seed_array(MT_SEED_KEY, 4, &mt);
        c.mask = mask.data();
        c.smb = smb.data();
        c.curve = curve.data();
        c.mt = &mt;
        c.err = &err;
        c.offsets = DITHER_MASK_OFFSEST_STRUCT_tag{};
        refine_make_masks(DOT_SHIFT_TABLE, c.small, c.medium, c.big);
        c.g = 0x76543210u;
    }
    void level(int slot, int32_t v) {
        for (auto& p : ink) p[slot] = v;
    }
    void run(int k = 0) { refine_block_1x1<false>(x, ink, c, k); }
    void run_flat(int k = 0) { refine_block_1x1<true>(x, ink, c, k); }
    // Dot code of position p (0..3) of slot s, block at dot index k.
    int code(int s, int p, int k = 0) const {
        const uint32_t w = c.words[2 * s + (p >> 1)];
        return static_cast<int>((w >> DOT_SHIFT_TABLE[k + (p & 1)]) & 3u);
    }
};

// A cell's thresholds are stored p0, p2, p1, p3; a big dot needs its amount
// strictly above the threshold; 4080 never gives one, 0 gives one for any
// amount.
TEST(RefineBlock1x1, MaskCells) {
    Block b;
    b.mask[0] = 100;  // p0
    b.mask[1] = 200;  // p2
    b.mask[2] = 300;  // p1
    b.mask[3] = 400;  // p3
    for (int i = 8; i < 12; ++i) b.mask[static_cast<size_t>(i)] = 0;
    b.smb[50] = SMB_STRUCT_tag{300, 300, 300};
    b.smb[60] = SMB_STRUCT_tag{4080, 4080, 4080};
    b.smb[1] = SMB_STRUCT_tag{1, 1, 1};
    b.level(1, 50);  // B = 300: p0 and p2, not p1 (at 300) nor p3
    b.level(3, 60);  // B = 4080 over 100..400: all four
    b.level(2, 60);  // over a cell of 4080: none
    b.c.offsets.offset[2] = 4;
    b.level(5, 1);  // over a cell of 0: all four
    b.c.offsets.offset[5] = 8;
    b.c.offsets.offset[0] = 8;  // amount 0 over 0: none
    b.run(6);
    const int want[6][4] = {{0, 0, 0, 0}, {3, 0, 3, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, {0, 0, 0, 0}, {3, 3, 3, 3}};
    for (int s = 0; s < 6; ++s)
        for (int p = 0; p < 4; ++p) EXPECT_EQ(b.code(s, p, 6), want[s][p]) << "slot " << s << " p" << p;
    for (int j = 0; j < 14; ++j) EXPECT_EQ(b.c.words[j] & ~(b.c.big[6] | b.c.big[7]), 0u) << j;  // dots 6, 7 only
}

// Slot 2 takes big, medium or small from the mask alone; its generators and
// error lines are never touched.
TEST(RefineBlock1x1, SlotTwoSizes) {
    Block b;
    b.mask[0] = 100;
    b.mask[1] = 200;
    b.mask[2] = 300;
    b.mask[3] = 400;
    b.smb[50] = SMB_STRUCT_tag{350, 250, 150};  // S+M+B, M+B, B
    b.smb[70] = SMB_STRUCT_tag{400, 200, 100};  // every one at its threshold
    b.ink[0][2] = b.ink[1][2] = b.ink[2][2] = 50;
    b.ink[3][2] = 70;
    for (int j = 0; j < 14; ++j) b.c.counters[j] = 16;
    b.lines[2 * 100 + 30 + Block::x] = 77;
    b.run();
    EXPECT_EQ(b.code(2, 0), 3);  // 150 > 100
    EXPECT_EQ(b.code(2, 1), 1);  // 350 > 300
    EXPECT_EQ(b.code(2, 2), 2);  // 250 > 200
    EXPECT_EQ(b.code(2, 3), 0);  // 400 is not above 400
    EXPECT_EQ(b.c.counters[4], 16u);
    EXPECT_EQ(b.c.counters[5], 16u);
    for (int col = 0; col < 100; ++col) {
        EXPECT_EQ(b.lines[2 * 100 + static_cast<size_t>(col)], col == 30 + Block::x ? 77 : 0);
        EXPECT_EQ(b.lines[9 * 100 + static_cast<size_t>(col)], 0);
    }
}

// Slot 1's penalty comes from bits 8-12 of the word slot 0 started with (its
// two generators shifted it by 4 each), or from the word drawn when it ran
// out.
TEST(RefineBlock1x1, PenaltyFromTheRightBits) {
    for (int refill = 0; refill < 2; ++refill) {
        Block b;
        std::fill(b.curve.begin(), b.curve.end(), 1000);
        // Slot 1's medium generator: a walk (1500) whose p0 had a dot in the
        // last block, so the penalty counts; s0 = 1500 + E[x] lies between
        // the thresholds of the right and the wrong penalties.
        b.smb[100] = SMB_STRUCT_tag{1500, 1500, 0};
        b.ink[0][1] = 100;
        b.c.histories[2] = 0x1;
        b.c.counters[2] = 16;
        int32_t margin;
        bool dot;
        if (refill == 0) {
            b.c.g = 0xF00000FFu;  // bits 0-4: 1184, bits 4-8: 672, bits 8-12: 192
            margin = 400;
            dot = true;
        } else {
            b.c.g = 0xFFu;  // runs out at slot 0's small generator
            testing::ScriptRandom(&b.mt, {0x1234567Fu});  // 31: 1184; the spent word gave 192
            margin = 700;
            dot = false;
        }
        b.err.line[8][Block::x] = 1000 + margin - 1500;
        b.run();
        EXPECT_EQ(b.code(1, 0) == 2, dot) << refill;
    }
}

// A medium dot stops the same slot's small dot at its position; the small
// generator still takes a dot's worth from its error.
TEST(RefineBlock1x1, SmallNeverOverMedium) {
    for (bool medium : {true, false}) {
        Block b;
        std::fill(b.curve.begin(), b.curve.end(), 0);
        b.c.g = 0x33333333u;  // slot 3's small generator finds r & 3 = 3: p3
        b.smb[20] = medium ? SMB_STRUCT_tag{300, 300, 0} : SMB_STRUCT_tag{300, 0, 0};
        b.ink[3][3] = 20;  // p3 only
        b.run();
        EXPECT_EQ(b.code(3, 3), medium ? 2 : 1);
        EXPECT_EQ(b.code(3, 0) | b.code(3, 1) | b.code(3, 2), 0);
        // The small generator's spread of 300 - 4080 either way.
        EXPECT_LT(b.err.line[3][Block::x - 1], -400) << medium;
    }
}

// A flat block leaves a slot of amount 0 out of the mask stage, whatever the
// dot-size table gives level 0; its generators run as usual.
TEST(RefineBlock1x1, FlatInkZero) {
    for (bool flat : {true, false}) {
        Block b;
        std::fill(b.mask.begin(), b.mask.end(), 0);
        b.smb[0] = SMB_STRUCT_tag{4080, 4080, 4080};
        b.smb[80] = SMB_STRUCT_tag{4080, 4080, 4080};
        b.level(5, 80);  // a slot with ink: big dots in both forms
        if (flat) b.run_flat();
        else b.run();
        for (int p = 0; p < 4; ++p) {
            // Slots 0, 1, 3, 4: big from the mask, or (flat) the medium
            // generator's full block alone; slot 2 nothing when flat.
            for (int s : {0, 1, 3, 4}) EXPECT_EQ(b.code(s, p), flat ? 2 : 3) << s;
            EXPECT_EQ(b.code(2, p), flat ? 0 : 3);
            EXPECT_EQ(b.code(5, p), 3);
        }
    }
}

// The small generators of slots 4 and 5 take the light inks' branch: after a
// gate passed without a dot their history stays; slot 3's shifts.
TEST(RefineBlock1x1, LightInkGenerators) {
    Block b;
    std::fill(b.curve.begin(), b.curve.end(), 900);
    b.smb[30] = SMB_STRUCT_tag{250, 0, 0};
    for (int s : {1, 3, 4, 5}) b.level(s, 30);
    for (int j = 0; j < 14; ++j) b.c.histories[j] = 0x3;
    b.run();
    EXPECT_EQ(b.c.histories[3], 0x30u);  // slot 1
    EXPECT_EQ(b.c.histories[7], 0x30u);  // slot 3
    EXPECT_EQ(b.c.histories[9], 0x3u);   // slot 4
    EXPECT_EQ(b.c.histories[11], 0x3u);  // slot 5
    EXPECT_EQ(b.c.histories[6], 0x3u);   // medium generators saw nothing
}

}  // namespace
}  // namespace inkdrv::refine

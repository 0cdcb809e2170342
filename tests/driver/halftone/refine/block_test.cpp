// The 2:1 block core: which error line, carries, counter and history each
// generator uses, and the penalty shared by a slot's two generators.
#include "driver/halftone/refine/refine_band_modes.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/halftone/refine/refine_random.h"

namespace inkdrv::refine {
namespace {

struct Block {
    std::vector<int32_t> lines = std::vector<int32_t>(14 * 100, 0);
    std::vector<uint16_t> mask = std::vector<uint16_t>(16 * 4 + 2, 4080);
    std::vector<SMB_STRUCT_tag> smb = std::vector<SMB_STRUCT_tag>(512, SMB_STRUCT_tag{0, 0, 0});
    std::vector<int32_t> curve = std::vector<int32_t>(512, 1000);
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
    void run(int k = 0) { refine_block_2x1<false>(x, ink, c, k); }
};

TEST(RefineBlock2x1, GeneratorBindings) {
    // Empty block, counters run down: every generator flushes its carries
    // into its own error line.
    Block b;
    for (int i = 0; i < 70; ++i) b.c.carries[i] = 1000 + i;
    b.run();
    for (int s : {0, 1, 3, 4, 5}) {
        EXPECT_EQ(b.err.line[s + 7][Block::x - 2], 1000 + 10 * s) << s;      // medium: carries 10s..
        EXPECT_EQ(b.err.line[s + 7][Block::x - 1], 1000 + 10 * s + 1) << s;
        EXPECT_EQ(b.err.line[s][Block::x - 2], 1000 + 10 * s + 5) << s;       // small: carries 10s + 5..
        EXPECT_EQ(b.err.line[s][Block::x - 1], 1000 + 10 * s + 6) << s;
    }
    for (int j : {2, 9, 6, 13}) EXPECT_EQ(b.err.line[j][Block::x - 2], 0) << j;
    for (int i = 20; i < 30; ++i) EXPECT_EQ(b.c.carries[i], 1000 + i);  // slot 2's carries unused

    // Counters running: halved, only those of the used generators.
    Block d;
    for (uint32_t& v : d.c.counters) v = 8;
    d.run();
    for (int j = 0; j < 14; ++j) EXPECT_EQ(d.c.counters[j], (j == 4 || j == 5 || j >= 12) ? 8u : 4u) << j;

    // A four-position block of slot 3 alone: only generators 6 and 7 move
    // their histories, and its dots land in words 6 and 7.
    Block f;
    f.smb[300] = SMB_STRUCT_tag{4000, 2000, 0};
    for (auto& p : f.ink) p[3] = 300;
    f.run(4);
    for (int j = 0; j < 14; ++j) EXPECT_EQ(f.c.histories[j] != 0, j == 6 || j == 7) << j;
    for (int j = 0; j < 14; ++j) EXPECT_EQ(f.c.words[j] != 0, j == 6 || j == 7) << j;
    EXPECT_EQ(f.c.words[6] & ~(f.c.big[4] | f.c.big[5]), 0u);  // dots 4 and 5 only
}

// The penalty of a slot comes from the generator word before the slot's
// first call; the small-dot generator keeps it even when the medium-dot
// generator had to draw a new word.
TEST(RefineBlock2x1, OnePenaltyPerSlot) {
    Block b;
    MT_STATE_STRUCT_tag copy = b.mt;
    const uint32_t fresh = random_word(&copy);
    const int32_t pen = 192 + 32 * 15;                              // from g = 0xF
    const int32_t pen_fresh = 192 + 32 * static_cast<int32_t>(fresh & 31);
    ASSERT_NE(pen, pen_fresh);
    b.c.g = 0xF;  // the medium-dot generator shifts it to 0 and draws
    b.smb[100] = SMB_STRUCT_tag{1500, 0, 0};
    b.ink[0][0] = 100;
    b.c.histories[1] = 0x1;  // sub-position 0 had a dot: the penalty applies
    b.c.counters[1] = 64;
    // s0 = 1500 + E[x] lands halfway between the two candidate thresholds.
    b.err.line[0][Block::x] = 1000 + (pen + pen_fresh) / 2 - 1500;
    b.run();
    const bool dot = (b.c.words[0] & b.c.small[0]) != 0;
    EXPECT_EQ(dot, pen < pen_fresh);
}

TEST(RefineBlock2x1, MaskDotsBySlot) {
    Block b;
    // Cell thresholds p0, p2, p1, p3 = 100, 200, 300, 400.
    b.mask[0] = 100;
    b.mask[1] = 200;
    b.mask[2] = 300;
    b.mask[3] = 400;
    b.smb[50] = SMB_STRUCT_tag{350, 250, 150};  // S+M+B, M+B, B
    for (auto& p : b.ink) p[1] = p[2] = 50;
    b.run();
    // Slot 1: big where 150 beats the threshold (p0 only).
    EXPECT_EQ(b.c.words[2] & (b.c.big[0] | b.c.big[1]), b.c.big[0]);
    EXPECT_EQ(b.c.words[3] & (b.c.big[0] | b.c.big[1]), 0u);
    // Slot 2: big at p0, medium at p2 (200 < 250), small at p1 (300 < 350),
    // none at p3.
    EXPECT_EQ(b.c.words[4], b.c.big[0] | b.c.small[1]);
    EXPECT_EQ(b.c.words[5], b.c.medium[0]);
}

// A flat block (one amount set for the four positions) goes through its own
// mask stage, four thresholds at a time; the general path with the same
// amounts at every position must leave the same dots and state.  Thresholds
// over the whole 16-bit range, amounts up to a full dot, every block
// position of a dot word, empty and inked slots.
TEST(RefineBlock2x1, FlatBlockMatchesGeneralPath) {
    uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int mask_dots = 0;
    for (int n = 0; n < 3000; ++n) {
        Block general;
        general.mask.resize(64);
        // Thresholds mostly in the amounts' range, some above 32767.
        for (uint16_t& m : general.mask)
            m = static_cast<uint16_t>(next() % 8 == 0 ? next() : next() % 4081);
        general.c.mask = general.mask.data();
        // Level 0 converts to no ink: a flat block leaves an empty slot out
        // of the mask stage, the general path tests it and finds nothing.
        for (size_t i = 1; i < general.smb.size(); ++i) {
            const int32_t b = static_cast<int32_t>(next() % 4081), m = static_cast<int32_t>(next() % (4081 - b)),
                          sm = static_cast<int32_t>(next() % (4081 - b - m));
            general.smb[i] = SMB_STRUCT_tag{b + m + sm, b + m, b};
        }
        for (int s = 0; s < 6; ++s) {
            general.c.offsets.offset[s] = static_cast<int32_t>(next() % 61);
            general.ink[0][s] = next() % 4 == 0 ? 0 : static_cast<int32_t>(1 + next() % 511);
        }
        for (int p = 1; p < 4; ++p)
            for (int s = 0; s < 6; ++s) general.ink[p][s] = general.ink[0][s];
        for (int i = 0; i < 70; ++i) general.c.carries[i] = static_cast<int32_t>(next() % 4001) - 2000;
        for (int j = 0; j < 14; ++j) {
            general.c.histories[j] = next();
            general.c.counters[j] = next() % 2 == 0 ? 0 : 64;
            general.c.words[j] = next() % 2 == 0 ? 0 : next();
        }
        for (int32_t& v : general.lines) v = static_cast<int32_t>(next() % 4001) - 2000;
        general.c.g = next();
        const int k = 2 * static_cast<int>(next() % 8);

        Block flat = general;  // the copy's pointers still address `general`
        flat.c.mask = flat.mask.data();
        flat.c.smb = flat.smb.data();
        flat.c.curve = flat.curve.data();
        flat.c.mt = &flat.mt;
        flat.c.err = &flat.err;
        for (int j = 0; j < 14; ++j) flat.err.line[j] = flat.lines.data() + j * 100 + 30;

        const uint32_t before = general.c.words[2] ^ general.c.words[4];
        general.run(k);
        refine_block_2x1<true>(Block::x, flat.ink, flat.c, k);
        mask_dots += (general.c.words[2] ^ general.c.words[4]) != before;

        for (int j = 0; j < 14; ++j) ASSERT_EQ(flat.c.words[j], general.c.words[j]) << n << " word " << j;
        for (int j = 0; j < 14; ++j) ASSERT_EQ(flat.c.histories[j], general.c.histories[j]) << n;
        for (int j = 0; j < 14; ++j) ASSERT_EQ(flat.c.counters[j], general.c.counters[j]) << n;
        for (int i = 0; i < 70; ++i) ASSERT_EQ(flat.c.carries[i], general.c.carries[i]) << n;
        ASSERT_EQ(flat.lines, general.lines) << n;
        ASSERT_EQ(flat.c.g, general.c.g) << n;
        ASSERT_EQ(flat.mt.next, general.mt.next) << n;
    }
    EXPECT_GT(mask_dots, 1000);
}

}  // namespace
}  // namespace inkdrv::refine

/*
 * Expands a small colour grid into a dense 64 x 64 x 64 table with prepare_lut_grid and compares
 * the entries with values worked out separately in the tests. A LutFixture supplies the source
 * grid and its descriptor, and a Builder copies the descriptor, runs the build once and then finds
 * entries by node index. The build leaves its position index and fractions in the state's grid
 * record, which some tests read directly. Other tests cover the refusal codes, the density curve,
 * the ink table used on the neutral diagonal, and the repacking of built entries into the byte
 * order the halftoners read.
 */
#include "driver/halftone/refine/refine_lut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "refine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::LutFixture;

// An instance with a state and one dense LUT block, for prepare_lut_grid.
struct Builder {
    // The instance keeps raw pointers into the state and the block, so both live as long as the
    // Builder. The descriptor is copied, so a build rewrites the Builder's copy and not the
    // fixture's, but its pointers still lead to the fixture's data: the fixture must outlive the
    // Builder.
    std::unique_ptr<REFINE_STATE_STRUCT_tag> state = std::make_unique<REFINE_STATE_STRUCT_tag>();
    // The fill is nonzero so that an entry the build failed to write reads as 238 and not as a
    // plausible zero.
    std::vector<uint8_t> block = std::vector<uint8_t>(kLutBlockBytes, 0xEE);
    REFINE_INSTANCE_STRUCT_tag inst{};
    explicit Builder(const COLOR_LUT_STRUCT_tag& d) {
        inst.state = state.get();
        inst.lut_desc[0] = d;
        state->lut[0] = block.data();
    }
    int build() { return prepare_lut_grid(&inst, 0); }
    // The last axis runs fastest and the entry size is the channel count: with six channels, node
    // (1, 0, 2) starts at byte (4096 + 2) x 6 = 24588.
    const uint8_t* entry(int i0, int i1, int i2) const {
        const size_t e = static_cast<size_t>(inst.lut_desc[0].channels);
        return block.data() + ((static_cast<size_t>(i0) * 64 + i1) * 64 + i2) * e;
    }
};

// Used as source positions, these put every source node exactly on a dense node, so no mixing
// between nodes enters the result.
std::vector<int> NodePositions() {
    return std::vector<int>(std::begin(LUT_NODE_POSITIONS), std::end(LUT_NODE_POSITIONS));
}

// A dense node on a source node takes the source bytes back through the
// density curve and its inverse, for every byte value and each dot-gain pair
// of the built-in containers.
TEST(RefineInkLut, NodeAlignedSourceComesBackUnchanged) {
    for (const auto& [a, b] : {std::pair{100, 100}, std::pair{300, 100}, std::pair{600, 200}}) {
        LutFixture f(64, 6, a, b, [](int i0, int i1, int i2, int c) { return (i0 * 7 + i1 * 3 + i2 + c * 37) & 255; });
        f.set_positions(NodePositions());
        Builder builder(f.desc);
        ASSERT_EQ(builder.build(), 0) << a << "/" << b;
        std::array<bool, 256> seen{};
        for (int i0 = 0; i0 < 64; ++i0)
            for (int i1 = 0; i1 < 64; ++i1)
                for (int i2 = 0; i2 < 64; ++i2) {
                    const uint8_t* got = builder.entry(i0, i1, i2);
                    for (int c = 0; c < 6; ++c) {
                        int want = (i0 * 7 + i1 * 3 + i2 + c * 37) & 255;
                        // Noted before the drop below, so that a source byte of 1 still counts as
                        // covered.
                        seen[static_cast<size_t>(want)] = true;
                        if (want == 1 && (c == 0 || c == 2 || c == 5)) want = 0;  // a lone level dropped
                        ASSERT_EQ(got[c], want) << a << "/" << b << " at " << i0 << "," << i1 << "," << i2 << " c" << c;
                    }
                }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
        // The descriptor now describes the dense grid.
        EXPECT_EQ(builder.inst.lut_desc[0].nodes[2], 64);
        EXPECT_EQ(builder.inst.lut_desc[0].node_pos[1][61], 251);
    }
}

// With equal dot gains the density space is linear, and each entry is the
// tetrahedral mix of its cell's corners rounded to the nearest byte.  The
// reference takes the simplex by sorting the fractions.
TEST(RefineInkLut, EveryTetrahedronOfATwoNodeGrid) {
    // Unordered corner values keep neighbouring corners apart, so a wrong corner or weight shows.
    // For example corner (1, 0, 1) of channel 2 is 33 + 58 = 91.
    auto corner = [](int i0, int i1, int i2, int c) {
        static const int v[8] = {5, 200, 90, 17, 250, 33, 140, 61};
        return (v[i0 * 4 + i1 * 2 + i2] + 29 * c) % 256;
    };
    LutFixture f(2, 6, 100, 100, corner);
    Builder builder(f.desc);
    ASSERT_EQ(builder.build(), 0);
    // The last position closes the last cell with the full fraction 128. Opening a cell 1 there
    // would need a corner beyond the second node.
    EXPECT_EQ(builder.state->grid.index[255], 0);
    EXPECT_EQ(builder.state->grid.fraction[255], 128);
    // Position to fraction of 128, rounded to nearest: 130 gives (16640 + 127) / 255 = 65.
    auto frac = [](int p) { return p == 255 ? 128 : (p * 128 + 127) / 255; };
    std::array<int, 6> orders{};
    for (int i0 = 0; i0 < 64; ++i0)
        for (int i1 = 0; i1 < 64; ++i1)
            for (int i2 = 0; i2 < 64; ++i2) {
                const int q[3] = {frac(LUT_NODE_POSITIONS[i0]), frac(LUT_NODE_POSITIONS[i1]), frac(LUT_NODE_POSITIONS[i2])};
                int axis[3] = {0, 1, 2};
                // Largest fraction first. The order among equal fractions does not matter, since
                // the corner between them gets weight 0.
                std::stable_sort(axis, axis + 3, [&](int x, int y) { return q[x] > q[y]; });
                // Ties lie on a face shared by tetrahedra, so only nodes with three different
                // fractions count as a visit to one.
                if (q[0] != q[1] && q[1] != q[2] && q[0] != q[2]) {
                    // which of the six orders (by the largest and smallest axis)
                    ++orders[static_cast<size_t>(axis[0] * 2 + (axis[1] > axis[2] ? 1 : 0))];
                }
                for (int c = 0; c < 6; ++c) {
                    int at[3] = {0, 0, 0};
                    // The walk goes from corner (0, 0, 0) to (1, 1, 1), setting one axis at a
                    // time, and the four weights add up to 128. Fractions 96, 64 and 32 give 32 to
                    // each of the four corners.
                    int m = (128 - q[axis[0]]) * corner(0, 0, 0, c);
                    for (int k = 0; k < 3; ++k) {
                        at[axis[k]] = 1;
                        const int w = q[axis[k]] - (k < 2 ? q[axis[k + 1]] : 0);
                        m += w * corner(at[0], at[1], at[2], c);
                    }
                    int want = (m + 64) >> 7;
                    if (want == 1 && (c == 0 || c == 2 || c == 5)) want = 0;
                    ASSERT_EQ(builder.entry(i0, i1, i2)[c], want) << i0 << "," << i1 << "," << i2 << " c" << c;
                }
            }
    // Without this, an order that no node falls into would go untested unnoticed.
    for (int n : orders) EXPECT_GT(n, 0);
}

TEST(RefineInkLut, SourceGridIndex) {
    // Seventeen nodes stand 16 apart except for the last cell, 240 to 255, which is 15 wide. A
    // position on an inner node opens the next cell with fraction 0, as 16 does; only 255 ends its
    // cell at 128. Position 250 is 10 of 15 into the last cell: 1287 / 15 = 85.
    LutFixture f(17, 6, 300, 100, [](int, int, int, int) { return 0; });
    Builder builder(f.desc);
    ASSERT_EQ(builder.build(), 0);
    const COLOR_GRID_STRUCT_tag& g = builder.state->grid;
    EXPECT_EQ(g.index[255], 15);
    EXPECT_EQ(g.fraction[255], 128);
    EXPECT_EQ(g.index[16], 1);
    EXPECT_EQ(g.fraction[16], 0);
    EXPECT_EQ(g.index[24], 1);
    EXPECT_EQ(g.fraction[24], 64);
    EXPECT_EQ(g.index[250], 15);
    EXPECT_EQ(g.fraction[250], (10 * 128 + 7) / 15);
    EXPECT_EQ(g.nodes, 17);
    EXPECT_EQ(g.entry_size, 6);
}

TEST(RefineInkLut, LoneSingleLevelsAreDropped) {
    // All corners are alike, so any node gives these bytes back before the drop. The 1s in
    // channels 2 and 5 go to 0, while the 1 in channel 1 stays.
    const int bytes[6] = {10, 1, 1, 3, 4, 1};
    LutFixture f(2, 6, 100, 100, [&](int, int, int, int c) { return bytes[c]; });
    Builder builder(f.desc);
    ASSERT_EQ(builder.build(), 0);
    const uint8_t* e = builder.entry(20, 40, 63);
    EXPECT_EQ(std::vector<int>(e, e + 6), (std::vector<int>{10, 1, 0, 3, 4, 0}));
}

TEST(RefineInkLut, Refusals) {
    // Each call edits a fresh fixture before the Builder copies its descriptor, so a refusal comes
    // from that one edit. The unedited case must pass first, or the refusals would prove nothing.
    auto code = [](auto&& edit) {
        LutFixture f(17, 6, 300, 100, [](int, int, int, int) { return 9; });
        edit(f);
        Builder builder(f.desc);
        return builder.build();
    };
    EXPECT_EQ(code([](LutFixture&) {}), 0);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.dot_gain_b = 150; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.dot_gain_a = 90; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.channels = 5; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.channels = 9; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.nodes[0] = 1; }), kResultBadTable);
    // All three counts change together, so that the size is at fault and not a mismatch between
    // axes; the next case is that mismatch, 17, 17 and 16.
    EXPECT_EQ(code([](LutFixture& f) { f.desc.nodes[0] = f.desc.nodes[1] = f.desc.nodes[2] = 65; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.nodes[2] = 16; }), kResultBadTable);
    // Positions must rise strictly. The two cases after it keep the order but move an end away
    // from 255 or 0.
    EXPECT_EQ(code([](LutFixture& f) { f.desc.node_pos[0][5] = f.desc.node_pos[0][4]; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.node_pos[0][16] = 254; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.node_pos[0][0] = 1; }), kResultBadTable);
    EXPECT_EQ(code([](LutFixture& f) { f.desc.grid = nullptr; }), kResultBadTable);
    // Large dot gains do not wrap the density curve.
    EXPECT_EQ(code([](LutFixture& f) { f.desc.dot_gain_a = 30000; }), 0);
    // A hand-made grid record goes straight to build_lut_3d, which has to check it against the
    // descriptor's six channels itself.
    COLOR_GRID_STRUCT_tag grid{};
    grid.nodes = 17;
    grid.entry_size = 7;
    LutFixture f(17, 6, 300, 100, [](int, int, int, int) { return 0; });
    grid.data = f.data.data();
    std::vector<uint8_t> block(kLutBlockBytes);
    EXPECT_EQ(build_lut_3d(block.data(), &f.desc, &grid, LUT_NODE_POSITIONS), kResultBadTable);  // entry size mismatch
}

// With equal gains the curve is a straight line, so half the input gives half of 65280. With 300 /
// 100 the end is the same but the middle falls to 21760, and with 600 / 200 the end itself is
// halved.
TEST(RefineInkLut, DensityCurveEnds) {
    EXPECT_EQ(lut_density(0, 300, 100), 0u);
    EXPECT_EQ(lut_density(8160, 300, 100), 65280u);
    EXPECT_EQ(lut_density(8160, 600, 200), 32640u);
    EXPECT_EQ(lut_density(4080, 100, 100), 32640u);
    // Mid-range: 4080 x 65280 / ((200 x 4080 / 100) x 4080 / 8160 + 8160).
    EXPECT_EQ(lut_density(4080, 300, 100), 4080u * 65280 / (8160 * 4080 / 8160 + 8160));
}

TEST(RefineInkLut, NeutralAxisFromThePerLevelInkTable) {
    // The grid holds 3 everywhere, so a 3 in the result tells that an entry came from the grid and
    // not from the ink table.
    LutFixture f(17, 6, 100, 100, [](int, int, int, int) { return 3; });
    f.ink.depth = 8;
    f.ink.levels = 3;
    f.ink.channels = 6;
    f.ink.level_pos[0] = 0;
    f.ink.level_pos[1] = 128;
    f.ink.level_pos[2] = 255;
    // Three levels of six channels, one level after the other.
    f.ink_values = {0, 0, 0, 0, 0, 0, 100, 90, 80, 70, 60, 50, 200, 210, 220, 230, 240, 250};
    f.ink.values = f.ink_values.data();
    f.desc.ink_table = &f.ink;
    {
        Builder builder(f.desc);
        ASSERT_EQ(builder.build(), 0);
        EXPECT_EQ(builder.entry(0, 0, 0)[0], 0);        // exact level 0
        EXPECT_EQ(builder.entry(63, 63, 63)[5], 250);   // exact level 255
        EXPECT_EQ(builder.entry(0, 0, 1)[0], 3);        // off the diagonal: the LUT
        // Node 30 at 130, between the levels at 128 and 255: the densities
        // of 100 and 200 mixed (125 : 2), back to the nearest byte.
        const int X = (125 * 100 * 256 + 2 * 200 * 256) / 127;
        // X is 3302400 / 127 = 26003, and (26003 + 128) >> 8 = 102.
        EXPECT_EQ(builder.entry(30, 30, 30)[0], (X + 128) >> 8);
        EXPECT_EQ(builder.entry(30, 30, 30)[0], 102);
    }
    auto refused = [&](auto&& edit) {
        // Copying the fixture copies its raw pointers too, which would still lead into f. They are
        // set anew before the edit, so that a changed value reaches the build and f stays intact
        // for the next case.
        LutFixture g = f;
        g.ink.values = g.ink_values.data();
        g.desc.ink_table = &g.ink;
        g.desc.grid = g.data.data();
        edit(g);
        Builder builder(g.desc);
        return builder.build();
    };
    EXPECT_EQ(refused([](LutFixture&) {}), 0);
    EXPECT_EQ(refused([](LutFixture& g) { g.ink.depth = 16; }), kResultBadTable);
    EXPECT_EQ(refused([](LutFixture& g) { g.ink_values[7] = 256; }), kResultBadTable);
    EXPECT_EQ(refused([](LutFixture& g) { g.ink.level_pos[0] = 3; }), kResultBadTable);
    EXPECT_EQ(refused([](LutFixture& g) { g.ink.channels = 7; }), kResultBadTable);
    EXPECT_EQ(refused([](LutFixture& g) { g.ink.level_pos[2] = 250; }), kResultBadTable);  // stops below the last node
    EXPECT_EQ(refused([](LutFixture& g) { g.ink.values = nullptr; }), kResultBadTable);
}

// The band layout of a built entry: the halftoners read ink slot 0 from b0,
// 1 from b2, 2 from b4, 3 from b5, 4 from b1 and 5 from b3.
TEST(RefineInkLut, RepackedEntriesAndTheSlotByteMap) {
    std::vector<uint8_t> block(kLutBlockBytes, 0);
    const uint8_t built[6] = {10, 20, 30, 40, 50, 60};
    // Six-byte entries grow to eight in the same block, so the last one moves from byte 1572858 to
    // 2097144. Checking both ends shows that no entry was overwritten before it was read.
    const size_t last = (size_t{1} << 18) - 1;
    std::copy(built, built + 6, block.begin());
    std::copy(built, built + 6, block.begin() + static_cast<ptrdiff_t>(6 * last));
    uint8_t* luts[2] = {block.data(), block.data()};
    refine_repack_lut(luts, 1, 6, 6);
    const std::vector<int> want = {40, 30, 20, 10, 0, 0, 50, 60};
    EXPECT_EQ(std::vector<int>(block.begin(), block.begin() + 8), want);
    EXPECT_EQ(std::vector<int>(block.begin() + static_cast<ptrdiff_t>(8 * last),
                               block.begin() + static_cast<ptrdiff_t>(8 * last + 8)),
              want);
    const uint32_t w0 = read_le32(block.data()), w1 = read_le32(block.data() + 4);
    // Read as little-endian words, the entry is 0x0A141E28 and 0x3C320000; each slot takes its
    // byte by shift, so slot 0 is the top byte of word 0.
    const int slot[6] = {static_cast<int>(w0 >> 24), static_cast<int>((w0 >> 8) & 255), static_cast<int>((w1 >> 16) & 255),
                         static_cast<int>(w1 >> 24), static_cast<int>((w0 >> 16) & 255), static_cast<int>(w0 & 255)};
    EXPECT_EQ(std::vector<int>(slot, slot + 6), (std::vector<int>{10, 30, 50, 60, 20, 40}));

    // Four inks: 4-byte entries; seven inks: b6 and b7 in word 1.
    std::fill(block.begin(), block.end(), 0);
    const uint8_t built8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Entry 1 is used here and below because entry 0 starts at byte 0 whatever the entry size.
    // With seven inks it stays at byte 8; with four it moves from byte 6 to byte 4 and loses b4
    // and b5.
    std::copy(built8, built8 + 8, block.begin() + 8);
    refine_repack_lut(luts, 1, 7, 8);
    EXPECT_EQ(std::vector<int>(block.begin() + 8, block.begin() + 16), (std::vector<int>{4, 3, 2, 1, 8, 7, 5, 6}));
    std::fill(block.begin(), block.end(), 0);
    std::copy(built, built + 6, block.begin() + 6);
    refine_repack_lut(luts, 1, 4, 6);
    EXPECT_EQ(std::vector<int>(block.begin() + 4, block.begin() + 8), (std::vector<int>{40, 30, 20, 10}));
}

}  // namespace
}  // namespace inkdrv::refine

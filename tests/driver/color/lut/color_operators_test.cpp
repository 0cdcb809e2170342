/*
 * Checks the colour operators on single triples first and then the passes that run over a whole
 * lookup table. The table tests fill a small cube, run one pass on it and compare the nodes with a
 * copy taken before or with values worked out by hand. Since graphics_table builds the same table
 * on each call, a second, unprocessed fixture can serve as the reference that evaluate_lut3 reads.
 * adjust_lut_colors works on complements (255 minus the node position), so expected lookups are
 * converted back before they are evaluated. Refusal tests also require the old grid to survive
 * with its address and bytes unchanged.
 */
#include "driver/color/lut/color_operators.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/color/alloc_fault.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/lut/lut_interp.h"
#include "driver/color/maths_fixture.h"

namespace {

using namespace inkdrv;
using maths_test::TableFixture;

TEST(Operators, Examples) {
    enum Op { kMax, kTwo, kShift };
    struct Case {
        const char* what;
        Op op;
        int32_t in[3];
        int32_t p[3];
        int32_t out[3];
    };
    // In the max operator the strict maximum selects the percentage and moves toward the next
    // channel in the cycle a, b, c: 200 - (200 - 100) * 50 / 100 = 150. The other two use the
    // strict minimum: 50 percent of 100 - 10 is 45, which two subtracts from both other channels.
    // Shift lowers only one, the next in the cycle for a positive percentage and the other for a
    // negative one, and rounds 22.5 to 23.
    const Case cases[] = {
        {"max: no strict maximum", kMax, {200, 200, 10}, {50, 50, 50}, {200, 200, 10}},
        {"max: a toward b", kMax, {200, 100, 10}, {50, 0, 0}, {150, 100, 10}},
        {"max: b toward c", kMax, {10, 200, 100}, {0, 50, 0}, {10, 150, 100}},
        {"max: c toward a, truncated", kMax, {101, 10, 200}, {0, 0, 33}, {101, 10, 168}},
        {"max: negative percent clamps at 255", kMax, {250, 100, 10}, {-200, 0, 0}, {255, 100, 10}},
        {"max: over 100 percent clamps at 0", kMax, {250, 100, 10}, {300, 0, 0}, {0, 100, 10}},
        {"two: d = 45", kTwo, {10, 100, 200}, {50, 0, 0}, {10, 55, 155}},
        {"two: b smallest", kTwo, {100, 10, 200}, {0, 50, 0}, {55, 10, 155}},
        {"two: c smallest", kTwo, {200, 100, 10}, {0, 0, 50}, {155, 55, 10}},
        {"two: no strict minimum", kTwo, {10, 10, 200}, {50, 50, 50}, {10, 10, 200}},
        {"two: negative percent clamps at 255", kTwo, {10, 200, 250}, {-100, 0, 0}, {10, 255, 255}},
        {"two: over 100 percent clamps at 0", kTwo, {10, 100, 200}, {300, 0, 0}, {10, 0, 0}},
        {"shift: d = 23, b = 77", kShift, {10, 100, 200}, {25, 0, 0}, {10, 77, 200}},
        {"shift: d = -23, c = 177", kShift, {10, 100, 200}, {-25, 0, 0}, {10, 100, 177}},
        {"shift: half away from zero", kShift, {0, 128, 255}, {-25, 0, 0}, {0, 128, 223}},
        {"shift: b smallest, positive", kShift, {100, 10, 200}, {0, 50, 0}, {100, 10, 155}},
        {"shift: b smallest, negative", kShift, {100, 10, 200}, {0, -50, 0}, {55, 10, 200}},
        {"shift: c smallest, positive", kShift, {200, 100, 10}, {0, 0, 50}, {155, 100, 10}},
        {"shift: c smallest, negative", kShift, {200, 100, 10}, {0, 0, -50}, {200, 55, 10}},
        {"shift: no strict minimum", kShift, {10, 10, 200}, {50, 50, 50}, {10, 10, 200}},
        {"shift: clamps at 0", kShift, {0, 250, 255}, {200, 0, 0}, {0, 0, 255}},
        {"shift: an input above 255 comes back to 255", kShift, {0, 300, 200}, {0, 0, 0}, {0, 255, 200}},
    };
    for (const Case& c : cases) {
        // The operators change their arguments in place, so they work on copies and the case keeps
        // its input for the comparison. The third is named x because c is the case itself.
        int32_t a = c.in[0], b = c.in[1], x = c.in[2];
        switch (c.op) {
            case kMax: adjust_max(&a, &b, &x, c.p[0], c.p[1], c.p[2]); break;
            case kTwo: adjust_two(&a, &b, &x, c.p[0], c.p[1], c.p[2]); break;
            case kShift: adjust_shift(&a, &b, &x, c.p[0], c.p[1], c.p[2]); break;
        }
        EXPECT_EQ(a, c.out[0]) << c.what;
        EXPECT_EQ(b, c.out[1]) << c.what;
        EXPECT_EQ(x, c.out[2]) << c.what;
    }
}

TEST(Operators, BlendCurveAndMatrix) {
    uint8_t half[256];
    for (int i = 0; i < 256; ++i) half[i] = static_cast<uint8_t>(i / 2);
    struct Case {
        int32_t in[3];
        int32_t out[3];
    };
    const Case cases[] = {
        {{90, 90, 90}, {45, 45, 45}},      // grey: curve[v] for all three
        {{255, 255, 255}, {127, 127, 127}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 100, 200}, {0, 100, 200}},    // minimum 0: nothing to blend
        {{50, 100, 200}, {25, 75, 175}},   // the minimum becomes curve[m]
        {{200, 50, 100}, {175, 25, 75}},
    };
    for (const Case& c : cases) {
        int32_t a = c.in[0], b = c.in[1], x = c.in[2];
        // With m as the minimum, the results fit v - m + curve[v] * m / v. For {50, 100, 200} the
        // value 100 gives 50 + 50 * 50 / 100 = 75. A minimum of 0 removes the curve's share, so
        // the input comes back unchanged.
        blend_curve(&a, &b, &x, half);
        EXPECT_EQ(a, c.out[0]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_EQ(b, c.out[1]);
        EXPECT_EQ(x, c.out[2]);
    }

    // Matrix entries are percentages, so 100 on the diagonal is the identity. Adding 50 before
    // dividing by 100 rounds without disturbing whole values.
    const int16_t identity[9] = {100, 0, 0, 0, 100, 0, 0, 0, 100};
    for (int v : {0, 1, 99, 128, 255}) {
        int32_t a = v, b = 255 - v, c = v / 3;
        apply_color_matrix(&a, &b, &c, identity);
        EXPECT_EQ(a, v);
        EXPECT_EQ(b, 255 - v);
        EXPECT_EQ(c, v / 3);
    }
    const int16_t mix[9] = {50, 50, 0, -100, 0, 0, 0, 150, 0};
    int32_t a = 3, b = 4, c = 200;
    apply_color_matrix(&a, &b, &c, mix);
    EXPECT_EQ(a, 4);    // (150 + 200 + 50) / 100
    EXPECT_EQ(b, 0);    // (-300 + 50) / 100 = -2, clamped
    // This needs the old b of 4. Had the new b of 0 been used, the result would be 0, so all three
    // inputs must be read before any output is written.
    EXPECT_EQ(c, 6);    // (600 + 50) / 100
    a = 0, b = 200, c = 0;
    apply_color_matrix(&a, &b, &c, mix);
    EXPECT_EQ(c, 255);  // 300, clamped
}

// A graphics page over a 5 x 5 x 5 table at irregular positions, three
// channels of random bytes, a grey-axis block and the format of a tagged
// container.
void graphics_table(TableFixture& f) {
    f.set_cube({0, 40, 127, 200, 255}, 3);
    // The fixed seed makes every call produce the same grid. The tests below depend on this when
    // they evaluate one fixture to predict another.
    maths_test::Bytes gen(21);
    for (size_t i = 0; i < f.grid_size(); ++i) f.lut.grid[i] = gen.next();
    // Row n of the grey axis holds 250 - 50n + channel, for example 101 for row 3, channel 1, so
    // the row and channel a diagonal node came from can be told.
    f.add_grey_axis([](size_t n, int32_t ch) { return static_cast<uint8_t>(250 - 50 * n + ch); });
    f.ctx.device.doc_kind = 2;
    f.ctx.resource_format = '5';
}

TEST(AdjustLutColors, NeutralParametersKeepTheTableAndSetTheDiagonal) {
    TableFixture f;
    graphics_table(f);
    const auto before = f.grid_copy();
    ASSERT_EQ(adjust_lut_colors(&f.ctx), 0);
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 5; ++j)
            for (size_t k = 0; k < 5; ++k)
                for (size_t ch = 0; ch < 3; ++ch) {
                    // The last axis runs fastest in the grid: node (1, 2, 3) starts at ((1 * 5 +
                    // 2) * 5 + 3) * 3 = 114. Nodes with three equal indices take their grey axis
                    // row instead of the old bytes.
                    const uint8_t want = i == j && j == k ? f.ctx.grey_axis[i * 3 + ch]
                                                          : before[((i * 5 + j) * 5 + k) * 3 + ch];
                    ASSERT_EQ(f.node(i, j, k)[ch], want) << i << j << k << ch;
                }
}

TEST(AdjustLutColors, HueShiftAndGreyBalance) {
    TableFixture f;
    graphics_table(f);
    // The smallest complement selects the entry. For the node checked below that is the first
    // channel, so -25 applies, and the other two values would show up as a wrong result if they
    // were picked.
    f.ctx.hue_shift[0] = -25;
    f.ctx.hue_shift[1] = 9;
    f.ctx.hue_shift[2] = -29;
    TableFixture g;
    graphics_table(g);
    ASSERT_EQ(adjust_lut_colors(&f.ctx), 0);
    // Node (4, 2, 0) at (255, 127, 0): complements (0, 128, 255); the hue
    // shift makes c = 255 + (128 x -25 - 50) / 100 = 223, so the node reads
    // the container at (255, 127, 32).
    uint8_t want[3];
    ASSERT_EQ(evaluate_lut3(&g.lut, 255, 127, 32, want), 0);
    EXPECT_EQ(f.node(4, 2, 0)[0], want[0]);
    EXPECT_EQ(f.node(4, 2, 0)[1], want[1]);
    EXPECT_EQ(f.node(4, 2, 0)[2], want[2]);
    EXPECT_EQ(f.node(3, 3, 3)[1], g.ctx.grey_axis[3 * 3 + 1]);

    // A grey-balance curve (first byte not 255) acts on tagged containers:
    // grey node (1, 1, 1) at 40 has complements 215 and reads curve[215].
    TableFixture h;
    graphics_table(h);
    for (int i = 0; i < 256; ++i) h.ctx.grey_balance[i] = static_cast<uint8_t>(i / 2);
    h.lut.color_output = 0;  // keep the diagonal from the table
    ASSERT_EQ(adjust_lut_colors(&h.ctx), 0);
    ASSERT_EQ(evaluate_lut3(&g.lut, 255 - 107, 255 - 107, 255 - 107, want), 0);
    EXPECT_EQ(h.node(1, 1, 1)[0], want[0]);
    EXPECT_EQ(h.node(1, 1, 1)[2], want[2]);
    // A curve whose first byte is 255 means none, unless the format is '3'.
    TableFixture k;
    graphics_table(k);
    // Were it used, this curve would turn every grey complement into 255, so the unchanged grid
    // below proves that it is skipped.
    for (int i = 0; i < 256; ++i) k.ctx.grey_balance[i] = 255;
    k.lut.color_output = 0;
    const auto before = k.grid_copy();
    ASSERT_EQ(adjust_lut_colors(&k.ctx), 0);
    EXPECT_EQ(k.grid_copy(), before);
    TableFixture m;
    graphics_table(m);
    for (int i = 0; i < 256; ++i) m.ctx.grey_balance[i] = 255;
    m.lut.color_output = 0;
    m.ctx.resource_format = '3';
    ASSERT_EQ(adjust_lut_colors(&m.ctx), 0);
    // Grey node (2, 2, 2): complements 128 become curve[128] = 255.
    ASSERT_EQ(evaluate_lut3(&g.lut, 0, 0, 0, want), 0);
    EXPECT_EQ(m.node(2, 2, 2)[0], want[0]);
    // Node (2, 3, 1) at (127, 200, 40): complements (128, 55, 215) blend to
    // (183, 255, 225).
    ASSERT_EQ(evaluate_lut3(&g.lut, 72, 0, 30, want), 0);
    // The smallest complement is 55, so 128 becomes 73 + 255 * 55 / 128, rounded to 183, and 255 -
    // 183 = 72 is the first lookup position.
    EXPECT_EQ(m.node(2, 3, 1)[0], want[0]);
    EXPECT_EQ(m.node(2, 3, 1)[1], want[1]);
}

TEST(AdjustLutColors, DiagonalRules) {
    // Format '1' and mono output keep the table's own diagonal.
    for (int variant = 0; variant < 2; ++variant) {
        TableFixture f;
        graphics_table(f);
        if (variant == 0) f.ctx.resource_format = '1';
        if (variant == 1) f.lut.color_output = 0;
        const auto before = f.grid_copy();
        ASSERT_EQ(adjust_lut_colors(&f.ctx), 0);
        EXPECT_EQ(f.grid_copy(), before) << variant;
    }
}

TEST(AdjustLutColors, RefusalsKeepTheOldGrid) {
    struct Case {
        const char* what;
        void (*edit)(TableFixture&);
        int rc;
    };
    const Case cases[] = {
        {"no grey axis", [](TableFixture& t) { mem_free(t.ctx.grey_axis_handle); t.ctx.grey_axis = nullptr;
                                               t.ctx.grey_axis_handle = nullptr; }, kResultBadTable},
        {"not cubic", [](TableFixture& t) { t.lut.nodes[2] = 4; t.lut.node_pos[2][3] = 255; }, kResultBadTable},
        {"bad channel order", [](TableFixture& t) { t.ctx.channel_order[0] = 0; }, kColorBadArgument},
    };
    for (const Case& c : cases) {
        TableFixture f;
        graphics_table(f);
        const auto before = f.grid_copy();
        const uint8_t* old = f.lut.grid;
        c.edit(f);
        EXPECT_EQ(adjust_lut_colors(&f.ctx), c.rc) << c.what;
        EXPECT_EQ(f.lut.grid, old);
        // The old bytes are read through the saved pointer and the original size, because the case
        // that is not cubic has changed the node count by now.
        EXPECT_EQ(std::vector<uint8_t>(old, old + before.size()), before);
    }
    TableFixture f;
    graphics_table(f);
    const auto before = f.grid_copy();
    const uint8_t* old = f.lut.grid;
    alloc_fault::fail_nth(1);
    EXPECT_EQ(adjust_lut_colors(&f.ctx), kResultAllocFailed);
    // The forced failure is switched off straight after the call, so that it cannot reach later
    // allocations.
    alloc_fault::fail_nth(0);
    EXPECT_EQ(f.lut.grid, old);
    EXPECT_EQ(f.grid_copy(), before);
    EXPECT_EQ(adjust_lut_colors(nullptr), kColorBadArgument);
}

TEST(InkLimit, GainCorrectedAmounts) {
    struct Case {
        int32_t a, b;
        uint8_t in, out;
    };
    const Case cases[] = {
        {100, 100, 0, 0}, {100, 100, 77, 77}, {100, 100, 255, 255},
        {300, 100, 128, 86},   // t(128) = 381
        {300, 100, 0, 0},      {300, 100, 255, 255},
        {300, 100, 1, 0},      // t(1) = 761: (380 + 255) / 761
        {50, 50, 255, 255},    // t = 127: 512 is clamped
        {50, 50, 100, 201},
        {100, 300, 255, 85},   // a below b: t(255) = 765 in signed arithmetic
    };
    for (const Case& c : cases) {
        TableFixture f;
        f.set_cube({0, 255}, 2);
        // Filling the whole grid with one value means each byte must come out as the same result,
        // whatever its node or channel.
        std::memset(f.lut.grid, c.in, f.grid_size());
        f.lut.dot_gain_a = c.a;
        f.lut.dot_gain_b = c.b;
        // The results fit (v * 255 + t / 2) / t, with t depending on v and on the two gains. For
        // 300/100 and v = 128 that is (32640 + 190) / 381 = 86, and for 50/50 and v = 100 it is
        // (25500 + 63) / 127 = 201.
        ASSERT_EQ(apply_ink_limit(&f.ctx), 0);
        for (size_t i = 0; i < f.grid_size(); ++i) {
            // The cast prints the input as a number, since a uint8_t would be streamed as a
            // character.
            ASSERT_EQ(f.lut.grid[i], c.out) << c.a << "/" << c.b << " " << int(c.in);
        }
    }
    // A pair that lets t(v) reach 0 is refused and changes nothing.
    TableFixture f;
    f.set_cube({0, 255}, 1);
    std::memset(f.lut.grid, 9, f.grid_size());
    f.lut.dot_gain_a = 0;
    f.lut.dot_gain_b = 0;
    EXPECT_EQ(apply_ink_limit(&f.ctx), kResultBadTable);
    EXPECT_EQ(f.lut.grid[0], 9);
    EXPECT_EQ(apply_user_curves(&f.ctx), 0);
}

}  // namespace

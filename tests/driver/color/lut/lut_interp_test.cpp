/*
 * Checks colour table code from the lookup of a single point up to the rebuild of a whole table
 * for a page. Lookups are compared with values worked out by hand, and the resample and rebuild
 * tests then take evaluate_lut3 as the reference for what a new node should hold. Small builder
 * functions fill a TableFixture with known data. Because resample_lut and rebuild_lut replace the
 * grid, a test that needs the former contents copies the bytes first or builds a twin from the
 * same data. The failure tests hold rebuild_lut to leaving the grid and ink table as they were.
 */
#include "driver/color/lut/lut_interp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/color/alloc_fault.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/adjust/image_adjust.h"
#include "driver/resources/directory_a/directory_a.h"
#include "driver/color/maths_fixture.h"

namespace {

using namespace inkdrv;
using maths_test::TableFixture;

// A 3 x 3 x 3 table with different node positions on each axis and two
// channels: node (i, j, k) channel ch = (37i + 91j + 53k + 101ch + 7ijk) mod 256.
void non_uniform_table(TableFixture& f) {
    // The inner node sits at a different position on each axis, so code that reads one axis's
    // positions for another gives wrong values.
    f.set_axes({0, 100, 255}, {0, 60, 255}, {0, 200, 255}, 2);
    // The modulo makes neighbouring nodes jump instead of rising smoothly: channel 1 of node (1,
    // 1, 1) is 37 + 91 + 53 + 101 + 7 = 289, stored as 33. A wrongly chosen corner therefore shows
    // up in the result.
    f.fill([](size_t i, size_t j, size_t k, int32_t ch) {
        return static_cast<uint8_t>((37 * i + 91 * j + 53 * k + 101 * ch + 7 * i * j * k) % 256);
    });
}

// The lookup walks from corner c000 to c111 of a cell, stepping along the axis with the largest
// scaled offset first, which gives six possible orders. On a tie the corner between the two equal
// offsets gets weight 0, so either order must give the same bytes.
TEST(Interpolation, OneCasePerTetrahedronWithTies) {
    TableFixture f;
    non_uniform_table(f);
    // In the first cell w = 100, dy = y x 100 / 60 and dz = z x 100 / 200.
    struct Case {
        const char* what;
        int32_t x, y, z;
        uint8_t out[2];
    };
    // First row, channel 0: the corners on the path are 0, 91, 144 and 188 with weights 100 - 50,
    // 50 - 30, 30 - 10 and 10. The sum 1820 + 2880 + 1880 = 6580, divided by 100, is 65.8 and
    // truncates to 65.
    const Case cases[] = {
        {"y z x: dx 10 < dz 30 < dy 50", 10, 30, 60, {65, 141}},
        {"y z x, tie dz = dy = 50", 10, 30, 100, {76, 151}},
        {"z y x: dx 10 < dy 20 < dz 50", 10, 12, 100, {49, 124}},
        {"y x z: dz 20 < dx 30 < dy 50", 30, 30, 40, {68, 118}},
        {"y x z, tie dz = dx = 20", 20, 30, 40, {64, 114}},
        {"z x y: dy 20 < dx 30 < dz 50", 30, 12, 100, {57, 107}},
        {"z x y, tie dx = dy = 20", 20, 12, 100, {53, 103}},
        {"x y z: dz 20 < dy 50 < dx 60", 60, 30, 40, {79, 129}},
        {"x y z, tie dx = dy = dz = 50: c000 and c111 only", 50, 30, 100, {94, 67}},
        {"x z y: dy 20 < dz 50 < dx 60", 60, 12, 100, {68, 118}},
        {"x z y, tie dz = dx = 50", 50, 12, 100, {64, 114}},
        {"upper cells, z x y", 180, 150, 230, {169, 29}},
        {"origin: node (0, 0, 0)", 0, 0, 0, {0, 101}},
        {"on node (1, 1, 1): top of the cell below", 100, 60, 200, {188, 33}},
        {"on node (2, 2, 2)", 255, 255, 255, {162, 7}},
        {"on node (0, 2, 0)", 0, 255, 0, {182, 27}},
    };
    // Gathers the same inputs as four-byte points for the interpolate_lut check below. The leading
    // 0xAA is a filler byte that must not influence the result.
    std::vector<uint8_t> points;
    for (const Case& c : cases) {
        uint8_t out[2];
        ASSERT_EQ(evaluate_lut3(&f.lut, c.x, c.y, c.z, out), 0);
        EXPECT_EQ(out[0], c.out[0]) << c.what;
        EXPECT_EQ(out[1], c.out[1]) << c.what;
        points.insert(points.end(), {0xAA, static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y),
                                     static_cast<uint8_t>(c.z)});
    }
    // interpolate_lut gives the same through the context's channel order,
    // here x, R, G, B; and with R and B swapped in the point, B, G, R.
    const uint32_t count = static_cast<uint32_t>(std::size(cases));
    std::vector<uint8_t> out(count * 2);
    ASSERT_EQ(interpolate_lut(&f.ctx, count, points.data(), out.data()), 0);
    for (uint32_t n = 0; n < count; ++n) {
        EXPECT_EQ(out[2 * n], cases[n].out[0]) << cases[n].what;
        EXPECT_EQ(out[2 * n + 1], cases[n].out[1]) << cases[n].what;
    }
    // These points are packed in three bytes with no filler, so the run below tests a different
    // point size as well as a different order.
    std::vector<uint8_t> bgr;
    for (uint32_t n = 0; n < count; ++n) bgr.insert(bgr.end(), {points[4 * n + 3], points[4 * n + 2], points[4 * n + 1]});
    // Entry 0 is the number of bytes per point; entries 1 to 3 are the byte offsets of the first,
    // second and third table input within it. Here the first input is read from byte 2 and the
    // third from byte 0.
    f.ctx.channel_order[0] = 3;
    f.ctx.channel_order[1] = 2;
    f.ctx.channel_order[2] = 1;
    f.ctx.channel_order[3] = 0;
    std::vector<uint8_t> out2(count * 2);
    ASSERT_EQ(interpolate_lut(&f.ctx, count, bgr.data(), out2.data()), 0);
    EXPECT_EQ(out2, out);
}

TEST(Interpolation, RefusesUnusableTables) {
    // This table stays unedited, so the null and channel order checks at the end don't depend on
    // the broken tables of the loop.
    TableFixture f;
    non_uniform_table(f);
    uint8_t out[2];
    uint8_t pt[4] = {};
    struct Case {
        const char* what;
        void (*edit)(TableFixture&);
    };
    // A usable axis starts at 0, ends at 255 and rises strictly, so that each input falls in a
    // cell of non-zero width to divide by. A three-input table still needs a count of 1 on the
    // fourth axis, not 0.
    const Case cases[] = {
        {"last position below 255", [](TableFixture& t) { t.lut.node_pos[1][2] = 254; }},
        {"first position above 0", [](TableFixture& t) { t.lut.node_pos[2][0] = 1; }},
        {"zero-width cell", [](TableFixture& t) { t.lut.node_pos[0][1] = 0; }},
        {"one node", [](TableFixture& t) { t.lut.nodes[0] = 1; }},
        {"65 nodes", [](TableFixture& t) { t.lut.nodes[2] = 65; }},
        {"no channels", [](TableFixture& t) { t.lut.channels = 0; }},
        {"17 channels", [](TableFixture& t) { t.lut.channels = 17; }},
        {"no fourth-axis count", [](TableFixture& t) { t.lut.nodes[3] = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, since an edit would otherwise carry over and hide whether
        // the next one is refused by itself.
        TableFixture g;
        non_uniform_table(g);
        c.edit(g);
        EXPECT_EQ(evaluate_lut3(&g.lut, 1, 2, 3, out), kResultBadTable) << c.what;
        EXPECT_EQ(interpolate_lut(&g.ctx, 1, pt, out), kResultBadTable) << c.what;
    }
    EXPECT_EQ(evaluate_lut3(nullptr, 1, 2, 3, out), kResultBadTable);
    // With four bytes per point the valid offsets are 0 to 3, so offset 4 would read the following
    // point or run past the buffer. The table itself is fine, hence an argument error and not a
    // table error.
    f.ctx.channel_order[0] = 4;
    f.ctx.channel_order[3] = 4;  // outside the point
    EXPECT_EQ(interpolate_lut(&f.ctx, 1, pt, out), kColorBadArgument);
}

// A four-input table, 3 nodes per axis at 0, 128, 255, one channel:
// node (i, j, k, l) = 10i + 20j + 30k + 40l.
void four_input_table(TableFixture& f) {
    f.set_cube({0, 128, 255}, 1);
    // set_cube has already allocated a three-input grid, which has to be released before both grid
    // pointers move to the larger block.
    mem_free(f.lut.grid_handle);
    f.lut.nodes[3] = 3;
    std::memcpy(f.lut.node_pos[3], f.lut.node_pos[0], 3);
    // 3 x 3 x 3 x 3 nodes of one channel make 81 bytes. The largest node value is 20 + 40 + 60 +
    // 80 = 200, so nothing wraps and the table stays linear.
    f.lut.grid = static_cast<uint8_t*>(maths_test::block(81));
    f.lut.grid_handle = f.lut.grid;
    // The fourth input varies fastest: neighbouring bytes differ in l, and a step in i skips 27
    // bytes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) f.lut.grid[((i * 3 + j) * 3 + k) * 3 + l] = 10 * i + 20 * j + 30 * k + 40 * l;
}

TEST(Interpolation, FourInputs) {
    TableFixture f;
    four_input_table(f);
    uint8_t out;
    struct Case {
        int32_t a, b, c, d;
        uint8_t out;
    };
    // Linear in every input, so the exact value is reached up to truncation:
    // w = 128 in the lower cells, 127 in the upper ones.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {255, 255, 255, 255, 200},
        {128, 128, 128, 128, 100},
        {0, 0, 0, 64, 20},        // (0 x 64 + 40 x 64) / 128
        {0, 0, 0, 200, 62},       // (128 x 40 x 55 + 128 x 80 x 72) / (128 x 127)
        {64, 0, 0, 0, 5},
        {0, 0, 64, 192, 75},
        {200, 100, 50, 30, 52},
    };
    // For the row 200, 100, 50, 30 the exact sum is about 15.67 + 15.63 + 11.72 + 9.38 = 52.39,
    // which truncates to 52.
    for (const Case& c : cases) {
        ASSERT_EQ(evaluate_lut4(&f.lut, c.a, c.b, c.c, c.d, &out), 0);
        EXPECT_EQ(out, c.out) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(Resample, OntoNewNodes) {
    TableFixture f;
    non_uniform_table(f);
    const std::vector<uint8_t> before = f.grid_copy();
    // One list serves all three axes. It contains the inner positions 100, 60 and 200 of the old
    // axes, so no old node falls between new ones.
    const int32_t pos[5] = {0, 60, 100, 200, 255};
    ASSERT_EQ(resample_lut(&f.lut, 5, pos), 0);
    EXPECT_EQ(f.lut.nodes[0], 5);
    EXPECT_EQ(f.lut.nodes[2], 5);
    EXPECT_EQ(f.lut.nodes[3], 1);
    EXPECT_EQ(f.lut.node_pos[1][3], 200);
    // Old nodes that are new nodes keep their bytes.
    const size_t old_index[3] = {0, 2, 4};
    // Follows the old nodes (a, 2, 0). The old x positions 0, 100 and 255 are now nodes 0, 2 and
    // 4, and y = 255 has moved from index 2 to 4. For a = 1, byte 30 of the old grid must reappear
    // at byte 140.
    for (size_t a = 0; a < 3; ++a) {
        EXPECT_EQ(f.lut.grid[((old_index[a] * 5 + 4) * 5 + 0) * 2], before[((a * 3 + 2) * 3 + 0) * 2]);
    }
    // Every new node is the old table's value there.
    TableFixture g;
    // f already holds the resampled grid, so the old values have to come from a twin.
    non_uniform_table(g);
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int c = 0; c < 5; ++c) {
                uint8_t want[2];
                evaluate_lut3(&g.lut, pos[a], pos[b], pos[c], want);
                EXPECT_EQ(f.lut.grid[((a * 5 + b) * 5 + c) * 2], want[0]);
                EXPECT_EQ(f.lut.grid[((a * 5 + b) * 5 + c) * 2 + 1], want[1]);
            }
    // A node list must end at 255 and have at least two entries; 254 would leave input 255 outside
    // the table.
    const int32_t bad[3] = {0, 128, 254};
    EXPECT_EQ(resample_lut(&f.lut, 3, bad), kColorBadNodeList);
    EXPECT_EQ(resample_lut(&f.lut, 1, pos), kColorBadNodeList);
    // Makes the next allocation fail. The fault is switched off again with 0 before the next
    // fixture needs memory.
    alloc_fault::fail_nth(1);
    EXPECT_EQ(resample_lut(&f.lut, 5, pos), kResultAllocFailed);
    alloc_fault::fail_nth(0);

    TableFixture h;
    four_input_table(h);
    const int32_t two[2] = {0, 255};
    ASSERT_EQ(resample_lut(&h.lut, 2, two), 0);
    // The new node list applies to the fourth axis too, which leaves 16 nodes. Byte 15 is the node
    // with all inputs at 255, and byte 1 is the one with just the fourth at 255, worth 40 x 2 =
    // 80.
    EXPECT_EQ(h.lut.nodes[3], 2);
    EXPECT_EQ(h.lut.grid[15], 200);
    EXPECT_EQ(h.lut.grid[1], 80);
}

// The tables the rebuild tests use: built-in node positions, six channels,
// random bytes, and an ink table of 64 levels.
void built_in_like(TableFixture& f, uint32_t seed) {
    f.set_cube(maths_test::kBuiltInNodes, 6);
    // The same seed gives the same bytes, which lets tests build a twin of a table that a rebuild
    // has since replaced.
    maths_test::Bytes gen(seed);
    for (size_t i = 0; i < f.grid_size(); ++i) f.lut.grid[i] = gen.next();
    std::vector<uint8_t> levels(64);
    for (int l = 0; l < 64; ++l) levels[l] = static_cast<uint8_t>(l == 63 ? 255 : l * 4);
    f.add_ink_table(levels, 6, [](size_t l, int32_t ch) { return static_cast<uint16_t>((l * 4 * (ch + 1)) % 256); });
}

TEST(Rebuild, NeutralPageReturnsTheGridByteForByte) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        TableFixture f;
        built_in_like(f, seed);
        // Random bytes leave no room for rounding: a neutral rebuild has to look up each node
        // exactly at its own position and return the stored byte.
        const auto grid = f.grid_copy();
        const auto ink = f.ink_copy();
        const uint8_t* old = f.lut.grid;
        ASSERT_EQ(rebuild_lut(&f.ctx), 0);
        // Even a neutral rebuild installs a new buffer, so a grid pointer taken earlier no longer
        // refers to the current table.
        EXPECT_NE(f.lut.grid, old);
        EXPECT_EQ(f.grid_copy(), grid) << "seed " << seed;
        ASSERT_NE(f.lut.ink_table, nullptr);
        EXPECT_EQ(f.ink_copy(), ink);
    }
    // The older table version adjusts row by row against a base gamma of 150.
    TableFixture f;
    built_in_like(f, 9);
    f.ctx.mode_table_version = 200;
    f.page_gamma = 150;
    const auto grid = f.grid_copy();
    ASSERT_EQ(rebuild_lut(&f.ctx), 0);
    EXPECT_EQ(f.grid_copy(), grid);
}

TEST(Rebuild, MoreNodesThanA16BitCount) {
    // 64 x 64 x 64 nodes: every one of them is evaluated.
    std::vector<uint8_t> pos(64);
    // 4 x 63 is 252, but the last node has to be at 255.
    for (int i = 0; i < 64; ++i) pos[i] = static_cast<uint8_t>(i == 63 ? 255 : 4 * i);
    TableFixture f;
    f.set_cube(pos, 1);
    maths_test::Bytes gen(77);
    // Setting the low bit keeps zeros out of the grid, so a node left at 0 can't pass for a
    // computed one. There are 262144 nodes, more than 16 bits can count.
    for (size_t i = 0; i < f.grid_size(); ++i) f.lut.grid[i] = gen.next() | 1;
    const auto grid = f.grid_copy();
    ASSERT_EQ(rebuild_lut(&f.ctx), 0);
    EXPECT_EQ(f.grid_copy(), grid);
}

TEST(Rebuild, BlackAndWhiteStayUnderBrightness) {
    for (int32_t version : {500, 200}) {
        TableFixture f;
        built_in_like(f, 5);
        f.ctx.mode_table_version = static_cast<uint16_t>(version);
        // The page gamma matches the base gamma of each table version, which leaves brightness as
        // the one adjustment under test.
        f.page_gamma = version < 500 ? 150 : 180;
        f.ctx.device.brightness = 50;
        const auto grid = f.grid_copy();
        ASSERT_EQ(rebuild_lut(&f.ctx), 0);
        const auto after = f.grid_copy();
        // Nodes are stored with black first and white last, six bytes each, so white starts six
        // bytes before the end.
        const size_t last = after.size() - 6;
        for (size_t ch = 0; ch < 6; ++ch) {
            EXPECT_EQ(after[ch], grid[ch]) << "black, version " << version;
            EXPECT_EQ(after[last + ch], grid[last + ch]) << "white, version " << version;
        }
        EXPECT_NE(after, grid);
        // A brighter node reads the table higher up: node (8, 8, 8) now
        // holds the container's value at the brightened coordinates.
        uint8_t want[6];
        // The twin supplies the values from before the rebuild. Looking them up in f would apply
        // the brightness twice.
        TableFixture g;
        built_in_like(g, 5);
        DEVICE_INFO_STRUCT_tag d = f.ctx.device;
        ADJUST_STATE_STRUCT_tag* st = nullptr;
        ADJUST_OPTION_STRUCT_tag opt{};
        // Takes the same device settings, layout and base gamma as the rebuild, so adjust_line
        // moves the point just as the rebuild moved its node.
        ASSERT_EQ(adjust_create(&d, &opt, 3, &st, version < 500 ? 150 : 180), 0);
        uint8_t p[4] = {0, 127, 127, 127};
        // Adjusts the point in place; byte 0 is filler and bytes 1 to 3 carry the colour. p holds
        // the result, so st can be destroyed before the lookup.
        adjust_line(st, 1, p, p);
        adjust_destroy(st);
        evaluate_lut3(&g.lut, p[1], p[2], p[3], want);
        EXPECT_EQ(std::memcmp(f.node(9, 9, 9), want, 6), 0);
        EXPECT_GT(p[1], 127);
    }
}

TEST(Rebuild, GraphicsPagesAddTheSaturationBoost) {
    TableFixture f;
    built_in_like(f, 6);
    f.ctx.device.doc_kind = 2;
    f.ctx.saturation_boost = 20;
    // 45 + 20 is 65, which the cap brings to 50, so the grid must equal that of a table given
    // saturation 50 directly.
    f.ctx.device.saturation = 45;  // capped at 50 with the boost
    ASSERT_EQ(rebuild_lut(&f.ctx), 0);
    TableFixture g;
    built_in_like(g, 6);
    g.ctx.device.saturation = 50;
    ASSERT_EQ(rebuild_lut(&g.ctx), 0);
    EXPECT_EQ(f.grid_copy(), g.grid_copy());
    // A boost that would take it past 50 the other way is not capped below:
    // -50 + 20 is -30.
    TableFixture h;
    built_in_like(h, 6);
    h.ctx.device.doc_kind = 2;
    h.ctx.saturation_boost = 20;
    h.ctx.device.saturation = -50;
    TableFixture k;
    built_in_like(k, 6);
    k.ctx.device.saturation = -30;
    ASSERT_EQ(rebuild_lut(&h.ctx), 0);
    ASSERT_EQ(rebuild_lut(&k.ctx), 0);
    EXPECT_EQ(h.grid_copy(), k.grid_copy());
}

TEST(Rebuild, ChannelOffsetsDropTheInkTable) {
    TableFixture f;
    built_in_like(f, 3);
    // build_ink_tables answers kResultNotApplicable to a channel offset, and also to document kind
    // 4 below. The rebuild doesn't treat that as an error: it returns 0 and clears both ink
    // pointers, so code that runs after a rebuild must allow for a null ink table.
    f.ctx.device.channel_offset[1] = 5;
    ASSERT_EQ(rebuild_lut(&f.ctx), 0);
    EXPECT_EQ(f.lut.ink_table, nullptr);
    EXPECT_EQ(f.lut.ink_table_handle, nullptr);
    TableFixture g;
    built_in_like(g, 3);
    g.ctx.device.doc_kind = 4;
    ASSERT_EQ(rebuild_lut(&g.ctx), 0);
    EXPECT_EQ(g.lut.ink_table, nullptr);
}

TEST(Rebuild, FailuresKeepTheOldGrid) {
    struct Case {
        const char* what;
        void (*edit)(TableFixture&);
        int rc;
    };
    const Case cases[] = {
        {"brightness 60 (adjust_create)", [](TableFixture& t) { t.ctx.device.brightness = 60; }, kColorBadArgument},
        {"page gamma 400 (adjust_create)", [](TableFixture& t) { t.page_gamma = 400; }, kColorBadSetting},
        {"container gamma 0", [](TableFixture& t) { t.ctx.gamma = 0; }, kColorBadSetting},
        {"ink table with one level", [](TableFixture& t) { t.lut.ink_table->levels = 1; }, kResultLockFailed},
        {"four-input table", [](TableFixture& t) { t.lut.nodes[3] = 2; t.lut.node_pos[3][1] = 255; }, kResultBadTable},
        {"cLUT on without a table", [](TableFixture& t) { t.ctx.clut_id = 5; }, kResultBadTable},
        {"csMat on with output gamma 0", [](TableFixture& t) { t.ctx.csmat_id = 5; }, kResultBadTable},
    };
    for (const Case& c : cases) {
        TableFixture f;
        built_in_like(f, 8);
        // Set before the edit, so that a rebuild which did go through would change the grid, and
        // so that the brightness 60 case can override it.
        f.ctx.device.brightness = 20;
        const auto grid = f.grid_copy();
        const auto ink = f.ink_copy();
        const uint8_t* old = f.lut.grid;
        c.edit(f);
        EXPECT_EQ(rebuild_lut(&f.ctx), c.rc) << c.what;
        EXPECT_EQ(f.lut.grid, old) << c.what;
        // Copies by the saved size because the edit may have changed the counts that describe the
        // table, such as a second node on the fourth axis. The ink values below are compared in
        // the same way.
        EXPECT_EQ(std::vector<uint8_t>(f.lut.grid, f.lut.grid + grid.size()), grid) << c.what;
        ASSERT_NE(f.lut.ink_table, nullptr) << c.what;
        EXPECT_EQ(std::vector<uint16_t>(f.lut.ink_table->values, f.lut.ink_table->values + ink.size()), ink)
            << c.what;
        // The grid has a single node on the fourth axis, so the count is put back to match it
        // before the fixture goes away.
        f.lut.nodes[3] = 1;
    }
    // Every allocation of the rebuild failing in turn.
    TableFixture f;
    built_in_like(f, 8);
    f.ctx.device.brightness = 20;
    std::vector<uint8_t> grid;
    std::vector<uint16_t> ink;
    const uint8_t* old = nullptr;
    int rc = 0;
    alloc_fault::each_failure(
        [&] {
            // The snapshot is taken anew before each attempt. The run without a fault (k = 0)
            // succeeds and brightens the table, so a copy made once up front would no longer
            // match.
            grid = f.grid_copy();
            ink = f.ink_copy();
            old = f.lut.grid;
            rc = rebuild_lut(&f.ctx);
        },
        [&](int k) {
            if (k == 0) {
                EXPECT_EQ(rc, 0);
                return;
            }
            // Either code is accepted, as the result depends on which step the failed allocation
            // belongs to.
            EXPECT_TRUE(rc == kResultAllocFailed || rc == kResultLockFailed) << "allocation " << k << ": " << rc;
            EXPECT_EQ(f.lut.grid, old) << "allocation " << k;
            EXPECT_EQ(f.grid_copy(), grid) << "allocation " << k;
            EXPECT_EQ(f.ink_copy(), ink) << "allocation " << k;
        });
}

TEST(Rebuild, NullContext) {
    EXPECT_EQ(rebuild_lut(nullptr), kColorBadArgument);
    TableFixture f;
    EXPECT_EQ(rebuild_lut(&f.ctx), kResultBadTable);  // no grid
}

// The built-in containers, read by the container reader: a neutral rebuild
// (page gamma equal to the container gamma) returns each grid byte for byte.
TEST(Rebuild, BuiltInContainersSurviveANeutralRebuild) {
    std::vector<int> ids;
    for (int base : {11, 51, 111, 411}) {
        // Each base covers 24 consecutive ids, 96 candidates in total, of which 80 are listed.
        for (int i = 0; i < 24; ++i) {
            const int id = base + i;
            if (resource_id_listed(id)) ids.push_back(id);
        }
    }
    ASSERT_EQ(ids.size(), 80u);
    int served = 0;
    for (int id : ids) {
        const ResourceBlob blob = find_resource(id);
        // A listed id without data is skipped here, but the count at the end then falls short of
        // 80 and fails the test.
        if (blob.data == nullptr) continue;
        ++served;
        TableFixture f;
        f.ctx.cmm_id = id;
        // The ink table block is set up before the read, which may still leave the pointer null;
        // the comparisons below check for that.
        auto* ink = static_cast<INK_TABLE_STRUCT_tag*>(maths_test::block(sizeof(INK_TABLE_STRUCT_tag)));
        f.lut.ink_table = ink;
        f.lut.ink_table_handle = ink;
        ASSERT_EQ(read_tagged_color_resource(&f.ctx, blob.data, blob.size), 0) << "container " << id;
        // Has to follow the read, because the container's gamma is known only then. With the two
        // equal, the rebuild has no gamma change to apply.
        f.page_gamma = f.ctx.gamma;
        const auto grid = f.grid_copy();
        std::vector<uint16_t> values;
        if (f.lut.ink_table != nullptr) values = f.ink_copy();
        ASSERT_EQ(rebuild_lut(&f.ctx), 0) << "container " << id;
        EXPECT_EQ(f.grid_copy(), grid) << "container " << id;
        if (f.lut.ink_table != nullptr) {
            EXPECT_EQ(f.ink_copy(), values) << "container " << id;
        }
    }
    EXPECT_EQ(served, 80);
}

}  // namespace

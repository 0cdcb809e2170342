// Tables and helpers of the loads: level-threshold curves, the set list, the
// grid index, the matrix and kernel zones by resolution, error lines and
// their reset between calls, input replication.
#include <algorithm>

#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

TEST(ThresholdCurves, ComputedAnd360) {
    const int32_t* t = threshold_curve(kCurveComputed);
    EXPECT_EQ(t[0], 128);
    // Levels 0 and 255 stand apart from the ramps beside them: both hold 128, while their
    // neighbours are 30 and 214.
    EXPECT_EQ(t[1], 30);
    EXPECT_EQ(t[2], 44);
    EXPECT_EQ(t[9], 64);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[254], 214);
    EXPECT_EQ(t[255], 128);
    // Inside the end ramps: 255 - (20 + 29k/10) and the shadow lowering.
    EXPECT_EQ(t[10], (128 + 20) / 3 + (128 - 10) * 20 / 128);
    // Integer division truncates at every step: 29 * 5 / 10 = 14 gives 255 - 34 = 221, and -122 *
    // 20 / 128 = -19, rounded toward zero, gives 202. A right shift in place of the last division
    // would give -20 and miss by one. Level 10 works out as 49 + 18 = 67.
    EXPECT_EQ(t[250], 255 - (20 + 29 * 5 / 10) + (128 - 250) * 20 / 128);

    const int32_t* c360 = threshold_curve(kCurve360);
    // The 360 curve is the computed one with a single level replaced: level 2 holds 38 instead of
    // 44.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(c360[i], i == 2 ? 38 : t[i]) << i;
}

TEST(ThresholdCurves, Builtin720And2880) {
    struct Case {
        ThresholdCurve which;
        // Pairs of level and expected threshold.
        int at[7][2];
    };
    const Case cases[] = {
        {kCurve720, {{1, 29}, {2, 35}, {3, 36}, {4, 38}, {5, 39}, {128, 125}, {255, 215}}},
        {kCurve2880, {{1, 30}, {2, 36}, {3, 39}, {4, 41}, {5, 43}, {128, 161}, {255, 193}}},
    };
    for (const Case& c : cases) {
        const int32_t* t = threshold_curve(c.which);
        EXPECT_EQ(t[0], 128);
        for (const auto& p : c.at) EXPECT_EQ(t[p[0]], p[1]) << p[0];
        // The rise is checked from level 1 on, because level 0 holds 128, far above the 29 or 30
        // of level 1.
        for (int i = 2; i < 256; ++i) EXPECT_GE(t[i], t[i - 1]) << i;
    }
}

TEST(SetList, EndMarkWithinFifteenEntries) {
    int16_t list[16];
    std::vector<int> ids14;
    // Fourteen ids and the end mark fill fifteen entries, the longest list accepted; the reader
    // sets the sixteenth output slot to -1 as well.
    for (int i = 0; i < 14; ++i) ids14.push_back(300 + i);
    const Bytes l14 = set_list(ids14);
    ASSERT_EQ(orig_read_set_list(l14.data(), l14.size(), list), kResultOk);
    EXPECT_EQ(list[0], 300);
    EXPECT_EQ(list[13], 313);
    EXPECT_EQ(list[14], -1);
    EXPECT_EQ(list[15], -1);

    std::vector<int> ids15 = ids14;
    // A fifteenth id pushes the end mark to the sixteenth entry, where the reader no longer
    // accepts it.
    ids15.push_back(314);
    const Bytes l15 = set_list(ids15);
    EXPECT_EQ(orig_read_set_list(l15.data(), l15.size(), list), kResultBadTable);
    // An end mark past the bytes passed counts for nothing.
    const Bytes cut = set_list({201, 202});
    // Two bytes less cut off exactly the 16-bit end mark and leave both ids whole.
    EXPECT_EQ(orig_read_set_list(cut.data(), cut.size() - 2, list), kResultBadTable);

    const inkdrv::ResourceBlob builtin = inkdrv::find_resource(200);
    ASSERT_EQ(orig_read_set_list(builtin.data, builtin.size, list), kResultOk);
    const int16_t expected[16] = {201, 202, 203, 204, 205, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list[i], expected[i]) << i;
}

TEST(GridIndex, BuiltinNodes) {
    const std::vector<uint8_t> nodes = builtin_nodes();
    GRID_INDEX_STRUCT_tag g[256];
    orig_build_grid_index(nodes.data(), g);
    struct Case {
        int v, node, fraction;
    };
    // The fraction is the share of the lower node on a scale of 255, truncated, and falls toward
    // the next node. Between nodes 8 and 17, value 9 gives 255 * 8 / 9 = 226 and value 16 gives
    // 255 * 1 / 9 = 28. A value on a node gets 255 there, and so does 255 on the last node, which
    // has no successor.
    const Case cases[] = {{0, 0, 255},  {1, 0, 223},    {8, 1, 255},    {9, 1, 226},   {12, 1, 141},
                          {16, 1, 28},  {17, 2, 255},   {240, 27, 204}, {254, 30, 85}, {255, 31, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(g[c.v].node, c.node) << c.v;
        EXPECT_EQ(g[c.v].fraction, c.fraction) << c.v;
    }
}

TEST(Resolution, MatrixAndKernelZones) {
    const int16_t list[16] = {201, 202, 203, 204, 205, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    struct Case {
        int h, v;
        int matrix;       // id, or -1 for none
        int zone_rc, z1, z2, z3;
    };
    // The matrix choice and the zones are separate decisions: 720x300 and 300x720 still get a
    // matrix id although the zones refuse them. The order of the two resolutions matters too, as
    // 1440x720 takes 204 and 720x1440 takes 205.
    const Case cases[] = {
        {1440, 720, 204, kResultOk, 14, 3, 0},   {360, 720, 205, kResultOk, 111, 8, 2},  {360, 360, 202, kResultOk, 15, 3, 1},
        {720, 360, 203, kResultOk, 14, 3, 0},    {720, 720, 204, kResultOk, 14, 3, 0},   {2880, 720, 204, kResultOk, 14, 3, 0},
        {1440, 1440, 202, kResultOk, 15, 3, 1},  {360, 120, 203, kResultOk, 111, 8, 2},  {2880, 1440, 203, kResultOk, 14, 3, 0},
        {720, 1440, 205, kResultOk, 111, 8, 2},  {720, 300, 203, kBadParameters, 0, 0, 0},
        {300, 720, 202, kBadParameters, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an id left over from the case before can't pass for a result.
        int32_t id = 0;
        EXPECT_EQ(orig_pick_matrix_id(list, c.h, c.v, &id), kResultOk);
        EXPECT_EQ(id, c.matrix) << c.h << "x" << c.v;
        int32_t z[3] = {0, 0, 0};
        EXPECT_EQ(orig_kernel_zones(c.h, c.v, z), c.zone_rc) << c.h << "x" << c.v;
        if (c.zone_rc == kResultOk) {
            EXPECT_EQ(z[0], c.z1);
            EXPECT_EQ(z[1], c.z2);
            EXPECT_EQ(z[2], c.z3);
        }
    }
    const int16_t short_list[16] = {201, 202, 203, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t id = 0;
    // 720x720 needs id 204, the fourth of the full list, and this list ends after three.
    EXPECT_EQ(orig_pick_matrix_id(short_list, 720, 720, &id), kResultBadTable);
}

// The reset between processing calls on a line whose margins hold a sentinel.
TEST(ErrorLines, ResetBetweenCalls) {
    const int w = 20;
    struct Case {
        // p and n are the line numbers of the previous and the new call, e is where the previous
        // segment ended and x0 is where the new one starts. On the same line, position e keeps its
        // value and clearing starts at e + 1; on the next pair (n = p + 2), clearing covers
        // everything below x0 and from e itself to the end of the line, so with x0 = 5 and e = 12
        // positions 5 to 11 survive.
        int p, e, n, x0;
        std::vector<int> cleared;  // positions cleared
    };
    const Case cases[] = {
        {10, 6, 10, 9, {7, 8}},                          // a further segment: the gap e+1..x0-1
        {10, 6, 10, 7, {}},                              // no gap
        {10, 12, 12, 5, {0, 1, 2, 3, 4, 12, 13, 14, 15, 16, 17, 18, 19}},  // the next pair
        {10, 12, 11, 5, {}},                             // any other line: everything (filled below)
    };
    for (const Case& c : cases) {
        std::vector<int32_t> block(static_cast<size_t>(w + 2 * kErrMargin), 7);
        // Position 0 lies kErrMargin entries into the block, which makes negative positions down
        // to -kErrMargin valid to read.
        int32_t* line = block.data() + kErrMargin;
        orig_clear_err_span(line, c.p, c.e, c.n, c.x0, w);
        std::vector<int> cleared = c.cleared;
        // A line that is neither the same nor the next pair has all w positions cleared, margins
        // excepted.
        if (c.n != c.p && c.n != c.p + 2)
            for (int i = 0; i < w; ++i) cleared.push_back(i);
        // The loop takes in both margins, so a clear that runs past either end of the line shows
        // up as a lost sentinel.
        for (int i = -kErrMargin; i < w + kErrMargin; ++i) {
            const bool zero = std::find(cleared.begin(), cleared.end(), i) != cleared.end();
            EXPECT_EQ(line[i], zero ? 0 : 7) << "case n=" << c.n << " x0=" << c.x0 << " position " << i;
        }
    }
}

TEST(ErrorLines, OneBlockUnlessTooLarge) {
    Lut lut(4, builtin_nodes(), [](int, int, int, int) { return 0; });
    // Width 104: four lines of 740 bytes share one block.
    Engine narrow(make_param(5, 2, 360, 360, 104), &lut.desc);
    ASSERT_EQ(narrow.create_rc, 0);
    int next = 0;
    const inkdrv::ResourceBlob list = inkdrv::find_resource(200);
    ASSERT_EQ(Original_HalftoneSetTable(narrow.handle, list.data, list.size, &next), 0);
    EXPECT_EQ(next, 201);
    const auto* b = narrow.inst()->blocks;
    // A line takes (width + 81) * 4 bytes: 185 * 4 = 740 here and 5081 * 4 = 20324 for width 5000.
    EXPECT_EQ(b[3].size, 4 * 740);
    EXPECT_NE(b[3].handle, nullptr);
    // Blocks 4 to 6 only point into block 3, at offsets 740, 1480 and 2220; the null handle shows
    // that they hold no allocation of their own.
    for (int i = 4; i <= 6; ++i) {
        EXPECT_EQ(b[i].handle, nullptr);
        EXPECT_EQ(b[i].ptr, static_cast<uint8_t*>(b[3].ptr) + (i - 3) * 740);
    }
    // The shared block counts once, as 2960 bytes.
    EXPECT_EQ(Original_HalftoneMemSize(narrow.handle), 4 * 740);

    // Width 5000: lines of 20324 bytes would pass 65535 together; each has its own.
    Engine wide(make_param(5, 2, 360, 360, 5000), &lut.desc);
    ASSERT_EQ(Original_HalftoneSetTable(wide.handle, list.data, list.size, &next), 0);
    for (int i = 3; i <= 6; ++i) {
        EXPECT_NE(wide.inst()->blocks[i].handle, nullptr);
        EXPECT_EQ(wide.inst()->blocks[i].size, 20324);
    }
    EXPECT_EQ(Original_HalftoneMemSize(wide.handle), 4 * 20324);
}

TEST(Replication, EachPixelRepeated) {
    const uint8_t in[] = {1, 2, 3, 4};
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    // Seven pixels at factor 2: the last input pixel is cut short.
    orig_replicate_pixels(in, out, 7, 2, 1);
    // The count of 7 is in output pixels, so input pixel 4 appears once, and the 0xEE left in the
    // eighth byte shows that nothing is written past the count.
    const uint8_t expected[8] = {1, 1, 2, 2, 3, 3, 4, 0xEE};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    const uint8_t rgb[] = {10, 11, 12, 20, 21, 22};
    uint8_t out3[12] = {};
    // Four output pixels at factor 3 repeat the first three-byte pixel three times and the second
    // once, which fills the 12 bytes exactly.
    orig_replicate_pixels(rgb, out3, 4, 3, 3);
    const uint8_t expected3[12] = {10, 11, 12, 10, 11, 12, 10, 11, 12, 20, 21, 22};
    EXPECT_EQ(std::memcmp(out3, expected3, 12), 0);
    // The colour kind is a code, not a size: kind 7 takes 4 bytes, fewer than kind 6 with 6.
    EXPECT_EQ(bytes_per_pixel_of_colour_kind(0), 1);
    EXPECT_EQ(bytes_per_pixel_of_colour_kind(7), 4);
    EXPECT_EQ(bytes_per_pixel_of_colour_kind(6), 6);
    EXPECT_EQ(bytes_per_pixel_of_colour_kind(8), 8);
    EXPECT_EQ(bytes_per_pixel_of_colour_kind(1), 3);
}

}  // namespace

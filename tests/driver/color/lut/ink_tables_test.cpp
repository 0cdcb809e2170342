#include "driver/color/lut/ink_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/color/alloc_fault.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/maths_fixture.h"

namespace {

using namespace inkdrv;
using maths_test::TableFixture;

// A 2 x 2 x 2 table of two channels whose K channel (index 1) is `black` at
// node (0, 0, 0), `white` at node (1, 1, 1) and 0 elsewhere.
void grey_ramp(TableFixture& f, uint8_t black, uint8_t white) {
    f.set_cube({0, 255}, 2);
    f.ctx.k_channel = 1;
    f.node(0, 0, 0)[1] = black;
    f.node(1, 1, 1)[1] = white;
}

TEST(GrayCurve, KAlongTheGreyAxisWithSubstitutions) {
    {
        TableFixture f;  // kind 3: no K short of white becomes 1
        grey_ramp(f, 0, 0);
        ASSERT_EQ(build_gray_curve(&f.ctx), 0);
        for (int v = 0; v < 255; ++v) EXPECT_EQ(f.lut.grey_curve[v], 1) << v;
        EXPECT_EQ(f.lut.grey_curve[255], 0);
    }
    {
        TableFixture f;  // K = 255 - v along the diagonal
        grey_ramp(f, 255, 0);
        ASSERT_EQ(build_gray_curve(&f.ctx), 0);
        for (int v = 0; v < 255; ++v) EXPECT_EQ(f.lut.grey_curve[v], 255 - v) << v;
        EXPECT_EQ(f.lut.grey_curve[255], 0);
    }
    {
        TableFixture f;  // kind 0: full K short of white becomes 254
        grey_ramp(f, 255, 255);
        f.lut.table_kind = 0;
        ASSERT_EQ(build_gray_curve(&f.ctx), 0);
        for (int v = 0; v < 255; ++v) EXPECT_EQ(f.lut.grey_curve[v], 254) << v;
        EXPECT_EQ(f.lut.grey_curve[255], 255);
    }
    {
        TableFixture f;  // the K channel must exist
        grey_ramp(f, 0, 0);
        f.ctx.k_channel = 2;
        EXPECT_EQ(build_gray_curve(&f.ctx), kResultBadTable);
    }
}

TEST(GrayCurve, FourInputTableRunsAlongTheFourthAxis) {
    TableFixture f;
    f.set_cube({0, 255}, 2);
    mem_free(f.lut.grid_handle);
    f.lut.nodes[3] = 2;
    f.lut.node_pos[3][1] = 255;
    f.lut.grid = static_cast<uint8_t*>(maths_test::block(32));
    f.lut.grid_handle = f.lut.grid;
    f.ctx.k_channel = 1;
    f.lut.grid[1 * 2 + 1] = 200;  // node (0, 0, 0, 1): K at d = 255
    ASSERT_EQ(build_gray_curve(&f.ctx), 0);
    EXPECT_EQ(f.lut.grey_curve[255], 0);    // d = 0
    EXPECT_EQ(f.lut.grey_curve[0], 200);    // d = 255
    EXPECT_EQ(f.lut.grey_curve[128], 99);   // d = 127: 200 x 127 / 255
}

// The ink table of the tests: 64 levels (0, 4, ..., 248, 255), six inks.
std::vector<uint8_t> levels64() {
    std::vector<uint8_t> levels(64);
    for (int l = 0; l < 64; ++l) levels[l] = static_cast<uint8_t>(l == 63 ? 255 : l * 4);
    return levels;
}

uint16_t ink_amount(size_t l, int32_t ch) {
    return static_cast<uint16_t>(l * 1000 / (ch + 1));
}

// Runs build_ink_tables as the rebuild does: layout 3, the rebuild's
// adjustment state.
int run_ink_tables(TableFixture& f, const DEVICE_INFO_STRUCT_tag& device, ADJUST_STATE_STRUCT_tag* st) {
    ADJUST_OPTION_STRUCT_tag options{};
    return build_ink_tables(&f.ctx, &device, &options, 3, st, 180);
}

TEST(InkTables, NeutralPageKeepsEveryLevel) {
    TableFixture f;
    f.set_cube({0, 255}, 6);
    f.add_ink_table(levels64(), 6, ink_amount);
    const auto before = f.ink_copy();
    ADJUST_STATE_STRUCT_tag st{};
    ASSERT_EQ(run_ink_tables(f, f.ctx.device, &st), 0);
    EXPECT_EQ(f.ink_copy(), before);
}

TEST(InkTables, BrightnessMovesTheInnerLevels) {
    TableFixture f;
    f.set_cube({0, 255}, 1);
    f.add_ink_table({0, 128, 255}, 1, [](size_t l, int32_t) { return static_cast<uint16_t>(l == 0 ? 0 : l == 1 ? 1000 : 3000); });
    DEVICE_INFO_STRUCT_tag device = f.ctx.device;
    device.brightness = 50;
    ADJUST_STATE_STRUCT_tag st{};
    ASSERT_EQ(run_ink_tables(f, device, &st), 0);
    // Level 128 now reads the table at the brightened level v.
    const int32_t v = st.tone_curve[0][128];
    EXPECT_GT(v, 200);
    const uint16_t want =
        static_cast<uint16_t>(static_cast<int32_t>((v - 128) / 127.0 * 3000 + (255 - v) / 127.0 * 1000));
    const INK_TABLE_STRUCT_tag* ink = f.lut.ink_table;
    EXPECT_EQ(ink->values[0], 0);
    EXPECT_EQ(ink->values[1], want);
    EXPECT_EQ(ink->values[2], 3000);
}

TEST(InkTables, RefusalsAndFailures) {
    TableFixture f;
    f.set_cube({0, 255}, 6);
    f.add_ink_table(levels64(), 6, ink_amount);
    const auto before = f.ink_copy();
    ADJUST_STATE_STRUCT_tag st{};
    ADJUST_OPTION_STRUCT_tag options{};
    DEVICE_INFO_STRUCT_tag device = f.ctx.device;
    device.doc_kind = 4;
    EXPECT_EQ(build_ink_tables(&f.ctx, &device, &options, 3, &st, 180), kResultNotApplicable);
    device = f.ctx.device;
    device.channel_offset[2] = -1;
    EXPECT_EQ(build_ink_tables(&f.ctx, &device, &options, 3, &st, 180), kResultNotApplicable);
    device = f.ctx.device;
    EXPECT_EQ(build_ink_tables(&f.ctx, &device, &options, 5, &st, 180), kColorBadLayout);
    device.contrast = 80;
    EXPECT_EQ(build_ink_tables(&f.ctx, &device, &options, 3, &st, 180), kColorBadArgument);
    EXPECT_EQ(f.ink_copy(), before);

    // A curve blob in the settings: kResultNotApplicable passes through.
    std::vector<uint8_t> curves(768);
    TONE_BLOB_STRUCT_tag blob{curves.data(), curves.size()};
    f.entries.push_back({kSettingToneBlob, &blob});
    f.use_settings();
    EXPECT_EQ(build_ink_tables(&f.ctx, &f.ctx.device, &options, 3, &st, 180), kResultNotApplicable);
    f.entries.pop_back();
    f.use_settings();

    // Every allocation failing in turn leaves the values as they were.
    f.ctx.device.brightness = 30;
    const uint16_t* values = f.lut.ink_table->values;
    std::vector<uint16_t> after;
    int rc = 0;
    alloc_fault::each_failure([&] { rc = build_ink_tables(&f.ctx, &f.ctx.device, &options, 3, &st, 180); },
                              [&](int k) {
                                  if (k == 0) {
                                      EXPECT_EQ(rc, 0);
                                      after = f.ink_copy();
                                      return;
                                  }
                                  EXPECT_EQ(rc, kResultAllocFailed) << k;
                                  EXPECT_EQ(f.ink_copy(), after) << k;
                              });
    EXPECT_NE(f.lut.ink_table->values, values);
    EXPECT_NE(after, before);
}

TEST(InkTables, InterpolationIsExactAtTheLevelsAndDoubleBetween) {
    TableFixture f;
    f.set_cube({0, 255}, 2);
    f.add_ink_table({0, 3, 255}, 2, [](size_t l, int32_t ch) { return static_cast<uint16_t>(l < 2 ? 100 : 60000 + ch); });
    // Points at the levels read the levels; a third of the way from 0 to 3
    // between two amounts of 100 gives 1/3 x 100 + 2/3 x 100, which is
    // 99.99999999999999 in double precision and truncates to 99 (extended
    // precision would give 100).
    const uint8_t points[] = {0, 0, 0, 0, 0, 3, 3, 3, 0, 255, 255, 255, 0, 1, 1, 1, 0, 129, 129, 129};
    uint16_t out[10];
    ASSERT_EQ(interpolate_ink_tables(&f.ctx, 5, points, out), 0);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 100);
    EXPECT_EQ(out[4], 60000);
    EXPECT_EQ(out[5], 60001);
    EXPECT_EQ(out[6], 99);
    EXPECT_EQ(out[7], 99);
    EXPECT_EQ(out[8], 30050);  // halfway between 100 and 60000
    EXPECT_EQ(out[9], 30050);  // 30050.5, truncated

    // Every level of a 64-level table comes back exactly.
    TableFixture g;
    g.set_cube({0, 255}, 6);
    g.add_ink_table(levels64(), 6, ink_amount);
    std::vector<uint8_t> pts;
    for (uint8_t l : levels64()) pts.insert(pts.end(), {0, l, l, l});
    std::vector<uint16_t> got(64 * 6);
    ASSERT_EQ(interpolate_ink_tables(&g.ctx, 64, pts.data(), got.data()), 0);
    EXPECT_EQ(got, g.ink_copy());
}

// Density over a two-channel 2 x 2 x 2 grid of repeated bytes and an ink table.
struct DensityCase {
    TableFixture f;
    int32_t scale;
    DensityCase(int32_t s, std::vector<uint8_t> bytes, bool ink) : scale(s) {
        f.set_cube({0, 255}, 2);
        for (size_t i = 0; i < f.grid_size(); ++i) f.lut.grid[i] = bytes[i % bytes.size()];
        for (int v = 0; v < 256; ++v) f.lut.grey_curve[v] = static_cast<uint8_t>(v);
        if (ink) f.add_ink_table({0, 255}, 2, [](size_t l, int32_t ch) { return static_cast<uint16_t>(l == 0 ? 255 : 3000 + ch); });
        f.entries.push_back({kSettingDensity, &scale});
        f.use_settings();
    }
};

TEST(Density, ScaleCases) {
    {
        DensityCase d(1024, {0, 1, 200, 255}, true);
        d.f.lut.table_kind = 0;  // never looked at: the pass returns first
        const auto grid = d.f.grid_copy();
        EXPECT_EQ(apply_density(&d.f.ctx), 0);
        EXPECT_EQ(d.f.grid_copy(), grid);
        EXPECT_EQ(d.f.lut.ink_table->values[2], 3000);
    }
    {
        DensityCase d(512, {0, 1, 255, 77}, false);
        ASSERT_EQ(apply_density(&d.f.ctx), 0);
        EXPECT_EQ(d.f.lut.grid[0], 0);
        EXPECT_EQ(d.f.lut.grid[1], 1);
        EXPECT_EQ(d.f.lut.grid[2], 128);
        EXPECT_EQ(d.f.lut.grid[3], 39);
        // The grey curve goes through the map of the pair (300, 100).
        EXPECT_EQ(d.f.lut.grey_curve[64], 36);
        EXPECT_EQ(d.f.lut.grey_curve[255], 162);
    }
    {
        DensityCase d(2048, {200, 100}, true);
        ASSERT_EQ(apply_density(&d.f.ctx), 0);
        EXPECT_EQ(d.f.lut.grid[0], 255);
        EXPECT_EQ(d.f.lut.grid[1], 200);
        // 8-bit ink amounts stay within 8 bits.
        const INK_TABLE_STRUCT_tag* ink = d.f.lut.ink_table;
        EXPECT_EQ(ink->values[0], 255);
        EXPECT_EQ(ink->values[2], 255);
    }
    {
        DensityCase d(2048, {200, 100}, true);
        d.f.lut.ink_table->depth = 12;
        ASSERT_EQ(apply_density(&d.f.ctx), 0);
        EXPECT_EQ(d.f.lut.ink_table->values[0], 510);
        EXPECT_EQ(d.f.lut.ink_table->values[2], 4095);
    }
    {
        DensityCase d(512, {0, 1, 200, 255}, false);  // kind 1 maps the grid too
        d.f.lut.table_kind = 1;
        ASSERT_EQ(apply_density(&d.f.ctx), 0);
        EXPECT_EQ(d.f.lut.grid[1], 0);
        EXPECT_EQ(d.f.lut.grid[2], 134);
        EXPECT_EQ(d.f.lut.grid[3], 162);
    }
    struct Refusal {
        const char* what;
        void (*edit)(DensityCase&);
    };
    const Refusal refusals[] = {
        {"kind 0", [](DensityCase& d) { d.f.lut.table_kind = 0; }},
        {"negative scale", [](DensityCase& d) { d.scale = -1; }},
        {"depth 0", [](DensityCase& d) { d.f.lut.ink_table->depth = 0; }},
        {"pair (0, 0)", [](DensityCase& d) { d.f.lut.dot_gain_a = 0; d.f.lut.dot_gain_b = 0; }},
    };
    for (const Refusal& r : refusals) {
        DensityCase d(512, {9, 200}, true);
        r.edit(d);
        const auto grid = d.f.grid_copy();
        EXPECT_EQ(apply_density(&d.f.ctx), kResultBadTable) << r.what;
        EXPECT_EQ(d.f.grid_copy(), grid) << r.what;
        EXPECT_EQ(d.f.lut.grey_curve[9], 9) << r.what;
        EXPECT_EQ(d.f.lut.ink_table->values[2], 3000) << r.what;
    }
    // No key, or no list: nothing to do.
    DensityCase d(512, {9}, false);
    d.f.entries.pop_back();
    d.f.use_settings();
    EXPECT_EQ(apply_density(&d.f.ctx), 0);
    d.f.ctx.device.settings = nullptr;
    EXPECT_EQ(apply_density(&d.f.ctx), 0);
    EXPECT_EQ(d.f.lut.grid[0], 9);
}

TEST(Density, InkLimitMap) {
    uint32_t map[256];
    // A pair of (100, 100) gives t = 255 and D the identity.
    ASSERT_EQ(build_ink_limit_map(map, 1024, 100, 100), 0);
    for (uint32_t u = 0; u < 256; ++u) EXPECT_EQ(map[u], u);
    // (300, 100): identity wherever D rises strictly (from 222 on; D(221)
    // equals D(220)).
    ASSERT_EQ(build_ink_limit_map(map, 1024, 100, 300), 0);
    for (uint32_t u = 222; u < 256; ++u) EXPECT_EQ(map[u], u);
    EXPECT_EQ(map[221], 220u);
    EXPECT_EQ(map[2], 2u);
    EXPECT_EQ(map[3], 2u);
    struct Case {
        int32_t s, b, a;
        uint32_t u, m;
    };
    const Case cases[] = {
        {512, 100, 300, 10, 5},   {512, 100, 300, 128, 82}, {512, 100, 300, 255, 162},
        {2048, 100, 300, 64, 103}, {2048, 100, 300, 200, 255},
        // a below b: t(v) signed (unsigned arithmetic would wrap).
        {512, 300, 100, 2, 1},    {512, 300, 100, 64, 22},  {512, 300, 100, 255, 94},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(build_ink_limit_map(map, c.s, c.b, c.a), 0);
        EXPECT_EQ(map[c.u], c.m) << c.s << " " << c.b << " " << c.a << " " << c.u;
    }
    EXPECT_EQ(build_ink_limit_map(map, 512, 0, 0), kResultBadTable);
    EXPECT_EQ(build_ink_limit_map(map, -5, 100, 100), kResultBadTable);
}

}  // namespace

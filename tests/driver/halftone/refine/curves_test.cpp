#include "driver/halftone/refine/refine_curves.h"

#include <gtest/gtest.h>

#include <vector>

#include "refine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::SmbTable0;
using testing::SmbTable3;

TEST(RefineDotCurve, Anchors) {
    const struct {
        int kind, bits, i;
        int32_t value;
    } cases[] = {
        {2, 2, 0, 280},  {2, 2, 1, 320}, {2, 2, 2, 400},  {2, 2, 3, 511},    {2, 2, 255, 2560},
        {5, 2, 3, 511},  {4, 2, 1, 320}, {0, 2, 12, 1188}, {0, 2, 13, 708},  {0, 1, 0, 420},
        {1, 2, 6, 1020}, {3, 2, 0, 192}, {3, 2, 255, 2580}, {2, 1, 0, 240},  {2, 1, 255, 2560},
        {2, 1, 201, 2218},  // between (200, 553) and the first (255, 640): 2212 + 348 / 55 + 0.5
    };
    for (const auto& c : cases) {
        std::vector<int32_t> curve(512, -7);
        build_dot_curve(c.kind, c.bits, curve.data());
        EXPECT_EQ(curve[static_cast<size_t>(c.i)], c.value) << "kind " << c.kind << " bits " << c.bits << " at " << c.i;
        EXPECT_EQ(curve[256], -7);  // only the first 256 entries are written
    }
    // No table: the curve stays as it was.
    for (const auto& [kind, bits] : {std::pair{6, 2}, std::pair{2, 3}, std::pair{-1, 2}}) {
        std::vector<int32_t> curve(512, -7);
        build_dot_curve(kind, bits, curve.data());
        EXPECT_EQ(curve[0], -7);
    }
}

TEST(RefineDotCurve, FollowsEveryKnot) {
    for (int kind : {0, 1, 2, 3}) {
        std::vector<int32_t> curve(512, 0);
        build_dot_curve(kind, 2, curve.data());
        const DotCurveKnots t = dot_curve_knots(kind, 2);
        for (int k = 0; k < t.n; ++k) {
            // A knot reached from the left lies on the segment that ends there.
            EXPECT_EQ(curve[static_cast<size_t>(t.x[k])], 4 * t.y[k]) << "kind " << kind << " knot " << k;
        }
    }
}

TEST(RefineSmbTable, BuiltInColourFormIsCopiedAndAccumulated) {
    const auto table = SmbTable3([](int i) {
        return i == 100 ? SMB_STRUCT_tag{100, 200, 300} : SMB_STRUCT_tag{i * 2, i, i * 4 / 3};
    });
    std::vector<SMB_STRUCT_tag> t0(512), t1(512);
    ASSERT_EQ(load_smb_table(table.data(), table.size(), t0.data(), t1.data()), 0);
    EXPECT_EQ(t0[100].small, 100);
    EXPECT_EQ(t0[100].big, 300);
    EXPECT_EQ(t1[100].small, 600);
    EXPECT_EQ(t1[100].medium, 500);
    EXPECT_EQ(t1[100].big, 300);
    EXPECT_EQ(t0[511].small, 1022);
    EXPECT_EQ(t1[511].small, 1022 + 511 + 681);
}

TEST(RefineSmbTable, GreyFormIsScaledAndWidened) {
    const auto table = SmbTable0([](int i) {
        if (i == 10) return SMB_STRUCT_tag{1, 2, 3};
        if (i == 11) return SMB_STRUCT_tag{2, 4, 6};
        if (i == 255) return SMB_STRUCT_tag{0, 0, 255};
        return SMB_STRUCT_tag{i / 3, i / 4, i / 5};
    });
    std::vector<SMB_STRUCT_tag> t0(512), t1(512);
    ASSERT_EQ(load_smb_table(table.data(), table.size(), t0.data(), t1.data()), 0);
    EXPECT_EQ(t0[20].small, 16);   // record 10 at 2i, x 16
    EXPECT_EQ(t0[21].small, 24);   // between {16, 32, 48} and {32, 64, 96}
    EXPECT_EQ(t0[21].medium, 48);
    EXPECT_EQ(t0[21].big, 72);
    EXPECT_EQ(t0[510].big, 4080);  // 255 << 4
    EXPECT_EQ(t0[511].big, 4080);
    EXPECT_EQ(t1[511].small, 4080);
}

TEST(RefineSmbTable, Refusals) {
    std::vector<SMB_STRUCT_tag> t0(512), t1(512);
    const auto good = SmbTable3([](int i) { return SMB_STRUCT_tag{i, 0, 0}; });
    auto with = [&](size_t at, uint8_t v) {
        auto t = good;
        t[at] = v;
        return t;
    };
    auto code = [&](const std::vector<uint8_t>& t) { return load_smb_table(t.data(), t.size(), t0.data(), t1.data()); };
    // Shift 5 leaves the direct form; the full header refuses it.
    EXPECT_EQ(code(SmbTable3([](int) { return SMB_STRUCT_tag{0, 0, 0}; }, 5)), kSmbBadValues);
    // A negative shift never takes the direct form (read unsigned:
    // kSmbBadValues).
    EXPECT_EQ(code(with(23, 0xFF)), kSmbBadValues);
    // The direct form reads no signature; with 256 records the full header
    // decides.
    auto full = with(18, 0);
    full[19] = 1;
    EXPECT_EQ(code(full), 0);
    auto changed = [&](size_t at, uint8_t v) {
        auto t = full;
        t[at] = v;
        return code(t);
    };
    EXPECT_EQ(changed(4, 0), kSmbBadForm);   // signature
    EXPECT_EQ(changed(8, 1), kSmbBadForm);   // type 1
    EXPECT_EQ(changed(8, 4), kSmbBadForm);   // type 4
    EXPECT_EQ(changed(16, 4), kSmbBadForm);  // channels
    EXPECT_EQ(changed(20, 12), kSmbBadForm); // bits
    EXPECT_EQ(changed(24, 1), kSmbBadValues);  // flag
    EXPECT_EQ(changed(19, 3), kSmbBadValues);  // count 768
    // A cumulative amount above 4080.
    EXPECT_EQ(code(SmbTable3([](int i) { return SMB_STRUCT_tag{i == 7 ? 3000 : 0, i == 7 ? 1500 : 0, 0}; })), kSmbBadValues);
    // A negative amount.
    EXPECT_EQ(code(SmbTable3([](int i) { return SMB_STRUCT_tag{0, 0, i == 3 ? -1 : 0}; })), kSmbBadValues);
    // Data past the given size.
    EXPECT_EQ(load_smb_table(good.data(), good.size() - 20, t0.data(), t1.data()), kResultBadTable);
    EXPECT_EQ(load_smb_table(good.data(), 10, t0.data(), t1.data()), kSmbBadForm);
    EXPECT_EQ(load_smb_table(nullptr, 0, t0.data(), t1.data()), kResultBadTable);
    // Headerless: three zero bytes and a fourth below 21, 768 bytes.
    std::vector<uint8_t> bare(768, 0);
    bare[3] = 20;
    bare[767] = 255;
    EXPECT_EQ(code(bare), 0);
    EXPECT_EQ(t0[511].big, 4080);
    EXPECT_EQ(t0[2].small, 20 << 4);  // the fourth byte is record 1's small amount
    bare.pop_back();
    EXPECT_EQ(code(bare), kResultBadTable);
}

}  // namespace
}  // namespace inkdrv::refine

// Colour LUT resampling: tetrahedral interpolation of a source LUT at every
// node of the destination grid, in the engine's entry layout.
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

// Destination descriptor with its own data block.
struct Dest {
    COLOR_LUT_STRUCT_tag desc{};
    std::vector<uint8_t> data;
    Dest(int channels, const std::vector<uint8_t>& positions, uint8_t fill = 0) {
        const int n = static_cast<int>(positions.size());
        desc.channels = channels;
        for (int a = 0; a < 3; ++a) {
            desc.nodes[a] = n;
            std::memcpy(desc.node_pos[a], positions.data(), positions.size());
        }
        data.assign(static_cast<size_t>(n) * n * n * (channels == 4 ? 4 : 8), fill);
        desc.grid = data.data();
    }
    const uint8_t* entry(int i, int j, int k, int entry_size) const {
        const int n = desc.nodes[0];
        return data.data() + ((static_cast<size_t>(i) * n + j) * n + k) * entry_size;
    }
};

TEST(Resample, IdentityGridReproducesTheSource) {
    const auto f = [](int i, int j, int k, int ch) { return (i * 37 + j * 11 + k * 5 + ch * 53) % 256; };
    Lut src4(4, builtin_nodes(), f);
    Dest dst4(4, builtin_nodes());
    ASSERT_EQ(resample_color_lut(&src4.desc, &dst4.desc), kResultOk);
    Lut src6(6, builtin_nodes(), f);
    Dest dst6(6, builtin_nodes());
    ASSERT_EQ(resample_color_lut(&src6.desc, &dst6.desc), kResultOk);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 32; ++k) {
                const uint8_t* e4 = dst4.entry(i, j, k, 4);
                for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(e4[ch], f(i, j, k, ch));
                const uint8_t* e6 = dst6.entry(i, j, k, 8);
                const int order[8] = {3, 2, 1, 0, -1, 5, -1, 4};
                for (int b = 0; b < 8; ++b) ASSERT_EQ(e6[b], order[b] < 0 ? 0 : f(i, j, k, order[b]));
            }
}

TEST(Resample, ConstantAndAffineSources) {
    const std::vector<uint8_t> coarse = {0, 40, 90, 128, 170, 220, 255};
    Lut constant(6, coarse, [](int, int, int, int ch) { return 17 + ch * 30; });
    Dest dc(6, builtin_nodes(), 0xAB);
    ASSERT_EQ(resample_color_lut(&constant.desc, &dc.desc), kResultOk);
    for (size_t e = 0; e < dc.data.size(); e += 8) {
        const uint8_t expected[8] = {107, 77, 47, 17, 0, 167, 0, 137};
        ASSERT_EQ(std::memcmp(&dc.data[e], expected, 8), 0) << e / 8;
    }

    // An affine function, whole at the source nodes (multiples of 51), is
    // reproduced within one unit between them.
    auto affine = [](int r, int g, int b, int ch) -> double {
        switch (ch) {
        case 0: return (r + g + b) / 3.0;
        case 1: return r / 3.0 + 64;
        case 2: return 255 - g;
        default: return (2 * b + r) / 3.0;
        }
    };
    const std::vector<uint8_t> steps = {0, 51, 102, 153, 204, 255};
    Lut src(4, steps, [&](int i, int j, int k, int ch) {
        return static_cast<int>(affine(steps[i], steps[j], steps[k], ch));
    });
    const std::vector<uint8_t> fine = builtin_nodes();
    Dest dst(4, fine);
    ASSERT_EQ(resample_color_lut(&src.desc, &dst.desc), kResultOk);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 32; ++k)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(dst.entry(i, j, k, 4)[ch], affine(fine[i], fine[j], fine[k], ch), 1.0)
                        << i << " " << j << " " << k << " ch " << ch;
}

// Two source nodes per axis (0 and 255) with unlike corners; the destination
// points 64, 128, 192 give weights 32, 64, 96.  One case per weight order.
TEST(Resample, TetrahedronPerWeightOrder) {
    const int corner[2][2][2] = {{{0, 4}, {20, 90}}, {{100, 160}, {250, 30}}};  // [r][g][b]
    Lut src(4, {0, 255}, [&](int i, int j, int k, int ch) { return ch == 0 ? corner[i][j][k] : 0; });
    Dest dst(4, {64, 128, 192});
    ASSERT_EQ(resample_color_lut(&src.desc, &dst.desc), kResultOk);
    struct Case {
        int r, g, b;  // destination node indexes: 0 -> 64, 1 -> 128, 2 -> 192
        int value;
    };
    const Case cases[] = {
        {2, 1, 0, 95},  // wr > wg > wb: c000, c100, c110, c111 at 32 each
        {2, 0, 1, 73},  // wr > wb > wg: c000, c100, c101, c111
        {1, 0, 2, 49},  // wb > wr > wg: c000, c001, c101, c111
        {1, 2, 0, 75},  // wg > wr > wb: c000, c010, c110, c111
        {0, 2, 1, 35},  // wg > wb > wr: c000, c010, c011, c111
        {0, 1, 2, 31},  // wb > wg > wr: c000, c001, c011, c111
        {1, 1, 1, 15},  // all equal: c000 and c111 at 64
        {2, 0, 2, 88},  // wr = wb > wg: c000 32, c101 64, c111 32
        {0, 2, 2, 53},  // wg = wb > wr: c000 32, c011 64, c111 32
    };
    for (const Case& c : cases) EXPECT_EQ(dst.entry(c.r, c.g, c.b, 4)[0], c.value) << c.r << c.g << c.b;

    // The value 255 takes the last node whole.
    Dest end(4, {255});
    ASSERT_EQ(resample_color_lut(&src.desc, &end.desc), kResultOk);
    EXPECT_EQ(end.data[0], 30);
}

TEST(Resample, RefusedSourcesLeaveTheDestination) {
    Lut five(5, {0, 255}, [](int, int, int, int) { return 9; });
    Lut unequal(4, {0, 128, 255}, [](int, int, int, int) { return 9; });
    unequal.desc.nodes[2] = 2;
    Lut flat(4, {0, 128, 128, 255}, [](int, int, int, int) { return 9; });
    Lut open_end(4, {0, 128, 254}, [](int, int, int, int) { return 9; });
    for (Lut* l : {&five, &unequal, &flat, &open_end}) {
        Dest dst(4, {0, 255}, 0xAB);
        EXPECT_EQ(resample_color_lut(&l->desc, &dst.desc), kResultBadTable);
        for (uint8_t b : dst.data) ASSERT_EQ(b, 0xAB);
    }
}

}  // namespace

// The ramp chart: its patch list (order, names, colours), the patches where
// the layout puts them with white between them and the black frame, and the
// same bytes for the same size on every platform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/chart.h"
#include "chart/ramp_chart.h"

namespace inkchart {
namespace {

// Checks the ramp chart from its plan to its pixels. RampPatch gives the name, colour and grid
// place for an index, and the first test holds it to hand-written rows and to rules over the whole
// list. The second builds charts with MakeRampChart, matches their patches to that list by index,
// and reads the pixels of patches, white areas and frame. The last pins the bytes of two sizes by
// digest.
TEST(RampChart, PatchListRunsFromWhiteToFull) {
    // The 32 greys fill two rows of 16, then six colours take a row each: 32 + 6 * 16 = 128. Index
    // 72 is 32 + 2 * 16 + 8, so yellow 8 in row 4, column 8.
    ASSERT_EQ(kRampPatchCount, 128);
    const struct {
        int index;
        const char* name;
        uint8_t rgb[3];
        int column, row;
    } cases[] = {
        {0, "grey 0", {255, 255, 255}, 0, 0},     {1, "grey 1", {247, 247, 247}, 1, 0},
        {16, "grey 16", {123, 123, 123}, 0, 1},   {31, "grey 31", {0, 0, 0}, 15, 1},
        {32, "cyan 0", {255, 255, 255}, 0, 2},    {47, "cyan 15", {0, 255, 255}, 15, 2},
        {63, "magenta 15", {255, 0, 255}, 15, 3}, {72, "yellow 8", {255, 255, 119}, 8, 4},
        {95, "red 15", {255, 0, 0}, 15, 5},       {97, "green 1", {238, 255, 238}, 1, 6},
        {127, "blue 15", {0, 0, 255}, 15, 7},
    };
    for (const auto& c : cases) {
        const RampPatchPlace p = RampPatch(c.index);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(std::memcmp(p.rgb, c.rgb, 3), 0) << c.name << ": " << int(p.rgb[0]) << " " << int(p.rgb[1]) << " "
                                                   << int(p.rgb[2]);
        EXPECT_EQ(p.column, c.column) << c.name;
        EXPECT_EQ(p.row, c.row) << c.name;
    }
    // Every step of a ramp is lighter than the next, and every place is taken once.
    bool taken[kRampRows][kRampColumns] = {};
    for (int i = 0; i < kRampPatchCount; ++i) {
        const RampPatchPlace p = RampPatch(i);
        ASSERT_FALSE(taken[p.row][p.column]) << p.name;
        taken[p.row][p.column] = true;
        // The first step of a ramp is white and follows the full step of the ramp before, so it is
        // not compared: indices 0, 32, 48, 64 and so on.
        const bool first = i == 0 || i == kGreyRampSteps || (i > kGreyRampSteps && (i - kGreyRampSteps) % kColourRampSteps == 0);
        if (first) continue;
        const RampPatchPlace q = RampPatch(i - 1);
        EXPECT_GT(q.rgb[0] + q.rgb[1] + q.rgb[2], p.rgb[0] + p.rgb[1] + p.rgb[2]) << p.name;
    }
    // An index just past the end gives an empty name.
    EXPECT_EQ(RampPatch(kRampPatchCount).name, "");
}

TEST(RampChart, PatchesSitInTheirFrame) {
    for (auto [w, h] : {std::pair{kRampDefaultWidth, kRampDefaultHeight}, {kRampUnitsWide, kRampUnitsHigh}, {1000, 700}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Chart c = MakeRampChart(w, h);
        ASSERT_EQ(c.width, w);
        ASSERT_EQ(c.height, h);
        ASSERT_EQ(c.patches.size(), static_cast<size_t>(kRampPatchCount));
        auto px = [&](int32_t x, int32_t y) { return c.rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3; };
        for (size_t i = 0; i < c.patches.size(); ++i) {
            const Patch& p = c.patches[i];
            EXPECT_EQ(p.name, RampPatch(int(i)).name);
            ASSERT_GT(p.rect.width(), 0);
            for (int32_t y = p.rect.y0; y < p.rect.y1; ++y)
                for (int32_t x = p.rect.x0; x < p.rect.x1; ++x)
                    ASSERT_EQ(std::memcmp(px(x, y), p.rgb, 3), 0) << p.name << " at " << x << "," << y;
        }
        // The three channels ANDed together give 255 only if each of them is 255.
        for (const Rect& r : c.white)
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x) ASSERT_EQ(px(x, y)[0] & px(x, y)[1] & px(x, y)[2], 255);
        // With no thickness the loop below would check nothing.
        ASSERT_GT(c.frame_thickness, 0);
        for (int32_t t = 0; t < c.frame_thickness; ++t) {
            // An OR of 0 needs every sample to be 0; t counts inwards from both opposite edges at
            // once.
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(px(x, t)[0] | px(x, h - 1 - t)[1] | px(x, t)[2], 0);
            for (int32_t y = 0; y < h; ++y) ASSERT_EQ(px(t, y)[0] | px(w - 1 - t, y)[1] | px(t, y)[2], 0);
        }
    }
    // Smaller sizes are raised to one pixel a unit.
    EXPECT_EQ(MakeRampChart(10, 10).width, kRampUnitsWide);
    EXPECT_EQ(MakeRampChart(10, 10).height, kRampUnitsHigh);
}

TEST(RampChart, SameSizeSameBytes) {
    auto fnv = [](const std::vector<uint8_t>& bytes) {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    };
    // Any intended change to layout or colours needs both literals renewed.
    EXPECT_EQ(fnv(MakeRampChart(kRampDefaultWidth, kRampDefaultHeight).rgb), 9655975334330732371ull);
    EXPECT_EQ(fnv(MakeRampChart(333, 222).rgb), 6084003458704735750ull);
}

}  // namespace
}  // namespace inkchart

// The flat-block mask test in both forms: the SSE2 compare (where the build
// has it) answers as the plain tests for every threshold, including those
// with the top bit set, and for amounts on both sides of each.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "driver/halftone/refine/refine_block_core.h"

namespace inkdrv::refine {
namespace {

TEST(RefineMaskForms, VectorAndPlainTestsAgree) {
    const uint16_t thresholds[] = {0, 1, 255, 4080, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
    const int32_t amounts[] = {INT32_MIN, -1, 0, 1, 2, 254, 255, 256, 4080, 4081, 0x7FFF, 0x8000, 0x8001,
                               0xFFFF, 0x10000, INT32_MAX};
    int checked = 0;
    uint16_t m[4];
    for (uint16_t a : thresholds)
        for (uint16_t b : thresholds)
            for (uint16_t c : thresholds)
                for (uint16_t d : thresholds) {
                    m[0] = a, m[1] = b, m[2] = c, m[3] = d;
                    for (int32_t amount : amounts) {
                        const uint32_t plain = mask_pass4<false>(m, amount);
                        ASSERT_EQ(mask_pass4<true>(m, amount), plain)
                            << a << ' ' << b << ' ' << c << ' ' << d << " amount " << amount;
                        ++checked;
                    }
                }
    // The plain answer itself, for one cell: bit j for entry j passed.
    const uint16_t cell[4] = {10, 0x8000, 9, 11};
    EXPECT_EQ(mask_pass4<false>(cell, 10), 0x4u);
    EXPECT_EQ(mask_pass4<false>(cell, 12), 0xDu);
    EXPECT_EQ(mask_pass4<false>(cell, 0x8001), 0xFu);
    EXPECT_EQ(mask_pass4<false>(cell, -1), 0x0u);
    EXPECT_EQ(checked, 8 * 8 * 8 * 8 * 16);
}

}  // namespace
}  // namespace inkdrv::refine

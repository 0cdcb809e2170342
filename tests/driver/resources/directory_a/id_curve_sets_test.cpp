// Data contract of the ID curve sets (911-934): every set the directory
// hands out holds 51 curves of 256 bytes that the head-ID correction can
// use as they stand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/resources/directory_a/directory_a.h"

namespace {

using inkdrv::ResourceBlob;

TEST(IdCurveSets, EveryListedSetMeetsTheCurveRules) {
    int sets = 0;
    uint32_t hash = 2166136261u;  // FNV-1a over every set, in id order
    for (size_t e = 0; e < inkdrv::resource_entry_count(); ++e) {
        const int id = inkdrv::resource_entries()[e].id;
        if (inkdrv::resource_entries()[e].group != inkdrv::kIdCurveSets) continue;
        SCOPED_TRACE(id);
        const ResourceBlob set = inkdrv::find_resource(id);
        ASSERT_NE(set.data, nullptr);
        ASSERT_EQ(set.size, 51u * 256);
        ++sets;
        const auto at = [&](int r, int x) { return static_cast<int>(set.data[r * 256 + x]); };
        for (int r = 0; r < 51; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(at(r, 0), 0);
            // Inputs raised and lowered, overall and among the mid-tones.
            int raised = 0, lowered = 0, mid_raised = 0, mid_lowered = 0;
            for (int x = 0; x < 256; ++x) {
                if (x > 0) {
                    ASSERT_GE(at(r, x), at(r, x - 1)) << x;
                }
                if (r == 25) {
                    ASSERT_EQ(at(r, x), x);
                }
                const int mid = x >= 64 && x < 192 ? 1 : 0;
                if (at(r, x) > x) {
                    ++raised;
                    mid_raised += mid;
                }
                if (at(r, x) < x) {
                    ++lowered;
                    mid_lowered += mid;
                }
            }
            if (r < 25) {
                // More ink for a light head: never less, full ink early.
                EXPECT_EQ(lowered, 0);
                EXPECT_GT(mid_raised, 0);
                EXPECT_EQ(at(r, 254), 255);
            } else if (r > 25) {
                // Less ink for a heavy head, full ink below 255.
                EXPECT_EQ(raised, 0);
                EXPECT_GT(mid_lowered, 0);
                EXPECT_LT(at(r, 255), 255);
            }
        }
        if (id == 911) {
            EXPECT_EQ(at(0, 128), 137);
            EXPECT_EQ(at(50, 128), 119);
            EXPECT_EQ(at(50, 255), 237);
        }
        for (size_t i = 0; i < set.size; ++i) hash = (hash ^ set.data[i]) * 16777619u;
    }
    EXPECT_EQ(sets, 20);
    // The generator writes the same bytes on every platform.
    EXPECT_EQ(hash, 0x4DA1C536u) << std::hex << hash;
}

}  // namespace

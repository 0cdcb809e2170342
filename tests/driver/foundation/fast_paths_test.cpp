// The one choice of the vector forms: the widest supported form unless the
// plain forms are forced, and back when the switch is released.
#include "driver/foundation/fast_paths.h"

#include <gtest/gtest.h>

namespace inkdrv {
namespace {

TEST(FastPaths, SupportIsALadderFromPlain) {
    EXPECT_TRUE(fast_path_supported(FastPath::kPlain));
    // A wider form implies the narrower ones, and a build without the SSE2
    // forms (32-bit) runs none.
    if (fast_path_supported(FastPath::kAvx2)) {
        EXPECT_TRUE(fast_path_supported(FastPath::kSse2));
    }
    if (!kFastPathSse2Built) {
        EXPECT_FALSE(fast_path_supported(FastPath::kSse2));
        EXPECT_FALSE(fast_path_supported(FastPath::kAvx2));
    }
}

TEST(FastPaths, ForcedPlainAndReleased) {
    const FastPath widest = fast_path_supported(FastPath::kAvx2)   ? FastPath::kAvx2
                            : fast_path_supported(FastPath::kSse2) ? FastPath::kSse2
                                                                   : FastPath::kPlain;
    EXPECT_EQ(fast_path(), widest);
    fast_path_force_plain(true);
    EXPECT_EQ(fast_path(), FastPath::kPlain);
    // Support is the processor's and does not follow the switch.
    EXPECT_TRUE(fast_path_supported(widest));
    fast_path_force_plain(false);
    EXPECT_EQ(fast_path(), widest);
}

}  // namespace
}  // namespace inkdrv

// The test side of the fast-path switch, linked into the suites of code with
// vector forms.  With INKDRV_FORCE_PLAIN=1 in the environment (CTest's
// `plain.` runs of those suites) every test runs the plain forms, on a
// processor that has the others, and must give the same bytes and digests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "driver/foundation/fast_paths.h"

namespace inkdrv::test {
namespace {

bool plain_requested() {
    const char* v = std::getenv("INKDRV_FORCE_PLAIN");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

class ForcePlainEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (plain_requested()) fast_path_force_plain(true);
    }
    void TearDown() override { fast_path_force_plain(false); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ForcePlainEnvironment);

// A run asked for the plain forms runs them; any other runs the widest the
// processor has.
TEST(FastPathSwitch, RunsTheRequestedForms) {
    if (plain_requested()) {
        EXPECT_EQ(fast_path(), FastPath::kPlain);
    } else {
        EXPECT_TRUE(fast_path_supported(fast_path()));
        if (fast_path_supported(FastPath::kSse2)) {
            EXPECT_NE(fast_path(), FastPath::kPlain);
        }
    }
}

}  // namespace
}  // namespace inkdrv::test

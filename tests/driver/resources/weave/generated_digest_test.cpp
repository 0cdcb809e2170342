// The generated weave tables (feed and dot-mask sequences, column tables)
// are pinned by their digests, so a generator whose output drifts between
// platforms, or changes unnoticed, fails here in either configuration.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "driver/resources/weave/weave_data.h"
#include "support/digest.h"

namespace inkdrv {
namespace {

TEST(GeneratedWeaveTables, DigestsArePinned) {
    struct Row {
        const char* name;
        const uint8_t* bytes;
        size_t size;
        size_t pinned_size;
        uint64_t pinned_digest;
    };
    using namespace weave_data;
    const Row rows[] = {
        {"feed sequences", kFeedSequenceList, kFeedSequenceListSize, 756, 0x07121f6df96d3f94ull},
        {"dot-mask sequences", kMaskSequenceList, kMaskSequenceListSize, 1450, 0x52e581657888d1faull},
        {"column tables, 1 bit", kColumnTables1Bit, kColumnTables1BitSize, 46082,
         0x962f8776054b2617ull},
        {"column tables, 2 bits", kColumnTables2Bit, kColumnTables2BitSize, 13314,
         0x9f75caf3c54d8217ull},
    };
    for (const Row& r : rows) {
        const uint64_t digest = test::Fnv1a(r.bytes, r.size);
        EXPECT_EQ(r.size, r.pinned_size) << r.name;
        EXPECT_EQ(digest, r.pinned_digest) << r.name << ": " << test::DigestLiteral(digest);
    }
}

}  // namespace
}  // namespace inkdrv

// The generated decision tables are pinned by their digests, so a generator
// whose output drifts (between platforms, or by an unnoticed change) fails
// here in either configuration.  A generated table without a row fails too,
// with the row to add.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "driver/resources/decision/decision_data.h"
#include "support/digest.h"

namespace inkdrv {
namespace {

struct PinnedTable {
    int id;
    size_t size;
    uint64_t digest;
};

constexpr PinnedTable kPinned[] = {
    {25021, 3832, 0x5021de355b9fbab3ull},
    {25041, 234, 0x3b03b468da0a420bull},
    {26001, 3832, 0xd67338c208de555full},
    {26020, 634, 0xad84da48a0877dbbull},
    {26021, 634, 0x82c2824c3e1de101ull},
    {26022, 634, 0x4c7b9f10c537f57eull},
    {26023, 634, 0x1ef0594d7b21d06eull},
    {26040, 634, 0xad84da48a0877dbbull},
    {26041, 634, 0x464d1cb0fdf71be6ull},
    {26042, 634, 0x650ad92ac8d1b869ull},
    {26043, 634, 0x1ef0594d7b21d06eull},
    {26051, 2260, 0x04f0e2ddef04b39eull},
    {26070, 3832, 0x8c06fb1ef996c1b3ull},
    {26080, 3832, 0x3873a168adb542a6ull},
};

TEST(GeneratedDecisionTables, DigestsArePinned) {
    for (size_t i = 0; i < decision::kGeneratedTableCount; ++i) {
        const decision::TableEntry& t = decision::kGeneratedTables[i];
        const uint64_t digest = test::Fnv1a(t.bytes, t.size);
        const PinnedTable* row = nullptr;
        for (const PinnedTable& p : kPinned) {
            if (p.id == t.id) row = &p;
        }
        if (row == nullptr) {
            ADD_FAILURE() << "no pinned row: {" << t.id << ", " << t.size << ", "
                          << test::DigestLiteral(digest) << "},";
            continue;
        }
        EXPECT_EQ(t.size, row->size) << "table " << t.id;
        EXPECT_EQ(digest, row->digest) << "table " << t.id << ": " << test::DigestLiteral(digest);
    }
    EXPECT_EQ(std::size(kPinned), decision::kGeneratedTableCount)
        << "a pinned table is no longer generated";
}

}  // namespace
}  // namespace inkdrv

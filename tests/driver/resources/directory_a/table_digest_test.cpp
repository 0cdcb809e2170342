// Every table directory A hands out is pinned by its digest, so a generator
// whose output drifts (between platforms, or by an unnoticed change) fails
// here in either configuration.  A table without a row fails too, with the
// row to add: each new table is pinned as it arrives.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "driver/resources/directory_a/directory_a.h"
#include "support/digest.h"

namespace inkdrv {
namespace {

struct PinnedTable {
    int id;
    size_t size;
    uint64_t digest;
};

constexpr PinnedTable kPinned[] = {
    {0, 12285, 0xbf611a40f3cf7ff1ull},  // print-mode text table
};

TEST(DirectoryATables, DigestsArePinned) {
    size_t present = 0;
    for (size_t i = 0; i < resource_entry_count(); ++i) {
        const int id = resource_entries()[i].id;
        const ResourceBlob blob = find_resource(id);
        if (blob.data == nullptr) continue;
        ++present;
        const uint64_t digest = test::Fnv1a(blob.data, blob.size);
        const PinnedTable* row = nullptr;
        for (const PinnedTable& p : kPinned) {
            if (p.id == id) row = &p;
        }
        if (row == nullptr) {
            ADD_FAILURE() << "no pinned row: {" << id << ", " << blob.size << ", "
                          << test::DigestLiteral(digest) << "},";
            continue;
        }
        EXPECT_EQ(blob.size, row->size) << "resource " << id;
        EXPECT_EQ(digest, row->digest) << "resource " << id << ": " << test::DigestLiteral(digest);
    }
    EXPECT_EQ(std::size(kPinned), present) << "a pinned table is no longer in the directory";
}

}  // namespace
}  // namespace inkdrv

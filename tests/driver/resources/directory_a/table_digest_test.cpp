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

// One expected result, keyed by resource id. Size and digest are compared separately, so a failure
// shows whether the length changed or only the contents.
struct PinnedTable {
    int id;
    size_t size;
    // What test::Fnv1a returns for the whole blob, header included. After an intended change to a
    // table, its new value can be copied from the failure message.
    uint64_t digest;
};

// The rows follow id order for the reader only, as the lookup scans them all. Ids that hand out
// equal bytes still need a row each: 30 and 31 carry the same digest, as do 55 and 59. The sizes
// follow from the formats, for instance 51 * 256 = 13056 for a curve set and 128 + 2 * (512 * 512
// + 2) = 524420 for mask 701.
constexpr PinnedTable kPinned[] = {
    {0, 12285, 0xbf611a40f3cf7ff1ull},  // print-mode text table
    // colour containers
    {11, 31080, 0xf8bbe94230b2da87ull},
    {12, 31080, 0xd8699cedaef071b2ull},
    {13, 31080, 0x2a7b5b24ff385fbfull},
    {14, 31080, 0x485d962e3efa1674ull},
    {15, 31080, 0x850a772270dc3282ull},
    {16, 31080, 0x415493d0f3074f45ull},
    {17, 31080, 0xebb28bc356a4f0c2ull},
    {18, 31080, 0xd95a5d979e8661a5ull},
    {19, 31080, 0xc308d36783e246f1ull},
    {20, 31080, 0x9120e32e5b0df286ull},
    {21, 31080, 0x35968b5d487e54e1ull},
    {22, 31080, 0xd96f9f8851269ab6ull},
    {23, 31080, 0x6267bc946c3fc31full},
    {24, 31080, 0x427404b96976f5a0ull},
    {25, 31080, 0xaa8aa3bc30d7091bull},
    {27, 31080, 0x76d2eef72070158aull},
    {28, 31080, 0x51714b826e4b5d8dull},
    {30, 31080, 0x2a3a761476319c97ull},
    {31, 31080, 0x2a3a761476319c97ull},
    {34, 31080, 0x7c6d60d28cc8ba16ull},
    {51, 30144, 0xbfea55d9ee3a8c7cull},
    {52, 29964, 0x4c6d6f7b8f41e9beull},
    {53, 30144, 0xb8ede24c7c6d74b6ull},
    {54, 30144, 0x5c04378e9dbd3ef9ull},
    {55, 30144, 0xb5ece7a5dcc4f0efull},
    {56, 30144, 0x7364d634258e93a1ull},
    {57, 30144, 0xc5ff7ab86d155712ull},
    {58, 30144, 0x48acb670e371f50dull},
    {59, 30144, 0xb5ece7a5dcc4f0efull},
    {60, 30144, 0xcda4b33ba348acbcull},
    {61, 30144, 0xc5ff7ab86d155712ull},
    {62, 30144, 0x48acb670e371f50dull},
    {63, 30144, 0x7993de7c3929dc69ull},
    {64, 29700, 0x1b032d5e335fbf84ull},
    {65, 30144, 0x1c5526780f69d55eull},
    {67, 30144, 0x40f62e016d772056ull},
    {68, 30144, 0x70a320a7dace1c41ull},
    {70, 30144, 0x1ecf9602f7dd7717ull},
    {71, 30144, 0x1ecf9602f7dd7717ull},
    {74, 30144, 0x0d5192c18e74c0e9ull},
    {111, 30560, 0x45aa308095133a5dull},
    {112, 30560, 0x875d690da9ce37b0ull},
    {113, 30560, 0x643efc5b4cee9f04ull},
    {114, 30560, 0x64c4793c1b233f10ull},
    {115, 30560, 0xa884c61d681c3cd1ull},
    {116, 30560, 0xaf3b97d1da8840b3ull},
    {117, 30560, 0xeaf38a2ac7ea2d70ull},
    {118, 30560, 0xc20b624fc54c2203ull},
    {119, 30560, 0xa884c61d681c3cd1ull},
    {120, 30560, 0x5d288b3862c4bc2aull},
    {121, 30560, 0xeaf38a2ac7ea2d70ull},
    {122, 30560, 0xc20b624fc54c2203ull},
    {123, 30560, 0xa6fc2f1bf36dd035ull},
    {124, 30560, 0x09398136dcf42f9full},
    {125, 30560, 0x98b3477334e96d8aull},
    {127, 30560, 0x34ae2c910ee0ac6bull},
    {128, 30560, 0xfc8302c537666aa2ull},
    {130, 30560, 0x41a3a2178844ca51ull},
    {131, 30560, 0x41a3a2178844ca51ull},
    {134, 30560, 0x9643db805c80d569ull},
    {200, 12, 0x6b944c4ac2e5ddf2ull},
    {201, 34, 0x71959fdbe2b7cc5cull},
    {202, 32772, 0xa9ee0d9991ecdf1dull},
    {203, 32772, 0x057cbfc918cbda19ull},
    {204, 65540, 0xda74c3bd83a61e72ull},
    {205, 32772, 0x8571d3da837c1095ull},
    {210, 3116, 0x5ac28841750095e3ull},
    {211, 3116, 0x8fc319f394b478b7ull},
    {214, 3116, 0x9be7bf762b8acc57ull},
    {220, 3116, 0xaead6c76a665bd91ull},
    {222, 3116, 0x136aca9b3067669dull},
    {230, 3116, 0xd2d5fd00dab5e675ull},
    {231, 3116, 0xacbd7ca4d158daacull},
    {234, 3116, 0x6c9973a685c8359bull},
    {235, 3116, 0xa8436b9f72d33909ull},
    {237, 3116, 0xd2c3599972fd6cfaull},
    {240, 3116, 0x6eb4472f165b8377ull},
    {241, 3116, 0x201e6d0f4ca3dc38ull},
    {242, 3116, 0xb09328f06cb4e5cfull},
    {260, 810, 0xff2fd25cc1cf5e84ull},
    {261, 810, 0xdadc456adc306a70ull},
    {262, 810, 0x84ee0ca4c83ea43full},
    {264, 810, 0x8e9c8f10ce157371ull},
    {270, 810, 0x38bf89b4a4cb0360ull},
    {272, 810, 0x5eca8eb16e4df11aull},
    {273, 810, 0x47587404a9e742ccull},
    {274, 810, 0x4bbd448b4d14aa71ull},
    {280, 810, 0x5cbd2a749d6a473full},
    {281, 810, 0x8c6d7584b50fe5c6ull},
    {282, 810, 0xadea7ef5eb8a0717ull},
    {283, 810, 0x6a91a31a1e4f7e8full},
    {284, 810, 0x8e77e5e6b54ff973ull},
    {287, 810, 0x1c2914d5d373e21dull},
    {290, 810, 0x04c2a023af7ca847ull},
    {291, 810, 0x2d5b00ea6972e960ull},
    {292, 810, 0xaec4ead489fd53d8ull},
    {293, 810, 0x04f58ea8e490a815ull},
    {411, 30560, 0xcb447e222d0ae8aaull},
    {412, 30560, 0x43918cf06bfc0417ull},
    {413, 30560, 0x9b4ac9cb3bfb12a7ull},
    {414, 30560, 0x822121892486783cull},
    {415, 30560, 0xf267868ce64ec50dull},
    {416, 30560, 0x938e3a232751991full},
    {417, 30560, 0x77606328833fcd8bull},
    {418, 30560, 0x955d8a942048aaf7ull},
    {419, 30560, 0xf267868ce64ec50dull},
    {420, 30560, 0xf50104f2e3cd386dull},
    {421, 30560, 0x77606328833fcd8bull},
    {422, 30560, 0x955d8a942048aaf7ull},
    {423, 30560, 0x19147448911f0f41ull},
    {424, 30560, 0xaef2367203984763ull},
    {425, 30560, 0x3d32dcbd238c549full},
    {427, 30560, 0x10a2708e5ff248cdull},
    {428, 30560, 0xb57f6a885ff24abaull},
    {430, 30560, 0x1a249a6ce756343cull},
    {431, 30560, 0x1a249a6ce756343cull},
    {434, 30560, 0x9597fd3175766d8aull},
    // dither masks
    {701, 524420, 0x843a47940c0fb608ull},
    {702, 262276, 0x330c3b0f464409e5ull},
    {703, 524420, 0x66a0045c35503edcull},
    {704, 262276, 0x3fb64c8fd297a94full},
    // ID curve sets
    {911, 13056, 0x1600c5c48bd5a454ull},
    {912, 13056, 0xe4a39f775e7f9a07ull},
    {913, 13056, 0x4e60a63385e477f8ull},
    {914, 13056, 0x0b2f8f94aa0d0b8aull},
    {915, 13056, 0x835a6b951f987a1full},
    {916, 13056, 0x58eedda99712b7afull},
    {917, 13056, 0x4211f5d94ec97a83ull},
    {918, 13056, 0x7dec959c0dc7cd7aull},
    {919, 13056, 0xe4a39f775e7f9a07ull},
    {920, 13056, 0x1eb657359b92f09aull},
    {921, 13056, 0xbc01c1f19d552cd3ull},
    {922, 13056, 0x3e326ffaabfba68full},
    {923, 13056, 0x0b2f8f94aa0d0b8aull},
    {924, 13056, 0x835a6b951f987a1full},
    {925, 13056, 0x58eedda99712b7afull},
    {927, 13056, 0x406c0e1f6a0ab05cull},
    {928, 13056, 0xdc72da92ffa87078ull},
    {930, 13056, 0x1eb657359b92f09aull},
    {931, 13056, 0xd8008b3acbc68585ull},
    {934, 13056, 0xe4fd78da2c9270f7ull},
    // ink-order records, head-ID parameter text
    {980, 29, 0x85cc7e47650dd637ull},
    {990, 317, 0xeaa7b35e27b33c0bull},
};

// Walks the directory rather than the pinned rows, so that a table nobody has pinned is noticed.
// The opposite case, a row whose table has gone, is left to the count after the loop. The checks
// inside the loop do not stop the test, so one run reports each table that drifted.
TEST(DirectoryATables, DigestsArePinned) {
    // Counts the entries that have a table, which may be fewer than the directory's entries.
    size_t present = 0;
    for (size_t i = 0; i < resource_entry_count(); ++i) {
        const int id = resource_entries()[i].id;
        const ResourceBlob blob = find_resource(id);
        // An entry without a table is not a failure by itself. It becomes one through the final
        // count if a row was already pinned for it.
        if (blob.data == nullptr) continue;
        // Counted before the row is looked up, so a table without a row raises the count too and
        // the closing comparison also fails for it.
        ++present;
        const uint64_t digest = test::Fnv1a(blob.data, blob.size);
        const PinnedTable* row = nullptr;
        // A plain scan with no early exit, so the last of two rows with the same id would win.
        // Such a doubled row does not go unnoticed, because it makes kPinned longer than the
        // number of tables.
        for (const PinnedTable& p : kPinned) {
            if (p.id == id) row = &p;
        }
        if (row == nullptr) {
            // The message has the form of a row of kPinned, braces and trailing comma included, so
            // it can be pasted into the table as it stands.
            ADD_FAILURE() << "no pinned row: {" << id << ", " << blob.size << ", "
                          << test::DigestLiteral(digest) << "},";
            // Needed because row is null here and the comparisons below read through it.
            continue;
        }
        EXPECT_EQ(blob.size, row->size) << "resource " << id;
        // The digest is compared even when the size already differs, so the message gives both new
        // values for the row in a single run.
        EXPECT_EQ(digest, row->digest) << "resource " << id << ": " << test::DigestLiteral(digest);
    }
    // Compares the 144 rows with the tables found. If one table vanished while an unpinned one
    // appeared, the two counts would still agree, but the missing row has then already failed
    // inside the loop.
    EXPECT_EQ(std::size(kPinned), present) << "a pinned table is no longer in the directory";
}

}  // namespace
}  // namespace inkdrv

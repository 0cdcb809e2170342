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
    // colour containers
    {11, 31080, 0x9a474d2b06afd820ull},
    {12, 31080, 0x05025ab5bf562589ull},
    {13, 31080, 0x19ca09f3a48c10b3ull},
    {14, 31080, 0xe3ab3b8c6e02d9f1ull},
    {15, 31080, 0xfff51ba0025c36dbull},
    {16, 31080, 0x338fe2486b8475a3ull},
    {17, 31080, 0x3190968cfdf10236ull},
    {18, 31080, 0x8741295e3e85e165ull},
    {19, 31080, 0x5060c08adafa12c3ull},
    {20, 31080, 0x289295a0f550ca1cull},
    {21, 31080, 0x1e4c465c7175800cull},
    {22, 31080, 0xfd62bcc471f4817eull},
    {23, 31080, 0x66d6ef71b5550cf2ull},
    {24, 31080, 0xdc9f29e7c649093dull},
    {25, 31080, 0xbdaaf22503a1c525ull},
    {27, 31080, 0xf9c6593aa0e46c20ull},
    {28, 31080, 0xde666fab40f79e32ull},
    {30, 31080, 0x06095fa06c8c1631ull},
    {31, 31080, 0x06095fa06c8c1631ull},
    {34, 31080, 0x35236947ace078d1ull},
    {51, 30144, 0x9492b24ea85e84b7ull},
    {52, 29964, 0x294aad9ff6fe1faaull},
    {53, 30144, 0x7e1a02f0ac6e3956ull},
    {54, 30144, 0x47d4d9e8b1431925ull},
    {55, 30144, 0xf0a8468b6806198bull},
    {56, 30144, 0xc7fb6aa51efb5936ull},
    {57, 30144, 0xf511e86fcd6c58ecull},
    {58, 30144, 0xc202397c40f015a9ull},
    {59, 30144, 0x5a2f6ef1e48a6e8eull},
    {60, 30144, 0x2966554cc9d642d9ull},
    {61, 30144, 0xd19ec574fb0b90beull},
    {62, 30144, 0x1cabd4846122bbb7ull},
    {63, 30144, 0x92fc8ff6f41c345cull},
    {64, 29700, 0x0f8715f9accb4081ull},
    {65, 30144, 0x04707b5abf47dc19ull},
    {67, 30144, 0xe995a8c16f04b2edull},
    {68, 30144, 0x4b7ff93b59da225full},
    {70, 30144, 0xe9b026962c680b4dull},
    {71, 30144, 0xe9b026962c680b4dull},
    {74, 30144, 0x3c5e6464317996a0ull},
    {111, 30560, 0xefe0a99643a9dae9ull},
    {112, 30560, 0x169313c9791ffec8ull},
    {113, 30560, 0xb9cfc648d383be32ull},
    {114, 30560, 0x6cec8c9d197e05d3ull},
    {115, 30560, 0xa6140b1051ee8c28ull},
    {116, 30560, 0xa21ef8b3ed14ed36ull},
    {117, 30560, 0x2603ee2e03eb73daull},
    {118, 30560, 0xfdf2ac873fdcc5ffull},
    {119, 30560, 0x8e13168aae47c896ull},
    {120, 30560, 0x425cf3b82d84672dull},
    {121, 30560, 0xc2733dd3be1ef6faull},
    {122, 30560, 0x215d418fea277fadull},
    {123, 30560, 0x541472365179c18full},
    {124, 30560, 0xad021f1abc2327b3ull},
    {125, 30560, 0x8caf99baf702d88dull},
    {127, 30560, 0x6d85847288bd425aull},
    {128, 30560, 0x8dec87810bf21f56ull},
    {130, 30560, 0x86736e5abd17a3a5ull},
    {131, 30560, 0x86736e5abd17a3a5ull},
    {134, 30560, 0x51811c589a0daaecull},
    {200, 12, 0x6b944c4ac2e5ddf2ull},
    {201, 34, 0x71959fdbe2b7cc5cull},
    {202, 32772, 0xa9ee0d9991ecdf1dull},
    {203, 32772, 0x057cbfc918cbda19ull},
    {204, 65540, 0xda74c3bd83a61e72ull},
    {205, 32772, 0x8571d3da837c1095ull},
    {210, 3116, 0x5ac28841750095e3ull},
    {211, 3116, 0xb5b4bcd0b048f6ffull},
    {214, 3116, 0xfcf50f62023b0afeull},
    {220, 3116, 0x5fba5e00b0b03352ull},
    {222, 3116, 0x303d4cb407b3ef6eull},
    {230, 3116, 0x35b9eb5d9dd7726dull},
    {231, 3116, 0x96ae651015e0e0e6ull},
    {234, 3116, 0x6a9fd12f00635aa7ull},
    {235, 3116, 0x0bddacd1947c69e5ull},
    {237, 3116, 0xd2dfc75d274d1c58ull},
    {240, 3116, 0x3f4b7e26c1758d39ull},
    {241, 3116, 0x71cd193195fe596dull},
    {242, 3116, 0x238bc7dbb4ef4483ull},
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
    {411, 30560, 0x8096481059d60eaaull},
    {412, 30560, 0x995375ae4baf16bfull},
    {413, 30560, 0x91937fb3e435f60bull},
    {414, 30560, 0xb067e2651e1a5635ull},
    {415, 30560, 0x7014066845a65f53ull},
    {416, 30560, 0x4e1d7112c628d6e3ull},
    {417, 30560, 0xf768b16e250a56b4ull},
    {418, 30560, 0xf0141d9ed35df5e1ull},
    {419, 30560, 0x8d61a1249f67e493ull},
    {420, 30560, 0x0cad9557b0bc0b1full},
    {421, 30560, 0xd49a64da70765c80ull},
    {422, 30560, 0x689063a55a165875ull},
    {423, 30560, 0xd59f70af1998f5a6ull},
    {424, 30560, 0x76ad53153f67871cull},
    {425, 30560, 0xb4160c2f7ae80b8eull},
    {427, 30560, 0x8ed56b61ffd80365ull},
    {428, 30560, 0x1d9340c0386e6b55ull},
    {430, 30560, 0x2cd06eef3e2ff422ull},
    {431, 30560, 0x2cd06eef3e2ff422ull},
    {434, 30560, 0x2121958dd7449d69ull},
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

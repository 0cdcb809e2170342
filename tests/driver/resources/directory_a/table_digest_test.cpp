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
    {11, 31080, 0x1b2dd268298c4547ull},
    {12, 31080, 0xc3ce149af0138b54ull},
    {13, 31080, 0x807e61cfbf9b7226ull},
    {14, 31080, 0x12e77d9105dd2e7aull},
    {15, 31080, 0x962d4d833c1f9ea3ull},
    {16, 31080, 0x5abeee6a8bb0b223ull},
    {17, 31080, 0xff37dfef1a2ec7b1ull},
    {18, 31080, 0xb0eb26f3a021cb5bull},
    {19, 31080, 0x97571023487bd734ull},
    {20, 31080, 0xf8e271f76c57d490ull},
    {21, 31080, 0xb8ac9589d4507f5eull},
    {22, 31080, 0x6ec1e071701bb06cull},
    {23, 31080, 0x2a943509bfcabdbfull},
    {24, 31080, 0x4554ea9a23f831edull},
    {25, 31080, 0x62b2e8a7aadd826cull},
    {27, 31080, 0x66b5bd899cfbe24dull},
    {28, 31080, 0x219eee62b35f77b5ull},
    {30, 31080, 0x98dbcac452a09c89ull},
    {31, 31080, 0x98dbcac452a09c89ull},
    {34, 31080, 0xe8e95f78765c9303ull},
    {51, 30144, 0xbeee2b75dd9c6714ull},
    {52, 29964, 0xeb8cdf915ff68843ull},
    {53, 30144, 0x86843fa23b80fe40ull},
    {54, 30144, 0x86a1e4c252679df6ull},
    {55, 30144, 0x078e5e3626eb95ebull},
    {56, 30144, 0xedebf0a74fdc8ecfull},
    {57, 30144, 0xe8d07be285fc8c80ull},
    {58, 30144, 0x989fd5b300575ac0ull},
    {59, 30144, 0x078e5e3626eb95ebull},
    {60, 30144, 0x5e955b8be1a5bd9dull},
    {61, 30144, 0xe8d07be285fc8c80ull},
    {62, 30144, 0x989fd5b300575ac0ull},
    {63, 30144, 0xfa65467fa5e3cbdaull},
    {64, 29700, 0xa24287446184481full},
    {65, 30144, 0xf19cb95c87bedbbfull},
    {67, 30144, 0xee2610cb591d971cull},
    {68, 30144, 0x1a8880bcb0294407ull},
    {70, 30144, 0x7e76c6180433fc74ull},
    {71, 30144, 0x7e76c6180433fc74ull},
    {74, 30144, 0xf36f584ac5713517ull},
    {111, 30560, 0xabede5d9844b71e1ull},
    {112, 30560, 0x42da96bdb5401002ull},
    {113, 30560, 0x2933336017318533ull},
    {114, 30560, 0xbee0ed0387181f40ull},
    {115, 30560, 0xe7706beff2cd79c5ull},
    {116, 30560, 0x4206c7218b9b0cc2ull},
    {117, 30560, 0x8adba21b8ccfb574ull},
    {118, 30560, 0x3c229867d674c4c8ull},
    {119, 30560, 0xe7706beff2cd79c5ull},
    {120, 30560, 0xdf11b6f28de1dd1dull},
    {121, 30560, 0x8adba21b8ccfb574ull},
    {122, 30560, 0x3c229867d674c4c8ull},
    {123, 30560, 0x4ed0d7f4d2348a9aull},
    {124, 30560, 0x665bc043d31fb757ull},
    {125, 30560, 0xf4548db6d921dfa8ull},
    {127, 30560, 0xf467e59f7dd34ccaull},
    {128, 30560, 0x0ac2ec17c4e34e63ull},
    {130, 30560, 0xf5c1484c93fa1a5eull},
    {131, 30560, 0xf5c1484c93fa1a5eull},
    {134, 30560, 0x9e23e27430fd468cull},
    {200, 12, 0x6b944c4ac2e5ddf2ull},
    {201, 34, 0x71959fdbe2b7cc5cull},
    {202, 32772, 0xa9ee0d9991ecdf1dull},
    {203, 32772, 0x057cbfc918cbda19ull},
    {204, 65540, 0xda74c3bd83a61e72ull},
    {205, 32772, 0x8571d3da837c1095ull},
    {210, 3116, 0x5ac28841750095e3ull},
    {211, 3116, 0x8fc319f394b478b7ull},
    {214, 3116, 0xe75bec872772b8e5ull},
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
    {411, 30560, 0xa4bac149bb447e30ull},
    {412, 30560, 0xaf1ea94694dc1893ull},
    {413, 30560, 0xe702edb4639a53f7ull},
    {414, 30560, 0x0f2352cb3af36ecfull},
    {415, 30560, 0x8602b1d8f3bf81c7ull},
    {416, 30560, 0xa4396d76a2ef883bull},
    {417, 30560, 0xee3c9f2c1c067a23ull},
    {418, 30560, 0xfde7cd1a35ad1a2dull},
    {419, 30560, 0x8602b1d8f3bf81c7ull},
    {420, 30560, 0x37d01b0e9ae66c83ull},
    {421, 30560, 0xee3c9f2c1c067a23ull},
    {422, 30560, 0xfde7cd1a35ad1a2dull},
    {423, 30560, 0xe16c411d752a558eull},
    {424, 30560, 0x8bc869a5531ade33ull},
    {425, 30560, 0x624592e4fd309cfdull},
    {427, 30560, 0x0f66168474e71e0aull},
    {428, 30560, 0x1a771d6534e87b4bull},
    {430, 30560, 0xba8699f69d5250d8ull},
    {431, 30560, 0xba8699f69d5250d8ull},
    {434, 30560, 0x1e8b31f16d59443bull},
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

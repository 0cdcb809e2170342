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
    {11, 31080, 0x17467914c2a6ff9aull},
    {12, 31080, 0x9bc9e712e411d7e3ull},
    {13, 31080, 0xc890dedc150032f7ull},
    {14, 31080, 0xffbf2739b4b32348ull},
    {15, 31080, 0xe819247b76751198ull},
    {16, 31080, 0x707d05397223ae77ull},
    {17, 31080, 0xbd1bce6fa1042392ull},
    {18, 31080, 0x935a55af25a5acf4ull},
    {19, 31080, 0xa1fb153cf6808a2bull},
    {20, 31080, 0xaf9de9a2aeb9d9a3ull},
    {21, 31080, 0x4393644b40004af1ull},
    {22, 31080, 0x5c937126641e8477ull},
    {23, 31080, 0x48dfa62a218be035ull},
    {24, 31080, 0xe5299dd9b666fc0dull},
    {25, 31080, 0xf03113b3c615cb19ull},
    {27, 31080, 0x150a77addca69b4full},
    {28, 31080, 0x6387edff16721e0cull},
    {30, 31080, 0x88dbcfa7ea65a488ull},
    {31, 31080, 0x88dbcfa7ea65a488ull},
    {34, 31080, 0x63f5d01efface6ddull},
    {51, 30144, 0x6afbbcdf28b073bfull},
    {52, 29964, 0xab9cd9a91db7b2cfull},
    {53, 30144, 0x02c660c101bf1fdfull},
    {54, 30144, 0x3112dfcddf56432dull},
    {55, 30144, 0x8b2083b9ce40adb6ull},
    {56, 30144, 0xb2fad3e323122b96ull},
    {57, 30144, 0x6656443970aea795ull},
    {58, 30144, 0x998e687084279371ull},
    {59, 30144, 0x8b2083b9ce40adb6ull},
    {60, 30144, 0x6bdf4cbb94601ea0ull},
    {61, 30144, 0x6656443970aea795ull},
    {62, 30144, 0x998e687084279371ull},
    {63, 30144, 0x2e651e24839e732dull},
    {64, 29700, 0x8595539a90f88e06ull},
    {65, 30144, 0x4306476fdacc936bull},
    {67, 30144, 0x12a1fcaedb3a1d2bull},
    {68, 30144, 0x498ede303f3b4a43ull},
    {70, 30144, 0x4e6d306221cc30bcull},
    {71, 30144, 0x4e6d306221cc30bcull},
    {74, 30144, 0x5b4aa2df3e4645efull},
    {111, 30560, 0x36a8fd2ae14c3253ull},
    {112, 30560, 0x8709276089d11104ull},
    {113, 30560, 0x05abb521d1c1c3d5ull},
    {114, 30560, 0x5d2a1100b551243full},
    {115, 30560, 0x66baed5ea15a16abull},
    {116, 30560, 0xba8d1fbb35576f7cull},
    {117, 30560, 0x188ddb87a6f3de48ull},
    {118, 30560, 0x113d2e384caa99cdull},
    {119, 30560, 0x66baed5ea15a16abull},
    {120, 30560, 0x7d6fad9f59f9130dull},
    {121, 30560, 0x188ddb87a6f3de48ull},
    {122, 30560, 0x113d2e384caa99cdull},
    {123, 30560, 0x8d9d1786a0ad902full},
    {124, 30560, 0xc5e293397de3843cull},
    {125, 30560, 0xc821048e3d608a8aull},
    {127, 30560, 0x4e42876257d75eaeull},
    {128, 30560, 0x5f2c34d7837fb693ull},
    {130, 30560, 0x4fbd0ca88d9f64c1ull},
    {131, 30560, 0x4fbd0ca88d9f64c1ull},
    {134, 30560, 0x0b3b49c7f8dcf5c2ull},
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
    {411, 30560, 0x1dc4e1b1413a1e6full},
    {412, 30560, 0x2990050a550ede32ull},
    {413, 30560, 0xa54d1b727ac6279full},
    {414, 30560, 0xb4e6caa8d5a00e38ull},
    {415, 30560, 0x6f275206152da061ull},
    {416, 30560, 0xa1af8185988381bfull},
    {417, 30560, 0x0c41e21d8e977550ull},
    {418, 30560, 0x76e207e5be82973dull},
    {419, 30560, 0x6f275206152da061ull},
    {420, 30560, 0xf9b19bff0308da85ull},
    {421, 30560, 0x0c41e21d8e977550ull},
    {422, 30560, 0x76e207e5be82973dull},
    {423, 30560, 0x5673a7f801bd120aull},
    {424, 30560, 0x4f76bc7977f1b6b2ull},
    {425, 30560, 0xe1131d66ce6d83d8ull},
    {427, 30560, 0x45cba6207f4d8550ull},
    {428, 30560, 0x1ae191d1dde4f816ull},
    {430, 30560, 0x4ed80ab1678e3bd5ull},
    {431, 30560, 0x4ed80ab1678e3bd5ull},
    {434, 30560, 0xf4f265053d44e497ull},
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

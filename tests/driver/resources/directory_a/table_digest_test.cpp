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
    {11, 31080, 0xf8bbe94230b2da87ull},
    {12, 31080, 0xd8699cedaef071b2ull},
    {13, 31080, 0x2a7b5b24ff385fbfull},
    {14, 31080, 0x30b5ccbfc71e1c3dull},
    {15, 31080, 0x5b842bcea4fa404eull},
    {16, 31080, 0xa1e6143addaf0530ull},
    {17, 31080, 0x5c4ae7126b2cceabull},
    {18, 31080, 0xe6a0f094bf0fd041ull},
    {19, 31080, 0x7c7435f1ec5f23b1ull},
    {20, 31080, 0xbfc2a698b37bde17ull},
    {21, 31080, 0x81919cdd641d254cull},
    {22, 31080, 0x1fad04ec7fba41beull},
    {23, 31080, 0x41adb78aac7f77e7ull},
    {24, 31080, 0x7da03c7af4d4f339ull},
    {25, 31080, 0x7ff6477a35d9e2c8ull},
    {27, 31080, 0xa2954485651c2b96ull},
    {28, 31080, 0xf71c5dc28b758beaull},
    {30, 31080, 0xfd514ffceaf55b26ull},
    {31, 31080, 0xfd514ffceaf55b26ull},
    {34, 31080, 0xa8f75f233c498d6full},
    {51, 30144, 0xbfea55d9ee3a8c7cull},
    {52, 29964, 0x4c6d6f7b8f41e9beull},
    {53, 30144, 0xb8ede24c7c6d74b6ull},
    {54, 30144, 0x6952cd64160b3490ull},
    {55, 30144, 0x6e9d4c494cf3896full},
    {56, 30144, 0xa1bbd2b535efac71ull},
    {57, 30144, 0x0f8fc680b87e4a91ull},
    {58, 30144, 0xcf8ed9043f13d3a0ull},
    {59, 30144, 0x6e9d4c494cf3896full},
    {60, 30144, 0x88af1e155337a90dull},
    {61, 30144, 0x0f8fc680b87e4a91ull},
    {62, 30144, 0xcf8ed9043f13d3a0ull},
    {63, 30144, 0x15a024331f56ec23ull},
    {64, 29700, 0x4b15a1f0e20fb145ull},
    {65, 30144, 0xfe8b7c35bd135e49ull},
    {67, 30144, 0x6d20321211e4f747ull},
    {68, 30144, 0x1b7a08d8561f7ccbull},
    {70, 30144, 0x549ba1557a529843ull},
    {71, 30144, 0x549ba1557a529843ull},
    {74, 30144, 0x8d2a6f3484a44de4ull},
    {111, 30560, 0x45aa308095133a5dull},
    {112, 30560, 0x875d690da9ce37b0ull},
    {113, 30560, 0x643efc5b4cee9f04ull},
    {114, 30560, 0x5192334fe05c9809ull},
    {115, 30560, 0x54f0a492d517db09ull},
    {116, 30560, 0x3e3fc779e6f1e43full},
    {117, 30560, 0x3875be419c1f43aeull},
    {118, 30560, 0xe288f784b8d57d51ull},
    {119, 30560, 0x54f0a492d517db09ull},
    {120, 30560, 0x91eaf6dc4eb9ef86ull},
    {121, 30560, 0x3875be419c1f43aeull},
    {122, 30560, 0xe288f784b8d57d51ull},
    {123, 30560, 0x12ae9e269189c34dull},
    {124, 30560, 0x88f9c7a3ddbf9eadull},
    {125, 30560, 0x0fada40b8a869c19ull},
    {127, 30560, 0x7fc43abbedebf19eull},
    {128, 30560, 0x6845a01816256df9ull},
    {130, 30560, 0xa99d0481ed9ab703ull},
    {131, 30560, 0xa99d0481ed9ab703ull},
    {134, 30560, 0x4ed128fd5ebc1e03ull},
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
    {414, 30560, 0x132a2aa12dc23aa3ull},
    {415, 30560, 0x3b5c40f5af3ce936ull},
    {416, 30560, 0x00a8422df3b6a486ull},
    {417, 30560, 0x16bc63682076a5f5ull},
    {418, 30560, 0x2eaf3ef0cbad619full},
    {419, 30560, 0x3b5c40f5af3ce936ull},
    {420, 30560, 0x70a9ac7f5286c22dull},
    {421, 30560, 0x16bc63682076a5f5ull},
    {422, 30560, 0x2eaf3ef0cbad619full},
    {423, 30560, 0x8c6ae0b0828de96aull},
    {424, 30560, 0xfc8c1333c7bf4be0ull},
    {425, 30560, 0xa493226c48d9586full},
    {427, 30560, 0xe70e9ea71e719024ull},
    {428, 30560, 0x984e36c7b89284c6ull},
    {430, 30560, 0xd9c24987339dfccdull},
    {431, 30560, 0xd9c24987339dfccdull},
    {434, 30560, 0xf2a2f019f2741e51ull},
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

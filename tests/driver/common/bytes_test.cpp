/*
 * Pins the byte order of the integer writers and checks that the readers undo them.
 */
#include "driver/common/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace inkdrv {
namespace {

TEST(Bytes, LittleAndBigEndianRoundTrip) {
    std::array<uint8_t, 4> b{};
    write_le32(b.data(), 0x12345678u);
    EXPECT_EQ(b, (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(read_le32(b.data()), 0x12345678u);
    // 2026 is 0x07EA, so big-endian order puts 0x07 first.
    write_be16(b.data(), 2026);
    EXPECT_EQ(b[0], 0x07);
    EXPECT_EQ(b[1], 0xEA);
    EXPECT_EQ(read_be16(b.data()), 2026);
    // The signed reader must sign-extend: 0xFFFF is -1, not 65535.
    write_le16(b.data(), 0xFFFF);
    EXPECT_EQ(read_le16s(b.data()), -1);
}

}  // namespace
}  // namespace inkdrv

/*
 * Checks that the byte helpers store and load 16 and 32 bit values in the stated byte order,
 * signed reads included.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace inkdrv {
namespace {

TEST(Bytes, LittleAndBigEndianRoundTrip) {
    std::array<uint8_t, 4> b{};
    write_le32(b.data(), 0x12345678u);
    EXPECT_EQ(b, (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(read_le32(b.data()), 0x12345678u);
    // 2026 is 0x07EA, so the high byte 0x07 has to come first.
    write_be16(b.data(), 2026);
    EXPECT_EQ(b[0], 0x07);
    EXPECT_EQ(b[1], 0xEA);
    EXPECT_EQ(read_be16(b.data()), 2026);
    write_le16(b.data(), 0xFFFF);
    EXPECT_EQ(read_le16s(b.data()), -1);
    // Signed big-endian: most significant byte first.
    const uint8_t be[4] = {0x01, 0x2C, 0xFE, 0xD4};
    EXPECT_EQ(read_be16s(be), 300);
    EXPECT_EQ(read_be16s(be + 2), -300);
}

}  // namespace
}  // namespace inkdrv

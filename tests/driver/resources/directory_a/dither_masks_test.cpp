// Data contract of the dither masks 701-704: the header the Refine engine's
// mask reader takes, and thresholds that tile as its band halftoners read
// them (every value 0..4080, 4080 once, two trailing copies).
#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {
namespace {

// Room for the longest list, seven x,y pairs. Shorter lists leave the rest zero, and the check
// reads only the first four pairs of "four" and six of "six". The empty "seven" of 703 and 704
// therefore demands seven zero pairs in the header.
struct Offsets {
    int16_t xy[7][2];
};

TEST(DirectoryADitherMasks, HeadersAndThresholds) {
    const struct {
        int id, w, h, hf, vf;
        Offsets four, six, seven;
    } masks[] = {
        {701, 512, 512, 1, 1,
         {{{128, 128}, {384, 384}, {256, 256}, {0, 0}}},
         {{{256, 64}, {384, 192}, {328, 320}, {0, 0}, {320, 128}, {64, 256}}},
         {{{256, 64}, {384, 192}, {328, 320}, {0, 0}, {320, 128}, {64, 256}, {192, 384}}}},
        {702, 512, 256, 2, 1,
         {{{128, 64}, {384, 192}, {256, 128}, {0, 0}}},
         {{{256, 32}, {384, 96}, {328, 160}, {0, 0}, {320, 64}, {64, 128}}},
         {{{256, 32}, {384, 96}, {328, 160}, {0, 0}, {320, 64}, {64, 128}, {192, 192}}}},
        {703, 1024, 256, 4, 1,
         {{{64, 128}, {192, 192}, {320, 64}, {0, 0}}},
         {{{128, 160}, {256, 32}, {384, 96}, {0, 0}, {0, 0}, {0, 0}}},
         {}},
        {704, 256, 512, 1, 2,
         {{{32, 256}, {96, 384}, {160, 128}, {0, 0}}},
         {{{64, 320}, {128, 64}, {192, 192}, {0, 0}, {0, 0}, {0, 0}}},
         {}},
    };
    for (const auto& m : masks) {
        SCOPED_TRACE(m.id);
        const ResourceBlob blob = find_resource(m.id);
        ASSERT_NE(blob.data, nullptr);
        const uint8_t* r = blob.data;
        const size_t n = static_cast<size_t>(m.w) * m.h;
        // 128 header bytes, then n thresholds and two extra ones of two bytes each: 701 gives 128
        // + 2 * 262146 = 524420. It is an ASSERT because the reads below rely on this length.
        ASSERT_EQ(blob.size, 128 + 2 * (n + 2));
        EXPECT_EQ(read_le16(r), 132);
        // This word and the one before it are the high and low halves of the blob's size: for 701,
        // 8 * 65536 + 132 = 524420.
        EXPECT_EQ(read_le16(r + 2), n * 2 / 65536);
        EXPECT_EQ(read_be32(r + 4), 0xCFF92E47u);
        EXPECT_EQ(r[8], 3);
        EXPECT_EQ(r[9], 1);
        EXPECT_EQ(read_le16s(r + 10), 128);
        EXPECT_EQ(read_le16(r + 12), m.w);
        EXPECT_EQ(read_le16(r + 14), m.h);
        EXPECT_EQ(read_le16(r + 16), 4080);
        EXPECT_EQ(read_le16(r + 18), 0);
        EXPECT_EQ(r[20], m.hf);
        EXPECT_EQ(r[21], m.vf);
        EXPECT_EQ(r[22], 2);
        EXPECT_EQ(r[23], 0);
        EXPECT_EQ(r[24], 2);
        EXPECT_EQ(r[25], 1);
        EXPECT_EQ(r[26], 0x11);
        // The three offset lists lie back to back at bytes 31 to 46, 47 to 70 and 71 to 98, with y
        // two bytes after x. They start at an odd address, so they are read bytewise.
        for (int k = 0; k < 7; ++k) {
            if (k < 4) {
                EXPECT_EQ(read_le16s(r + 31 + 4 * k), m.four.xy[k][0]) << "four " << k;
                EXPECT_EQ(read_le16s(r + 33 + 4 * k), m.four.xy[k][1]) << "four " << k;
            }
            if (k < 6) {
                EXPECT_EQ(read_le16s(r + 47 + 4 * k), m.six.xy[k][0]) << "six " << k;
                EXPECT_EQ(read_le16s(r + 49 + 4 * k), m.six.xy[k][1]) << "six " << k;
            }
            EXPECT_EQ(read_le16s(r + 71 + 4 * k), m.seven.xy[k][0]) << "seven " << k;
            EXPECT_EQ(read_le16s(r + 73 + 4 * k), m.seven.xy[k][1]) << "seven " << k;
        }
        for (int i = 27; i < 31; ++i) EXPECT_EQ(r[i], 0) << i;
        for (int i = 99; i < 128; ++i) EXPECT_EQ(r[i], 0) << i;

        std::vector<int> count(4081, 0);
        for (size_t i = 0; i < n; ++i) {
            const int v = read_le16(r + 128 + 2 * i);
            // Must stop the test, since v is the index into count on the next line.
            ASSERT_LE(v, 4080) << "entry " << i;
            ++count[static_cast<size_t>(v)];
        }
        for (int v = 0; v <= 4080; ++v) ASSERT_GT(count[static_cast<size_t>(v)], 0) << "value " << v;
        EXPECT_EQ(count[4080], 1);
        EXPECT_EQ(read_le16(r + 128 + 2 * n), read_le16(r + 128));
        EXPECT_EQ(read_le16(r + 128 + 2 * n + 2), read_le16(r + 130));
        // Blue noise, not a ramp: the mean of every 16 x 16 tile (one row pair
        // is 2w entries) stays near the middle of the range.
        for (int ty = 0; ty < m.h; ty += 16) {
            // Entries of two neighbouring rows alternate, so the even row start plus 2x plus the
            // row's parity finds a pixel. With w = 512, x = 5, y = 3 the entry is 512 * 2 + 10 + 1
            // = 1035. The mean may lie from 1640 to 2440.
            for (int tx = 0; tx < m.w; tx += 16) {
                long sum = 0;
                for (int y = ty; y < ty + 16; ++y)
                    for (int x = tx; x < tx + 16; ++x)
                        sum += read_le16(r + 128 + 2 * (static_cast<size_t>(m.w) * (y - (y & 1)) + 2 * x + (y & 1)));
                const double mean = static_cast<double>(sum) / 256;
                ASSERT_NEAR(mean, 2040, 400) << "tile " << tx << "," << ty;
            }
        }
    }
}

}  // namespace
}  // namespace inkdrv

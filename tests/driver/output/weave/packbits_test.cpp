// PackBits encoder: worked vectors, run limits and a round trip through an
// independent decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/output/weave/weave_packbits.h"

namespace inkdrv {
namespace {

std::vector<uint8_t> encode(const std::vector<uint8_t>& in, int threshold) {
    std::vector<uint8_t> out(in.size() * 2 + 16, 0xEE);
    const size_t n = packbits_encode(in.data(), out.data(), in.size(), 1, threshold);
    EXPECT_EQ(n, packbits_encode(in.data(), nullptr, in.size(), 0, threshold));
    out.resize(n);
    return out;
}

// Decoder written from the TIFF description alone.  Reports the largest
// literal run seen and whether the reserved control 0x80 appeared.
struct Decoded {
    std::vector<uint8_t> bytes;
    size_t longest_literal = 0;
    bool saw_0x80 = false;
    bool overrun = false;
};

Decoded decode(const std::vector<uint8_t>& in) {
    Decoded d;
    size_t i = 0;
    while (i < in.size()) {
        const int8_t c = static_cast<int8_t>(in[i++]);
        if (c >= 0) {
            const size_t n = static_cast<size_t>(c) + 1;
            if (i + n > in.size()) {
                d.overrun = true;
                break;
            }
            d.longest_literal = std::max(d.longest_literal, n);
            d.bytes.insert(d.bytes.end(), in.begin() + static_cast<long>(i),
                           in.begin() + static_cast<long>(i + n));
            i += n;
        } else if (c == -128) {
            d.saw_0x80 = true;
        } else {
            if (i >= in.size()) {
                d.overrun = true;
                break;
            }
            d.bytes.insert(d.bytes.end(), static_cast<size_t>(1 - c), in[i++]);
        }
    }
    return d;
}

TEST(PackBits, WorkedVectors) {
    EXPECT_EQ(encode({0, 0, 0, 0, 0x41, 0x42}, -3),
              (std::vector<uint8_t>{0xFD, 0x00, 0x01, 0x41, 0x42}));
    EXPECT_EQ(encode(std::vector<uint8_t>(200, 0x5A), -3),
              (std::vector<uint8_t>{0x81, 0x5A, 0xB9, 0x5A}));
    // Runs shorter than the threshold join the literal; a tail shorter than
    // the threshold is one literal.
    EXPECT_EQ(encode({1, 1, 2, 3, 3, 3, 4, 4}, -3),
              (std::vector<uint8_t>{0x02, 1, 1, 2, 0xFE, 3, 0x01, 4, 4}));
    EXPECT_EQ(encode({7}, -3), (std::vector<uint8_t>{0x00, 7}));
    EXPECT_TRUE(encode({}, -3).empty());
}

TEST(PackBits, LiteralRunsStayBelow128Bytes) {
    std::vector<uint8_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> enc = encode(ramp, -3);
    // 1000 distinct neighbours: seven literals of 127 and one of 111.
    ASSERT_EQ(enc.size(), 1000u + 8u);
    EXPECT_EQ(enc[0], 126);
    EXPECT_EQ(enc[128], 126);
    const Decoded d = decode(enc);
    EXPECT_EQ(d.bytes, ramp);
    EXPECT_EQ(d.longest_literal, 127u);
    EXPECT_FALSE(d.saw_0x80);
}

TEST(PackBits, RandomRoundTripThroughIndependentDecoder) {
    std::mt19937 rng(12345);
    for (int threshold : {-3, -2, -1, 1, 2, 3, 5, -128, 127, 0}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<uint8_t> data;
            const size_t len = rng() % 700;
            while (data.size() < len) {
                // Mix literal stretches with runs of every length up to 300.
                const uint8_t v = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
                const size_t run = (rng() % 3 == 0) ? 1 + rng() % 300 : 1 + rng() % 3;
                data.insert(data.end(), std::min(run, len - data.size()), v);
            }
            const std::vector<uint8_t> enc = encode(data, threshold);
            const Decoded d = decode(enc);
            ASSERT_FALSE(d.overrun) << "threshold " << threshold;
            ASSERT_FALSE(d.saw_0x80) << "threshold " << threshold;
            ASSERT_LE(d.longest_literal, 127u);
            ASSERT_EQ(d.bytes, data) << "threshold " << threshold << " trial " << trial;
        }
    }
}

TEST(PackBits, PositiveThresholdStartsLiteralsWithThresholdBytes) {
    // A pair shorter than the threshold starts a literal that takes the
    // following single byte, whatever the threshold's sign.
    EXPECT_EQ(encode({5, 5, 6, 9, 9, 9, 9}, 3),
              (std::vector<uint8_t>{0x02, 5, 5, 6, 0xFD, 9}));
    EXPECT_EQ(encode({5, 5, 6, 9, 9, 9, 9}, -3),
              (std::vector<uint8_t>{0x02, 5, 5, 6, 0xFD, 9}));
    // A positive threshold forces a literal of T bytes over a short run start.
    EXPECT_EQ(encode({4, 8, 8, 8, 8, 8}, 3), (std::vector<uint8_t>{0x02, 4, 8, 8, 0xFE, 8}));
    EXPECT_EQ(encode({4, 8, 8, 8, 8, 8}, -3), (std::vector<uint8_t>{0x00, 4, 0xFC, 8}));
}

}  // namespace
}  // namespace inkdrv

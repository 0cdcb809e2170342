// PackBits encoder: worked vectors, run limits, a round trip through an
// independent decoder, and the one-pass encoder against the straightforward
// form on random lines with every threshold and capacities at the boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "driver/output/weave/emit/weave_packbits.h"
#include "reference_forms.h"

namespace inkdrv {
namespace {

using test::reference_packbits;

std::vector<uint8_t> encode(const std::vector<uint8_t>& in, int threshold) {
    std::vector<uint8_t> out(in.size() * 2 + 16, 0xEE);
    const size_t n = packbits_encode(in.data(), in.size(), out.data(), out.size(), threshold);
    EXPECT_NE(n, kPackBitsTooLarge);
    EXPECT_EQ(n, reference_packbits(in.data(), nullptr, in.size(), 0, threshold));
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

// Random lines built to meet every branch of the search: literal stretches,
// runs just below, at and above the threshold, runs of 127 to 129 bytes,
// long literals around 127 bytes, and lines whose last bytes end a run.
std::vector<uint8_t> random_line(std::mt19937& rng, size_t length, int threshold) {
    std::vector<uint8_t> data;
    const size_t t = static_cast<size_t>(threshold < 0 ? -threshold : threshold);
    const uint8_t palette = static_cast<uint8_t>(1 + rng() % 4);  // few values: many accidental runs
    while (data.size() < length) {
        size_t run = 1;
        switch (rng() % 8) {
            case 0: run = 1 + rng() % 300; break;
            case 1: run = t > 1 ? t - 1 : 1; break;
            case 2: run = t < 1 ? 1 : t; break;
            case 3: run = t + 1; break;
            case 4: run = 127 + rng() % 3; break;
            default: run = 1; break;
        }
        const uint8_t v = rng() % 3 == 0 ? static_cast<uint8_t>(rng() % palette) : static_cast<uint8_t>(rng());
        data.insert(data.end(), std::min(run, length - data.size()), v);
    }
    return data;
}

// Every form of the one-pass encoder (portable, SSE2, AVX2) answers the straightforward
// form's bytes; with a capacity of exactly the encoded length it encodes,
// one byte less is "too large", and no byte past the capacity is written.
TEST(PackBits, OnePassEncoderMatchesTheStraightforwardForm) {
    std::mt19937 rng(2024);
    const int thresholds[] = {-3, -3, -3, -2, -1, 0, 1, 2, 3, 4, 5, -8, 9, -10, 17, -18, 127, -128, 300};
    size_t cases = 0;
    for (int trial = 0; trial < 12000; ++trial) {
        for (const int threshold : thresholds) {
            // Long lines now and then: the encoder reads its masks window by
            // window.
            const size_t length = trial % 400 == 0 ? 4000 + rng() % 16000
                                  : trial % 50 == 0 ? rng() % 4000
                                                    : rng() % 400;
            const std::vector<uint8_t> data = random_line(rng, length, threshold);
            // The line at every alignment.
            const size_t offset = static_cast<size_t>(trial) % 16;
            std::vector<uint8_t> placed(offset + length);
            std::copy(data.begin(), data.end(), placed.begin() + long(offset));
            const uint8_t* source = placed.data() + offset;
            std::vector<uint8_t> want(2 * length + 2);
            const size_t n = reference_packbits(data.data(), want.data(), length, 1, threshold);
            want.resize(n);
            // Every form this machine runs (packbits_encode is one of them).
            for (const unsigned form : {kPackBitsPortable, kPackBitsSse2, kPackBitsAvx2}) {
                if (!(packbits_forms() & form)) continue;
                auto run = [&](size_t capacity, std::vector<uint8_t>* out) {
                    out->assign(capacity + 8, 0xA5);
                    return packbits_encode_form(source, length, out->data(), capacity, threshold, form);
                };
                std::vector<uint8_t> got;
                ASSERT_EQ(run(n, &got), n) << "threshold " << threshold << " length " << length;
                ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
                ASSERT_EQ(got[n], 0xA5);
                // A roomy destination takes the unchecked path from the
                // first token on, also for lines shorter than a token.
                const size_t roomy = n + 300;
                ASSERT_EQ(run(roomy, &got), n) << "threshold " << threshold << " length " << length;
                ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
                ASSERT_TRUE(std::all_of(got.begin() + long(roomy), got.end(), [](uint8_t b) { return b == 0xA5; }));
                if (n > 0) {
                    ASSERT_EQ(run(n - 1, &got), kPackBitsTooLarge);
                    ASSERT_TRUE(std::all_of(got.begin() + long(n - 1), got.end(), [](uint8_t b) { return b == 0xA5; }));
                }
            }
            ++cases;
        }
    }
    EXPECT_GT(cases, 200000u);
}

}  // namespace
}  // namespace inkdrv

// The same page gives the same printer bytes on every platform: the stream of
// a fixed pseudo-random page is pinned by its digest for a few print modes,
// and both the 64-bit and the 32-bit build must reproduce it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/output/weave/weave_records.h"
#include "stream_capture.h"

namespace inkdrv::test {
namespace {

struct DigestCase {
    const char* name;
    int head;
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
    long lines;
    int32_t bytes;
    uint64_t digest;  // FNV-1a of the whole stream
};

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

// The page's dots: a plain linear congruential sequence, identical everywhere.
std::vector<uint8_t> page_stream(const DigestCase& d, int* error) {
    Capture cap;
    HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    *error = -1;
    if (QV_Open2(&c, d.head, d.hres, d.vres, 0, d.flags, 0, static_cast<uint32_t>(d.bytes), d.lines, &host,
                 nullptr) != 1)
        return {};
    const int planes = std::min<int>(c->mode.planes, 7);
    const size_t bytes = static_cast<size_t>(d.bytes);
    std::vector<uint8_t> data(static_cast<size_t>(planes) * 2 * bytes);
    uint32_t state = 12345u + d.hres + d.vres * 3u;
    for (long first = 0; first < d.lines; first += 2) {
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = d.bytes;
        block.first_line = static_cast<int32_t>(first);
        block.line_count = static_cast<int32_t>(std::min<long>(2, d.lines - first));
        for (uint8_t& b : data) {
            state = state * 1664525u + 1013904223u;
            // About one byte in three carries dots; blank stretches between.
            b = ((first / 37) % 5 == 4 || (state >> 30) != 0) ? 0 : static_cast<uint8_t>(state >> 16);
        }
        for (int p = 0; p < planes; ++p) block.planes[p] = data.data() + size_t(p) * 2 * bytes;
        RASTER_INPUT_STRUCT_tag input{};
        input.kind = 1;
        input.data = &block;
        if (QV_PutLines(c, &input, 0, 1, 0) != 1) {
            *error = c->pass_state.error;
            QV_Close(c);
            return {};
        }
    }
    const int drained = QV_PutLines(c, nullptr, 1, 1, 0);
    *error = drained == 1 ? 0 : c->pass_state.error;
    QV_Close(c);
    return cap.bytes;
}

class StreamDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(StreamDigest, SameBytesOnEveryPlatform) {
    const DigestCase& d = GetParam();
    int error = 0;
    const std::vector<uint8_t> stream = page_stream(d, &error);
    ASSERT_EQ(error, 0);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(fnv1a(stream), d.digest) << std::hex << "0x" << fnv1a(stream) << "ull, " << std::dec
                                       << stream.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    ShippedModes, StreamDigest,
    ::testing::Values(
        DigestCase{"Plain360x120", 0, 360, 120, WEAVE_FLAG_2BPP, 200, 40, 0xd0e4d8c8f47ee4aaull},
        DigestCase{"Weave360x720", 0, 360, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 700, 40, 0xcb71a78cb0326cebull},
        DigestCase{"Weave720x720", 3, 720, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1000, 64, 0x817a829515b427d2ull},
        DigestCase{"Weave1440x720", 3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1200, 96, 0x817bd5077b36a2f5ull},
        DigestCase{"SixZones1440x720", 3, 1440, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8,
                   2000, 96, 0xb195bc599a8299dcull},
        DigestCase{"Weave2880x1440", 3, 2880, 1440, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1000, 128, 0xf62471c37a69d230ull}),
    [](const ::testing::TestParamInfo<DigestCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace inkdrv::test

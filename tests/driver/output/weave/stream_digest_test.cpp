// The same page gives the same printer bytes on every platform and through
// every rewrite of the engine: the stream of a fixed pseudo-random page is
// pinned by its digest for the shipped print modes, with the forms of input
// that reach the engine's other paths (mirrored and shifted stores, plane
// offsets, long pages, gaps, runs for the run-length coder, one bit per
// pixel where the weave's masks allow it).  Both the 64-bit and the 32-bit build must reproduce them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/output/weave/weave_engine.h"
#include "driver/output/weave/weave_modes.h"
#include "driver/output/weave/weave_records.h"
#include "driver/resources/weave/weave_tables.h"
#include "stream_capture.h"
#include "support/digest.h"

namespace inkdrv::test {
namespace {

// How the page's dots look.
enum class Dots {
    kSparse,  // about one byte in three carries dots; blank stretches between
    kRuns,    // runs of equal bytes of every length, for the run-length coder
    kDense,   // every byte random, no blank stretch
};

struct DigestCase {
    const char* name;
    int head;
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
    long lines;
    int32_t bytes;
    uint64_t digest;  // FNV-1a of the whole stream
    Dots dots = Dots::kSparse;
    uint32_t output_x = 0;
    bool plane_offsets = false;  // a kind-1 descriptor with a plane-offset string
    int32_t long_by = 0;         // page lines beyond the nominal lines
    bool gaps = false;           // blocks that skip lines, and blank blocks
    bool any_bits = false;       // mode records that take any bits per pixel
};

// The built-in tables, with mode records that accept any bits per pixel, so
// that the shipped weaves also open for one bit per pixel.
struct AnyBitsTables {
    std::vector<uint8_t> records;
    AnyBitsTables() {
        const uint8_t* params = get_weave_table(kWeaveModeParameters, nullptr);
        const int form = weave_value(params, 1 + 7);
        const int length = weave_record_length(form);
        const uint8_t* table = get_weave_table(kWeaveModeRecordsHead0, nullptr);
        const size_t size = get_weave_table_size(kWeaveModeRecordsHead0);
        records.assign(table, table + size);
        const int count = weave_value(table, 0);
        for (int i = 0; i < count; ++i) {
            const size_t bits = 2 * (1 + size_t(i) * size_t(length) + 7);
            records[bits] = 0;
            records[bits + 1] = 0;
        }
    }
    static const uint8_t* get(int id, void* user) {
        auto* self = static_cast<AnyBitsTables*>(user);
        if (id == kWeaveModeRecordsHead0 || id == kWeaveModeRecordsHead37) return self->records.data();
        return get_weave_table(id, nullptr);
    }
    static size_t size(int id, void* user) {
        auto* self = static_cast<AnyBitsTables*>(user);
        if (id == kWeaveModeRecordsHead0 || id == kWeaveModeRecordsHead37) return self->records.size();
        return get_weave_table_size(id);
    }
};

// The page's dots: a plain linear congruential sequence, identical everywhere.
std::vector<uint8_t> page_stream(const DigestCase& d, int* error) {
    Capture cap;
    HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    *error = -1;
    PAGE_INFO1_STRUCT_tag data1{static_cast<int32_t>(d.lines + d.long_by), 0xFFFF,
                                "xyz000000000000", nullptr};
    PAGE_INFO0_STRUCT_tag data0{static_cast<int32_t>(d.lines + d.long_by), 0xFFFF};
    PAGE_INFO_STRUCT_tag info{};
    const PAGE_INFO_STRUCT_tag* page = nullptr;
    if (d.plane_offsets) {
        info.kind = 1;
        info.data = &data1;
        page = &info;
    } else if (d.long_by != 0) {
        info.kind = 0;
        info.data = &data0;
        page = &info;
    }
    AnyBitsTables any;
    const WEAVE_TABLE_PROVIDER_STRUCT_tag tables =
        d.any_bits ? WEAVE_TABLE_PROVIDER_STRUCT_tag{&AnyBitsTables::get, &AnyBitsTables::size, &any}
                   : weave_builtin_tables();
    const WEAVE_OPEN_STRUCT_tag args{d.head, d.hres, d.vres, 0, d.flags, d.output_x,
                                     static_cast<uint32_t>(d.bytes), d.lines, &host, page};
    if (weave_open(&c, args, tables) != 1) return {};
    const int planes = std::min<int>(c->mode.planes, 7);
    const size_t bytes = static_cast<size_t>(d.bytes);
    std::vector<uint8_t> data(static_cast<size_t>(planes) * 2 * bytes);
    uint32_t state = 12345u + d.hres + d.vres * 3u;
    const long lines = d.lines + d.long_by;
    for (long first = 0; first < lines; first += 2) {
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = d.bytes;
        block.first_line = static_cast<int32_t>(first);
        block.line_count = static_cast<int32_t>(std::min<long>(2, lines - first));
        int blank = 0;
        if (d.gaps && (first / 2) % 23 == 7) continue;       // a gap of two lines
        if (d.gaps && (first / 2) % 29 == 11) blank = 1;     // stored blank
        uint8_t run_value = 0;
        size_t run_left = 0;
        for (uint8_t& b : data) {
            state = state * 1664525u + 1013904223u;
            switch (d.dots) {
                case Dots::kSparse:
                    b = ((first / 37) % 5 == 4 || (state >> 30) != 0) ? 0
                                                                      : static_cast<uint8_t>(state >> 16);
                    break;
                case Dots::kDense:
                    b = static_cast<uint8_t>(state >> 16);
                    break;
                case Dots::kRuns:
                    if (run_left == 0) {
                        run_left = 1 + (state >> 8) % ((state >> 28) < 4 ? 3 : 300);
                        run_value = (state >> 27) % 3 == 0 ? 0 : static_cast<uint8_t>(state >> 16);
                    }
                    b = run_value;
                    --run_left;
                    break;
            }
        }
        for (int p = 0; p < planes; ++p) block.planes[p] = data.data() + size_t(p) * 2 * bytes;
        RASTER_INPUT_STRUCT_tag input{};
        input.kind = 1;
        input.data = &block;
        if (QV_PutLines(c, &input, 0, 1, blank) != 1) {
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
    EXPECT_EQ(Fnv1a(stream), d.digest) << std::hex << "0x" << Fnv1a(stream) << "ull, " << std::dec
                                       << stream.size() << " bytes";
}

constexpr uint32_t k2 = WEAVE_FLAG_2BPP;
constexpr uint32_t kW = WEAVE_FLAG_KIND1;
constexpr uint32_t k6 = WEAVE_FLAG_ZONE8;
constexpr uint32_t kM = WEAVE_FLAG_MIRROR;

DigestCase with(DigestCase d, Dots dots, uint32_t output_x = 0) {
    d.dots = dots;
    d.output_x = output_x;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    ShippedModes, StreamDigest,
    ::testing::Values(
        DigestCase{"Plain360x120", 0, 360, 120, k2, 200, 40, 0xd0e4d8c8f47ee4aaull},
        DigestCase{"Weave360x720", 0, 360, 720, k2 | kW, 700, 40, 0xcb71a78cb0326cebull},
        DigestCase{"Weave720x720", 3, 720, 720, k2 | kW, 1000, 64, 0x817a829515b427d2ull},
        DigestCase{"Weave1440x720", 3, 1440, 720, k2 | kW, 1200, 96, 0x817bd5077b36a2f5ull},
        DigestCase{"SixZones1440x720", 3, 1440, 720, k2 | kW | k6, 2000, 96, 0xb195bc599a8299dcull},
        DigestCase{"Weave2880x1440", 3, 2880, 1440, k2 | kW, 1000, 128, 0xf62471c37a69d230ull},
        // Runs of equal bytes, every byte dense, shifted and mirrored stores.
        with({"Runs2880x720", 3, 2880, 720, k2 | kW, 900, 200, 0x7ab7ebd7edbe4560ull}, Dots::kRuns),
        with({"Dense1440x720", 3, 1440, 720, k2 | kW, 700, 150, 0x1fc2821e3c6f3044ull}, Dots::kDense),
        with({"Shifted720x720", 3, 720, 720, k2 | kW, 800, 64, 0x6350decdb9124358ull}, Dots::kSparse, 13),
        with({"Shifted1440x720SixZones", 3, 1440, 720, k2 | kW | k6, 1500, 64, 0xabfbaa906a38aca8ull}, Dots::kRuns, 37),
        DigestCase{"Mirror1440x720", 3, 1440, 720, k2 | kW | kM, 900, 96, 0x32ff72e38cc8dee4ull},
        DigestCase{"Mirror360x360Plain", 3, 360, 360, k2 | kM, 500, 48, 0xc2c24a773714fc94ull},
        with({"Mirror2880x1440", 3, 2880, 1440, k2 | kW | kM, 1000, 80, 0x7220c761fda23060ull}, Dots::kRuns),
        // A kind-1 descriptor with a plane-offset string (the shipped margin
        // leaves no room for offsets other than 0) on a long page; gaps and
        // blank blocks.
        DigestCase{"PlaneOffsetsLong1440x720", 3, 1440, 720, k2 | kW, 1000, 64, 0x943c49251a0be5d8ull, Dots::kSparse, 0,
                   true, 300},
        DigestCase{"PlaneOffsets720x720", 3, 720, 720, k2 | kW, 800, 64, 0xbfd03aab78114119ull, Dots::kRuns, 0, true},
        DigestCase{"Gaps1440x720", 3, 1440, 720, k2 | kW, 1100, 64, 0xba4720330cb56d44ull, Dots::kSparse, 0, false, 0,
                   true},
        DigestCase{"Gaps360x360Window", 3, 360, 360, k2, 900, 64, 0x46a3361a451ed52cull, Dots::kRuns, 0, false, 0, true},
        DigestCase{"LongPage360x720", 0, 360, 720, k2 | kW, 700, 40, 0x9b55cdcb92e043e8ull, Dots::kSparse, 0, false, 500},
        // One bit per pixel on the shipped weaves.
        DigestCase{"OneBit720x720", 3, 720, 720, kW, 1000, 64, 0xbc6f95541b477449ull, Dots::kSparse, 0, false, 0, false,
                   true},
        DigestCase{"OneBit720x720SixZones", 3, 720, 720, kW | k6, 1200, 48, 0x6ee22c894176fafaull, Dots::kDense, 0, false,
                   0, false, true},
        DigestCase{"OneBitMirror720x720", 3, 720, 720, kW | kM, 700, 48, 0xeac8a4c38e6c8a36ull, Dots::kRuns, 0, false, 0,
                   false, true},
        DigestCase{"OneBitShifted360x720", 0, 360, 720, kW, 700, 40, 0x1d2eabe29b65134bull, Dots::kRuns, 11, false, 0, false,
                   true}),
    [](const ::testing::TestParamInfo<DigestCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace inkdrv::test

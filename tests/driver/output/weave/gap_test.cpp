// Blank gaps between the blocks of a page: a block whose first line lies far
// below the last stored line.  The stream of such a page is pinned by its
// digest for the weaves with and without window mode and gaps from one line
// to most of the longest page, and the work a gap costs is counted: it must
// not grow with the gap's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/output/weave/weave_engine.h"
#include "driver/output/weave/weave_records.h"
#include "stream_capture.h"
#include "support/digest.h"

namespace inkdrv::test {
namespace {

constexpr uint32_t k2 = WEAVE_FLAG_2BPP;
constexpr uint32_t kW = WEAVE_FLAG_KIND1;
constexpr uint32_t k6 = WEAVE_FLAG_ZONE8;
constexpr uint32_t kM = WEAVE_FLAG_MIRROR;

constexpr long kPageLines = 210000;
constexpr int32_t kBytes = 24;

struct Mode {
    const char* name;
    int head;
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
    // Vertical plane offsets of a page descriptor (resolution, then one
    // offset per plane), or null.
    const int16_t* vertical = nullptr;
};

constexpr Mode kModes[] = {
    {"W2880x1440", 3, 2880, 1440, k2 | kW},
    {"W1440x720", 3, 1440, 720, k2 | kW},
    {"SixZones1440x720", 3, 1440, 720, k2 | kW | k6},
    {"Mirror1440x720", 3, 1440, 720, k2 | kW | kM},
    {"W720x720", 3, 720, 720, k2 | kW},
    {"W360x720", 0, 360, 720, k2 | kW},
    {"Window360x360", 3, 360, 360, k2},
    {"Window360x120", 0, 360, 120, k2},
};

// The lines of a page: `blocks` of data, each {first line, line count};
// the lines between them are never sent, or sent as blank blocks.
struct PageRun {
    std::vector<uint8_t> stream;
    int error = -1;         // 0 when every call succeeded
    int64_t gap_lines = 0;  // gap lines stored one at a time
    int64_t steps = 0;      // planner steps before the page end
};

using Blocks = std::vector<std::pair<int32_t, int32_t>>;

PageRun run_page(const Mode& m, const Blocks& blocks, long page_lines = kPageLines, bool send_gaps = false) {
    PageRun run;
    Capture cap;
    HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    const PAGE_INFO1_STRUCT_tag info{static_cast<int32_t>(page_lines), 0xFFFF, nullptr, m.vertical};
    const PAGE_INFO_STRUCT_tag page{1, &info};
    const WEAVE_OPEN_STRUCT_tag args{m.head, m.hres, m.vres, 0, m.flags, 0, kBytes, page_lines, &host,
                                     m.vertical != nullptr ? &page : nullptr};
    if (weave_open(&c, args, weave_builtin_tables()) != 1) return run;
    const int planes = std::min<int>(c->mode.planes, 7);
    uint32_t state = 2024u + m.hres;
    auto put = [&](int32_t first, int32_t count, int blank) {
        std::vector<uint8_t> data(size_t(planes) * size_t(count) * kBytes);
        for (uint8_t& b : data) {
            if (blank) break;
            state = state * 1664525u + 1013904223u;
            b = (state >> 30) == 0 ? static_cast<uint8_t>(state >> 16) : 0;
        }
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = kBytes;
        block.first_line = first;
        block.line_count = count;
        for (int p = 0; p < planes; ++p) block.planes[p] = data.data() + size_t(p) * size_t(count) * kBytes;
        RASTER_INPUT_STRUCT_tag input{};
        input.kind = 1;
        input.data = &block;
        return QV_PutLines(c, &input, 0, 1, blank) == 1;
    };
    int32_t next = 0;
    for (const auto& [first, count] : blocks) {
        // The gap as blank blocks: every line stored one by one.
        for (; send_gaps && next < first; next += std::min(first - next, 4096))
            if (!put(next, std::min(first - next, 4096), 1)) break;
        if (!put(first, count, 0)) {
            run.error = c->pass_state.error;
            QV_Close(c);
            return run;
        }
        next = first + count;
    }
    run.gap_lines = c->gap_lines_stored;
    run.steps = c->planner_steps;
    run.error = QV_PutLines(c, nullptr, 1, 1, 0) == 1 ? 0 : c->pass_state.error;
    QV_Close(c);
    run.stream = std::move(cap.bytes);
    return run;
}

// A data block, a gap of `gap` lines, a second data block.
Blocks gap_page(int32_t gap) {
    return {{0, 48}, {48 + gap, 64}};
}

struct GapCase {
    int mode;  // index into kModes
    int32_t gap;
    uint64_t digest;
};

class GapDigest : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapDigest, StreamIsPinned) {
    const GapCase& g = GetParam();
    const PageRun run = run_page(kModes[g.mode], gap_page(g.gap));
    ASSERT_EQ(run.error, 0);
    EXPECT_EQ(Fnv1a(run.stream), g.digest) << "{" << g.mode << ", " << g.gap << ", 0x" << std::hex
                                          << Fnv1a(run.stream) << "ull},";
}

// Streams of the gap pages, pinned before gaps were skipped rather than
// stored line by line.
constexpr GapCase kGapCases[] = {
    {0, 1, 0x8c300607ace1fc12ull},
    {0, 37, 0xf4688efde69d4a20ull},
    {0, 1000, 0xff2fde36f7e0906cull},
    {0, 4099, 0x9328f955503ee115ull},
    {0, 20000, 0xb804c4799e4aedf8ull},
    {0, 200000, 0x864fb46c6e37e45bull},
    {0, 209888, 0x5bf9790622931603ull},
    {1, 1, 0x14086358249c3034ull},
    {1, 37, 0x8632ae696931b183ull},
    {1, 1000, 0x12ae7fad32144f85ull},
    {1, 4099, 0xc5e6c5ede615df59ull},
    {1, 20000, 0xd97eb741515836aaull},
    {1, 200000, 0xf61b9b2c7b04990ull},
    {1, 209888, 0x9089451cccb6d63cull},
    {2, 1, 0x983b60b8bdb589fbull},
    {2, 37, 0x3543b86f7509b05full},
    {2, 1000, 0x7ec7e7ca60edf0aeull},
    {2, 4099, 0x6142a17e6d6bfe7eull},
    {2, 20000, 0xc7c8b05495cc9e5aull},
    {2, 200000, 0x4a0556f1fb8efbecull},
    {2, 209888, 0xd98ae43b323cadf7ull},
    {3, 1, 0x660065f3d15ce44cull},
    {3, 37, 0x89ada08d59108af8ull},
    {3, 1000, 0x28350ee492c9314eull},
    {3, 4099, 0x74197b6401be200dull},
    {3, 20000, 0x49618f3539628344ull},
    {3, 200000, 0xf4efc794fc5a7b86ull},
    {3, 209888, 0x995986149249db18ull},
    {4, 1, 0xc1a8b9eb6fb324eaull},
    {4, 37, 0x52b7dfd50f665078ull},
    {4, 1000, 0xe627b86a9891aebaull},
    {4, 4099, 0x3da687a8a9927890ull},
    {4, 20000, 0xce185b67896a2a74ull},
    {4, 200000, 0x77a317447abdc9edull},
    {4, 209888, 0xb79652cf0877d070ull},
    {5, 1, 0x7dac19c44b1f504bull},
    {5, 37, 0x2a3f03acf0d88ef1ull},
    {5, 1000, 0xe98b05d373da490ull},
    {5, 4099, 0x3a037a8e4578765ull},
    {5, 20000, 0xa07e3266026cbb6cull},
    {5, 200000, 0xbc57549c16a1b2e4ull},
    {5, 209888, 0xf197167314a5302bull},
    {6, 1, 0xdc1f0d40bf5e6bull},
    {6, 37, 0xc42b1ce5b7ba54cbull},
    {6, 1000, 0x3d877fc8d00baaeull},
    {6, 4099, 0x440f6a38039daa3bull},
    {6, 20000, 0xa5a329422d47ffb0ull},
    {6, 200000, 0x2f064b5824ad1a22ull},
    {6, 209888, 0x7ecbd9a9f3e8bfcbull},
    {7, 1, 0x606d551f25a7f405ull},
    {7, 37, 0x534dfb98e6c4470full},
    {7, 1000, 0x23229936dece8f5ull},
    {7, 4099, 0xc83993a253afc81cull},
    {7, 20000, 0xc33ac2d4de875d77ull},
    {7, 200000, 0xe152985d3b752915ull},
    {7, 209888, 0x249b3bc697dd7470ull},
};

INSTANTIATE_TEST_SUITE_P(Modes, GapDigest, ::testing::ValuesIn(kGapCases),
                         [](const ::testing::TestParamInfo<GapCase>& p) {
                             return std::string(kModes[p.param.mode].name) + "Gap" + std::to_string(p.param.gap);
                         });

// A gap stored as blank lines one by one costs lines and planner steps in
// proportion to its length; skipped, both stay under a bound that does not
// grow with the gap (a full round of the slots and a few body periods).
TEST(GapWork, DoesNotGrowWithTheGap) {
    for (const Mode& m : kModes) {
        const PageRun small = run_page(m, gap_page(1000));
        ASSERT_EQ(small.error, 0) << m.name;
        for (int32_t gap : {20000, 100000, 200000}) {
            const PageRun run = run_page(m, gap_page(gap));
            ASSERT_EQ(run.error, 0) << m.name << " " << gap;
            EXPECT_LE(run.gap_lines, 4000) << m.name << " " << gap;
            EXPECT_LE(run.steps, small.steps + 400) << m.name << " " << gap;
        }
    }
}

constexpr int16_t kOffsetsAtPrint[13] = {720, 0, 3, 6, 1, 9, 2, 0, 0, 0, 0, 0, 0};
constexpr int16_t kOffsetsAt360[13] = {360, 4, 0, 2, 1, 3, 5, 0, 0, 0, 0, 0, 0};
constexpr Mode kMoreModes[] = {
    // Planes printed some lines apart.
    {"Offsets720x720", 3, 720, 720, k2 | kW, kOffsetsAtPrint},
    {"Offsets1440x720", 3, 1440, 720, k2 | kW, kOffsetsAt360},
    // More interleaved weaves.
    {"W2880x720", 3, 2880, 720, k2 | kW},
    {"Super720x720", 3, 720, 720, k2 | kW | WEAVE_FLAG_SUPER},
    {"Head0W1440x720", 0, 1440, 720, k2 | kW},
    // Window modes step pass by pass when planes are printed apart.
    {"Offsets360x360", 3, 360, 360, k2, kOffsetsAt360},
    {"Offsets360x120", 0, 360, 120, k2, kOffsetsAt360},
};

// Gaps of every size, at the top, in the body and up to the page end, give
// the stream of the same gaps sent as blank lines.
TEST(GapWork, SkippedGapsPrintAsBlankLines) {
    constexpr long kLines = 45000;
    const Blocks blocks = {{5000, 30}, {5033, 20}, {5053 + 700, 40}, {5793 + 4099, 1},
                           {9893 + 12000, 64}, {21957 + 13, 8}, {kLines - 9, 9}};
    std::vector<Mode> modes(std::begin(kModes), std::end(kModes));
    modes.insert(modes.end(), std::begin(kMoreModes), std::end(kMoreModes));
    for (const Mode& m : modes) {
        const PageRun skipped = run_page(m, blocks, kLines);
        const PageRun stored = run_page(m, blocks, kLines, true);
        ASSERT_EQ(stored.error, 0) << m.name;
        ASSERT_EQ(skipped.error, 0) << m.name;
        EXPECT_LT(skipped.gap_lines, 25000) << m.name;
        EXPECT_EQ(skipped.stream.size(), stored.stream.size()) << m.name;
        EXPECT_EQ(Fnv1a(skipped.stream), Fnv1a(stored.stream)) << m.name;
    }
}

// Gaps and blocks of random lengths, so that gaps start and end at every
// point of the body's period.
TEST(GapWork, RandomGapsPrintAsBlankLines) {
    constexpr long kLines = 30000;
    for (uint32_t seed : {7u, 1234u}) {
        uint32_t r = seed;
        auto next = [&](uint32_t n) {
            r = r * 1664525u + 1013904223u;
            return (r >> 8) % n;
        };
        Blocks blocks;
        for (int32_t line = int32_t(next(3000));; ) {
            const int32_t count = 1 + int32_t(next(40));
            if (line + count > kLines) break;
            blocks.push_back({line, count});
            line += count + int32_t(next(2) ? next(9000) : next(60));
        }
        for (const Mode& m : {kModes[0], kModes[2], kModes[6]}) {
            const PageRun skipped = run_page(m, blocks, kLines);
            const PageRun stored = run_page(m, blocks, kLines, true);
            ASSERT_EQ(stored.error, 0) << m.name << " " << seed;
            ASSERT_EQ(skipped.error, 0) << m.name << " " << seed;
            EXPECT_EQ(skipped.stream.size(), stored.stream.size()) << m.name << " " << seed;
            EXPECT_EQ(Fnv1a(skipped.stream), Fnv1a(stored.stream)) << m.name << " " << seed;
        }
    }
}

// Blocks past the page end move the page window down by whole pages; gaps
// in the moved windows are skipped as well.
TEST(GapWork, SkippedGapsInMovedWindows) {
    constexpr long kLines = 12000;
    const Blocks blocks = {{0, 30}, {11990, 20}, {11990 + 20 + 9000, 10}, {23995, 10}, {35000, 5}};
    for (const Mode& m : {kModes[0], kModes[1], kModes[6]}) {
        const PageRun skipped = run_page(m, blocks, kLines);
        const PageRun stored = run_page(m, blocks, kLines, true);
        ASSERT_EQ(stored.error, 0) << m.name;
        ASSERT_EQ(skipped.error, 0) << m.name;
        EXPECT_EQ(skipped.stream.size(), stored.stream.size()) << m.name;
        EXPECT_EQ(Fnv1a(skipped.stream), Fnv1a(stored.stream)) << m.name;
    }
}

}  // namespace
}  // namespace inkdrv::test

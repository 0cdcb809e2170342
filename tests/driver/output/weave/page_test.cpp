// Whole pages through the exported entry points on the built-in weave
// tables: rows go in through QV_PutLines, the page is drained, and the
// printer stream read back must hold every stored dot exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/weave_records.h"
#include "stream_capture.h"
#include "planner_fixture.h"

namespace inkdrv::test {
namespace {

struct PageCase {
    uint16_t hres;
    uint16_t vres;
    uint32_t flags;
    long lines;
    int32_t bytes;
};

class WholePage : public ::testing::TestWithParam<PageCase> {};

TEST_P(WholePage, EveryStoredDotIsPrintedOnce) {
    const PageCase& pc = GetParam();
    Capture cap;
    HOST_BLOCK_STRUCT_tag host{0, &cap, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    ASSERT_EQ(QV_Open2(&c, 0, pc.hres, pc.vres, 0, pc.flags, 0, static_cast<uint32_t>(pc.bytes),
                       pc.lines, &host, nullptr),
              1);
    // Random rows with blank margins and blank stretches, two rows per call.
    std::mt19937 rng(pc.hres * 7u + pc.vres + pc.flags);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(pc.lines),
                                           std::vector<uint8_t>(static_cast<size_t>(pc.bytes), 0));
    for (size_t r = 0; r < rows.size(); ++r) {
        if ((r / 37) % 5 == 3) continue;
        const size_t left = rng() % 20, right = rng() % 20;
        for (size_t i = left; i + right < rows[r].size(); ++i) rows[r][i] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> pair(2 * static_cast<size_t>(pc.bytes));
    for (long first = 0; first < pc.lines; first += 2) {
        const int32_t count = static_cast<int32_t>(std::min<long>(2, pc.lines - first));
        for (int32_t i = 0; i < count; ++i)
            std::copy(rows[size_t(first + i)].begin(), rows[size_t(first + i)].end(),
                      pair.begin() + i * pc.bytes);
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = pc.bytes;
        block.first_line = static_cast<int32_t>(first);
        block.line_count = count;
        block.planes[0] = pair.data();
        RASTER_INPUT_STRUCT_tag input{};
        input.kind = 1;
        input.data = &block;
        ASSERT_EQ(QV_PutLines(c, &input, 0, 1, 0), 1)
            << "line " << first << " error " << c->pass_state.error;
    }
    ASSERT_EQ(QV_PutLines(c, nullptr, 1, 1, 0), 1) << "error " << c->pass_state.error;
    const int32_t base = c->mode.vertical_base > 0 ? c->mode.vertical_base : c->mode.top_offset;
    const int32_t line_bytes = c->mode.line_bytes;
    const int32_t pitch = c->mode.nozzle_pitch;
    const int32_t bpp = c->mode.bits_per_pixel;
    // Lines above the first printable line are stored blank.
    const size_t first_printable = static_cast<size_t>(std::max(0, c->mode.first_printable_line));
    EXPECT_EQ(QV_Close(c), 1);

    // The stream skips the prologue of the extended raster form.
    const DecodedPage d =
        decode_stream(cap.bytes, static_cast<int32_t>(pc.lines), line_bytes, pitch, base, bpp);
    EXPECT_FALSE(d.malformed);
    EXPECT_FALSE(d.overlap);
    int wrong = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<uint8_t> expect = rows[r];
        expect.resize(static_cast<size_t>(line_bytes), 0);
        if (r < first_printable) std::fill(expect.begin(), expect.end(), 0);
        if (d.canvas[r] != expect && ++wrong < 5) ADD_FAILURE() << "row " << r << " differs";
    }
    EXPECT_EQ(wrong, 0);
}

// Without weave at 360 x 120 and 360 x 360 dpi (window mode), the
// interleaved pages of 360 x 360 and 360 x 720 dpi with their top and bottom
// transitions, and the six-zone pages of 360 x 360 and 360 x 720 dpi, whose
// first top pass must reach the first printable line (34 and 68).
INSTANTIATE_TEST_SUITE_P(
    ShippedModes, WholePage,
    ::testing::Values(PageCase{360, 120, WEAVE_FLAG_2BPP, 400, 48},
                      PageCase{360, 360, WEAVE_FLAG_2BPP, 700, 48},
                      PageCase{360, 360, WEAVE_FLAG_2BPP, 1500, 100},
                      PageCase{360, 360, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 1500, 64},
                      PageCase{360, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1, 2500, 64},
                      PageCase{360, 360, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8, 900, 48},
                      PageCase{360, 720, WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1 | WEAVE_FLAG_ZONE8, 1500, 48}),
    [](const ::testing::TestParamInfo<PageCase>& param) {
        const PageCase& p = param.param;
        return std::to_string(p.hres) + "x" + std::to_string(p.vres) +
               ((p.flags & WEAVE_FLAG_KIND1) ? "weave" : "plain") +
               ((p.flags & WEAVE_FLAG_ZONE8) ? "sixzones" : "") + std::to_string(p.lines);
    });

}  // namespace
}  // namespace inkdrv::test

// The band halftoner of modes 2 and 5 through the engine's entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_frame.h"
#include "engine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::Band;
using testing::Engine;
using testing::Planes;
using testing::RunBand;
using testing::LutFixture;
using testing::MaskResource;
using testing::Params;
using testing::SmbTable3;

constexpr uint32_t kStride = testing::kBandStride;  // bytes per plane
constexpr uint8_t kSentinel = testing::kBandSentinel;


void ReadyWith(Engine& e, const HALFTONE_PARAM_STRUCT_tag& p, const std::vector<uint8_t>& mask,
               const std::vector<uint8_t>& smb) {
    ASSERT_EQ(e.create(p), 0);
    ASSERT_EQ(e.step_null(), 0);
    ASSERT_EQ(e.step(mask), 0);
    ASSERT_EQ(e.step(smb), 0);
    ASSERT_EQ(e.inst()->ready, 1);
}

int MaskValue(int x, int y) {
    return ((x * 37 + y * 101) * 13 + (x * y) % 7) % 4081;
}

// Slot 2 takes all three dot sizes from the mask alone: with one ink amount
// everywhere its plane is a direct lookup of the mask, whatever the first
// dot, width, repeat code or line count.  The caller's dots before the first
// dot stay; dots past the band's end in its last byte are 0; nothing after
// that byte is touched.
TEST(RefineBand2x1, SlotTwoIsADirectMaskLookup) {
    const auto mask = MaskResource(64, 16, 1, MaskValue);
    const auto smb = SmbTable3([](int i) { return i == 200 ? SMB_STRUCT_tag{1000, 1000, 1000} : SMB_STRUCT_tag{0, 0, 0}; });
    int checked = 0;
    for (int repeat : {0, -1, 1}) {
        for (uint32_t lines : {2u, 1u}) {
            Engine e;
            e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int c) { return c == 4 ? 100 : 0; });
            ReadyWith(e, Params(1440, 720, repeat, 128), mask, smb);
            uint32_t line_no = 4;
            for (int first_dot = 0; first_dot < 4; ++first_dot) {
                if (repeat == 1 && first_dot % 2 != 0) continue;
                for (uint32_t width : {1u, 2u, 7u, 15u, 16u, 37u}) {
                    SCOPED_TRACE("repeat " + std::to_string(repeat) + " lines " + std::to_string(lines) + " first " +
                                 std::to_string(first_dot) + " width " + std::to_string(width));
                    Planes p;
                    Band b;
                    b.first_dot = first_dot;
                    b.width = width;
                    b.x0 = repeat == 1 ? 6 : 5;
                    b.lines = lines;
                    b.line_no = line_no;
                    line_no += 2;
                    ASSERT_EQ(RunBand(e, p, b), 0);
                    const int end = first_dot + static_cast<int>(width);
                    const int bytes = (end + 3) / 4;
                    for (uint32_t l = 0; l < 2; ++l) {
                        const int row = static_cast<int>(b.line_no & ~1u) % 16 + static_cast<int>(lines == 2 ? l : 0);
                        for (int i = 0; i < 4 * bytes + 8; ++i) {
                            int want;
                            if (i < first_dot) want = (kSentinel >> (6 - 2 * i)) & 3;
                            else if (i >= 4 * bytes) want = (kSentinel >> (6 - 2 * (i % 4))) & 3;
                            else if (i >= end) want = 0;
                            else {
                                const int col = static_cast<int>(b.x0) + (i - first_dot) + (first_dot & 1);
                                const int m = MaskValue(col, row);
                                want = 1000 > m ? 3 : 2000 > m ? 2 : 3000 > m ? 1 : 0;
                            }
                            ASSERT_EQ(p.code(l, 2, i), want) << "line " << l << " dot " << i;
                            ++checked;
                        }
                        // The other inks have no ink at all.
                        for (int plane : {0, 1, 3, 4, 5})
                            for (int i = first_dot; i < end; ++i) ASSERT_EQ(p.code(l, plane, i), 0) << plane;
                        if (lines == 1) {
                            // One line: both lines of a slot address line 0.
                            for (uint8_t v : p.line[1]) ASSERT_EQ(v, kSentinel);
                            break;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// Full ink: big dots wherever the mask is below 4080; at the one 4080 cell
// the generators' full block leaves a medium dot (slots 0, 1, 3, 4, 5) and
// slot 2 has none.
TEST(RefineBand2x1, FullInk) {
    const auto mask = MaskResource(16, 16, 1, [](int x, int y) { return x == 5 && y == 3 ? 4080 : (x * 16 + y) * 15; });
    const auto smb = SmbTable3([](int i) { return SMB_STRUCT_tag{0, 0, std::min(8 * i, 4080)}; });
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int) { return 255; });
    ReadyWith(e, Params(720, 720, 0, 64), mask, smb);
    for (uint32_t line_no : {0u, 2u, 4u}) {
        Planes p;
        Band b;
        b.width = 16;
        b.line_no = line_no;
        ASSERT_EQ(RunBand(e, p, b), 0);
        for (int l = 0; l < 2; ++l) {
            for (int i = 0; i < 16; ++i) {
                const bool top = i == 5 && static_cast<int>(line_no) + l == 3;
                for (int plane = 0; plane < 6; ++plane)
                    ASSERT_EQ(p.code(l, plane, i), top ? (plane == 2 ? 0 : 2) : 3)
                        << "line " << line_no + l << " dot " << i << " plane " << plane;
            }
        }
    }
}

// White: no dot in any plane, and the error lines stay zero.
TEST(RefineBand2x1, WhitePrintsNothing) {
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int) { return 0; });
    ReadyWith(e, Params(1440, 720, 0, 256), testing::Mask16(), testing::SmbRamp());
    for (uint32_t line_no = 0; line_no < 20; line_no += 2) {
        Planes p;
        Band b;
        b.width = 100;
        b.x0 = 3;
        b.first_dot = 1;
        b.line_no = line_no;
        ASSERT_EQ(RunBand(e, p, b), 0);
        for (int l = 0; l < 2; ++l)
            for (int plane = 0; plane < 6; ++plane)
                for (int i = 1; i < 101; ++i) ASSERT_EQ(p.code(l, plane, i), 0) << plane << " " << i;
    }
    const REFINE_ERR_LINES_STRUCT_tag& err = e.state()->err;
    for (int32_t i = 0; i < err.size / 4; ++i) ASSERT_EQ(err.base[i], 0) << i;
}

// A gradient page: the same bytes from two fresh instances, ink where the
// image is dark, the error lines carried from band to band.
std::vector<uint8_t> GradientPage(int repeat, int h) {
    Engine e;
    testing::Ready(e, Params(h, 720, repeat, 200));
    std::vector<uint8_t> page;
    std::vector<uint8_t> rows[2];
    for (uint32_t line_no = 0; line_no < 16; line_no += 2) {
        for (int l = 0; l < 2; ++l) {
            rows[l].clear();
            for (int x = 0; x < 400; ++x) {
                rows[l].push_back(static_cast<uint8_t>(x * 255 / 400));
                rows[l].push_back(static_cast<uint8_t>((x + 7 * static_cast<int>(line_no + l)) % 256));
                rows[l].push_back(static_cast<uint8_t>(200 - x / 3));
            }
        }
        Planes p;
        Band b;
        b.width = 200;
        b.x0 = 0;
        b.line_no = line_no;
        EXPECT_EQ(RunBand(e, p, b, rows), 0);
        page.insert(page.end(), p.line[0].begin(), p.line[0].end());
        page.insert(page.end(), p.line[1].begin(), p.line[1].end());
    }
    return page;
}

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(RefineBand2x1, FreshInstancesGiveTheSameBytes) {
    for (int repeat : {0, -1}) {
        const auto a = GradientPage(repeat, 720);
        const auto b = GradientPage(repeat, 720);
        EXPECT_EQ(a, b);
        size_t inked = 0;
        for (uint8_t v : a) inked += v != 0 && v != kSentinel;
        EXPECT_GT(inked, a.size() / 4);
    }
    // Both platforms write these bytes.
    EXPECT_EQ(Fnv(GradientPage(0, 720)), 6578066401420315504ull);
    EXPECT_EQ(Fnv(GradientPage(1, 1440)), 5492562511480863200ull);
}

}  // namespace
}  // namespace inkdrv::refine

// The band halftoner of mode 0 through the engine's entry points, with slot
// 2 (which has no error diffusion) as the probe: the layout of a band's first
// and last bytes, slot k to plane k, the dither-mask cells, and pages that
// come out the same on every run.  Modes 1 and 3 run on the same frame: the
// layout, plane and white-page tests run in every mode of that frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/halftone/refine/refine_band.h"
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
// The source LUT channel that becomes ink slot k.
constexpr int kChannelOfSlot[6] = {0, 2, 4, 5, 1, 3};


// The modes of the mode-0 frame and their resolutions.
struct FrameMode {
    int32_t mode, hres, vres;
};
constexpr FrameMode kMode0{0, 360, 360};
constexpr FrameMode kFrameModes[] = {kMode0, {1, 360, 720}, {3, 2880, 720}};

void ReadyWith(Engine& e, int repeat, const std::vector<uint8_t>& mask, const std::vector<uint8_t>& smb,
               const FrameMode& m = kMode0) {
    ASSERT_EQ(e.create(Params(m.hres, m.vres, repeat, 128)), 0);
    ASSERT_EQ(e.step_null(), 0);
    ASSERT_EQ(e.step(mask), 0);
    ASSERT_EQ(e.step(smb), 0);
    ASSERT_EQ(e.inst()->ready, 1);
    ASSERT_EQ(e.state()->mode, m.mode);
}

// Ink only in slot `slot`, at level 200 (channel byte 100).
LutFixture OneSlot(int slot) {
    return LutFixture(17, 6, 300, 100, [slot](int, int, int, int c) { return c == kChannelOfSlot[slot] ? 100 : 0; });
}

// Big dots of level 200 over a mask of zeros: every dot of the band is 3 in
// its slot's plane.  Planes hold 0x55 (every dot 1) before the call: the
// dots before the first dot keep it; the last byte's dots past the band's
// end are 0, except the second dot of a last block that starts on the band's
// last dot, which stays for the next band to merge over; bytes after the
// last are untouched.  One line: line 0 is written, line 1's buffer never.
TEST(RefineBand1x1, FirstAndLastBytes) {
    const auto zeros = MaskResource(16, 16, 1, [](int, int) { return 0; });
    const auto big = SmbTable3([](int i) { return i == 200 ? SMB_STRUCT_tag{0, 0, 4080} : SMB_STRUCT_tag{0, 0, 0}; });
    int checked = 0;
    for (const FrameMode& m : kFrameModes) {
        for (uint32_t lines : {2u, 1u}) {
            Engine e;
            e.lut0 = OneSlot(2);
            ReadyWith(e, 0, zeros, big, m);
            uint32_t line_no = 0;
            for (int first_dot = 0; first_dot < 4; ++first_dot) {
                for (uint32_t width : {1u, 5u, 16u, 18u}) {
                    const std::string what = "mode " + std::to_string(m.mode) + " lines " + std::to_string(lines) +
                                             " first dot " + std::to_string(first_dot) + " width " +
                                             std::to_string(width);
                    Planes p(0x55);
                    Band b;
                    b.first_dot = first_dot;
                    b.width = width;
                    b.x0 = 5;
                    b.lines = lines;
                    b.line_no = line_no;
                    line_no += 2;
                    ASSERT_EQ(RunBand(e, p, b), 0) << what;
                    const int end = first_dot + static_cast<int>(width);
                    const int last_byte_end = 4 * ((end + 3) / 4);
                    // Loop blocks start at the first dot (rounded up to even);
                    // the last starts on the last dot when the count is odd.
                    const int loop_dots = static_cast<int>(width) - (first_dot & 1);
                    const bool past_end_dot = loop_dots > 0 && loop_dots % 2 == 1;
                    for (int l = 0; l < 2; ++l) {
                        for (int plane = 0; plane < 6; ++plane) {
                            for (int i = 0; i < 4 * 6; ++i) {
                                int want;
                                if (lines == 1 && l == 1) want = 1;
                                else if (i < first_dot || i >= last_byte_end) want = 1;
                                else if (plane != 2) want = 0;
                                else if (i < end) want = 3;
                                else want = i == end && past_end_dot ? 3 : 0;
                                ASSERT_EQ(p.code(l, plane, i), want) << what << " line " << l << " plane " << plane
                                                                     << " dot " << i;
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 12000);
}

// Ink slot k goes to output plane k.
TEST(RefineBand1x1, SlotKToPlaneK) {
    const auto zeros = MaskResource(16, 16, 1, [](int, int) { return 0; });
    const auto big = SmbTable3([](int i) { return i == 200 ? SMB_STRUCT_tag{0, 0, 4080} : SMB_STRUCT_tag{0, 0, 0}; });
    for (const FrameMode& m : kFrameModes) {
        for (int slot = 0; slot < 6; ++slot) {
            Engine e;
            e.lut0 = OneSlot(slot);
            ReadyWith(e, 0, zeros, big, m);
            Planes p(0);
            Band b;
            ASSERT_EQ(RunBand(e, p, b), 0);
            for (int l = 0; l < 2; ++l)
                for (int plane = 0; plane < 6; ++plane)
                    for (int i = 0; i < 16; ++i)
                        ASSERT_EQ(p.code(l, plane, i), plane == slot ? 3 : 0)
                            << "mode " << m.mode << " slot " << slot << " plane " << plane;
        }
    }
}

int MaskValue(int x, int y) {
    return ((x * 37 + y * 101) * 13 + (x * y) % 7) % 4081;
}

// Slot 2 is a direct lookup of the mask: cell columns continue from x0 (one
// column on after an odd first dot's partial block), a column past the mask
// width continues in the next row pair down, and the mask's last column
// reads the two entries after it, which repeat its first two.
TEST(RefineBand1x1, SlotTwoIsADirectMaskLookup) {
    const auto mask = MaskResource(16, 16, 1, MaskValue);
    const auto smb = SmbTable3([](int i) { return i == 200 ? SMB_STRUCT_tag{1000, 1000, 1000} : SMB_STRUCT_tag{0, 0, 0}; });
    int checked = 0;
    for (int repeat : {0, -1, 1}) {
        for (uint32_t lines : {2u, 1u}) {
            Engine e;
            e.lut0 = OneSlot(2);
            ReadyWith(e, repeat, mask, smb);
            uint32_t line_no = 4;
            for (int first_dot = 0; first_dot < 4; ++first_dot) {
                if (repeat == 1 && first_dot % 2 != 0) continue;
                for (uint32_t width : {1u, 2u, 7u, 16u, 37u}) {
                    SCOPED_TRACE("repeat " + std::to_string(repeat) + " lines " + std::to_string(lines) + " first " +
                                 std::to_string(first_dot) + " width " + std::to_string(width));
                    Planes p(0xA5);
                    Band b;
                    b.first_dot = first_dot;
                    b.width = width;
                    b.x0 = repeat == 1 ? 6 : 5;
                    b.lines = lines;
                    b.line_no = line_no;
                    line_no += 2;
                    ASSERT_EQ(RunBand(e, p, b), 0);
                    const int end = first_dot + static_cast<int>(width);
                    const int loop_dots = static_cast<int>(width) - (first_dot & 1);
                    const bool past_end_dot = loop_dots > 0 && loop_dots % 2 == 1;
                    const int row_pair = static_cast<int>(b.line_no & ~1u) % 16;
                    for (int l = 0; l < static_cast<int>(lines); ++l) {
                        for (int i = first_dot; i < end + (past_end_dot ? 1 : 0); ++i) {
                            const int col = static_cast<int>(b.x0) + (i - first_dot) + (first_dot & 1);
                            const int m = MaskValue(col % 16, (row_pair + 2 * (col / 16)) % 16 + l);
                            const int want = 1000 > m ? 3 : 2000 > m ? 2 : 3000 > m ? 1 : 0;
                            ASSERT_EQ(p.code(l, 2, i), want) << "line " << l << " dot " << i;
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// Band words that cannot be halftoned are refused before anything is
// written: a start before column 0, an empty width.  Called directly, the
// band halftoner writes nothing for an empty band.
TEST(RefineBand1x1, RefusedBands) {
    Engine e;
    testing::Ready(e, Params(360, 360, 0, 128));
    Planes p(0x5A);
    Band b;
    b.width = 0;
    EXPECT_EQ(RunBand(e, p, b), kResultUnsupported);
    b.width = 8;
    b.x0 = 0xFFFFFFF8u;  // -8
    EXPECT_EQ(RunBand(e, p, b), kResultUnsupported);
    b.x0 = 0;
    b.first_dot = 3;
    b.width = 0;
    EXPECT_EQ(RunBand(e, p, b), kResultUnsupported);
    for (const auto& l : p.line)
        for (uint8_t v : l) ASSERT_EQ(v, 0x5A);

    // The frame itself on an empty band (first dot 1, which would otherwise
    // compute a first block): nothing written.
    b.width = 4;
    b.first_dot = 1;
    ASSERT_EQ(RunBand(e, p, b), 0);
    Planes q(0x5A);
    REFINE_BAND_STRUCT_tag& words = e.state()->band;
    uint8_t* out[2] = {q.line[0].data(), q.line[1].data()};
    words.out = out;
    words.width = 0;
    EXPECT_EQ(refine_band_1x1(e.state()), 0);
    for (const auto& l : q.line)
        for (uint8_t v : l) ASSERT_EQ(v, 0x5A);
}

// White: no dot anywhere, and the error lines stay zero.
TEST(RefineBand1x1, WhitePrintsNothing) {
    for (const FrameMode& m : kFrameModes) {
        Engine e;
        e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int) { return 0; });
        testing::Ready(e, Params(m.hres, m.vres, 0, 256));
        for (uint32_t line_no = 0; line_no < 20; line_no += 2) {
            Planes p(0);
            Band b;
            b.width = 100;
            b.x0 = 3;
            b.first_dot = 1;
            b.line_no = line_no;
            ASSERT_EQ(RunBand(e, p, b), 0);
            for (int l = 0; l < 2; ++l)
                for (int plane = 0; plane < 6; ++plane)
                    for (int i = 0; i < 4 * static_cast<int>(kStride); ++i)
                        ASSERT_EQ(p.code(l, plane, i), 0) << "mode " << m.mode;
        }
        const REFINE_ERR_LINES_STRUCT_tag& err = e.state()->err;
        for (int32_t i = 0; i < err.size / 4; ++i) ASSERT_EQ(err.base[i], 0) << "mode " << m.mode << " " << i;
    }
}

// A gradient page: the same bytes from two fresh instances, ink where the
// image is dark, every ink used, the error lines carried from band to band.
std::vector<uint8_t> GradientPage(int repeat) {
    Engine e;
    testing::Ready(e, Params(360, 360, repeat, 200));
    std::vector<uint8_t> page;
    std::vector<uint8_t> rows[2];
    const int pixels = repeat == -1 ? 400 : 200;
    for (uint32_t line_no = 0; line_no < 24; line_no += 2) {
        for (int l = 0; l < 2; ++l) {
            rows[l].clear();
            for (int x = 0; x < pixels + 2; ++x) {
                rows[l].push_back(static_cast<uint8_t>(x * 255 / pixels));
                rows[l].push_back(static_cast<uint8_t>((x + 7 * static_cast<int>(line_no + l)) % 256));
                rows[l].push_back(static_cast<uint8_t>(200 - x * 100 / pixels));
            }
        }
        Planes p(0);
        Band b;
        b.width = 200;
        b.x0 = 0;
        b.line_no = line_no;
        EXPECT_EQ(RunBand(e, p, b, rows), 0);
        for (int l = 0; l < 2; ++l)
            page.insert(page.end(), p.line[l].begin(), p.line[l].begin() + 6 * kStride);
    }
    return page;
}

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(RefineBand1x1, FreshInstancesGiveTheSameBytes) {
    for (int repeat : {0, -1}) {
        const auto a = GradientPage(repeat);
        EXPECT_EQ(a, GradientPage(repeat));
        size_t inked[6] = {};
        for (size_t i = 0; i < a.size(); ++i) inked[(i / kStride) % 6] += a[i] != 0;
        for (int plane = 0; plane < 6; ++plane) EXPECT_GT(inked[plane], 0u) << plane;
    }
    // Both platforms write these bytes.
    EXPECT_EQ(Fnv(GradientPage(0)), 13702495123586566358ull);
    EXPECT_EQ(Fnv(GradientPage(-1)), 2602033245043882872ull);
}

}  // namespace
}  // namespace inkdrv::refine

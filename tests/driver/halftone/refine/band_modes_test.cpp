// The band halftoners of modes 1 (360 x 720) and 3 (2880 x 720) through the
// engine's entry points: the frame of mode 0 with each mode's own flat
// test, block core, dither mask, threshold curve and run counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_frame.h"
#include "driver/resources/directory_a/directory_a.h"
#include "engine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::Band;
using testing::Engine;
using testing::Planes;
using testing::LutFixture;
using testing::MaskResource;
using testing::Params;
using testing::SmbTable3;

constexpr uint32_t kStride = testing::kBandStride;  // bytes per plane
constexpr uint8_t kSentinel = testing::kBandSentinel;


// One band over the given RGB rows (and selector rows with two LUTs).
int RunBand(Engine& e, Planes& p, const Band& b, const std::vector<uint8_t>& rgb0, const std::vector<uint8_t>& rgb1,
            const std::vector<uint8_t>* sel = nullptr) {
    const uint8_t* in[4] = {rgb0.data(), rgb1.data(), sel != nullptr ? sel[0].data() : nullptr,
                            sel != nullptr ? sel[1].data() : nullptr};
    uint8_t* out[2] = {p.line[0].data(), b.lines == 2 ? p.line[1].data() : nullptr};
    return Refine_HalftoneProcess(e.handle, in, out, kStride, b.first_dot, b.width, b.x0, b.lines, b.line_no, 0,
                                  nullptr);
}

std::vector<uint8_t> Row(size_t pixels, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> row;
    for (size_t i = 0; i < pixels; ++i) row.insert(row.end(), {r, g, b});
    return row;
}

void ReadyWith(Engine& e, const HALFTONE_PARAM_STRUCT_tag& p, const std::vector<uint8_t>& mask,
               const std::vector<uint8_t>& smb) {
    ASSERT_EQ(e.create(p), 0);
    ASSERT_EQ(e.step_null(), 0);
    ASSERT_EQ(e.step(mask), 0);
    ASSERT_EQ(e.step(smb), 0);
    ASSERT_EQ(e.inst()->ready, 1);
}

struct ModeCase {
    int32_t mode, hres, vres;
};
const ModeCase kModes[] = {{1, 360, 720}, {3, 2880, 720}, {0, 360, 360}};

// A 16 x 8 mask whose row pairs fall into different thirds of the range:
// slot 2 at amounts 1000 / 2000 / 3000 prints big, medium, small or nothing
// by the row pair alone, so a cell taken from the wrong row pair shows.
constexpr int kMaskW = 16, kMaskH = 8;
int MaskValue(int x, int y) {
    return ((y / 2) % 4) * 1000 + 300 + (x * 53 + (y & 1) * 311) % 600;
}
int SlotTwoCode(int threshold) {
    return 1000 > threshold ? 3 : 2000 > threshold ? 2 : 3000 > threshold ? 1 : 0;
}

// Slot 2 takes all three dot sizes from the mask alone: with one ink amount
// everywhere its plane is a direct lookup of the mask, cells running on into
// the next row pair after the mask's width and the mask starting over after
// its last row pair, whatever the first dot, width, repeat code or line
// count.  The caller's dots before the first dot stay; a last block that
// starts on the band's last column leaves its second dot past the end (the
// next band merges over it), other dots past the end in the last byte are 0;
// nothing after that byte is touched.
TEST(RefineBandModes, SlotTwoIsADirectMaskLookup) {
    const auto mask = MaskResource(kMaskW, kMaskH, 1, MaskValue);
    const auto smb = SmbTable3([](int i) { return i == 200 ? SMB_STRUCT_tag{1000, 1000, 1000} : SMB_STRUCT_tag{0, 0, 0}; });
    int checked = 0;
    for (const ModeCase& m : kModes) {
        for (int repeat : {-1, 0, 1, 3}) {
            for (uint32_t lines : {2u, 1u}) {
                Engine e;
                e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int c) { return c == 4 ? 100 : 0; });
                ReadyWith(e, Params(m.hres, m.vres, repeat, 256), mask, smb);
                ASSERT_EQ(e.state()->mode, m.mode);
                uint32_t line_no = 4;
                for (int first_dot = 0; first_dot < 4; ++first_dot) {
                    if (repeat == 1 && first_dot % 2 != 0) continue;
                    if (repeat == 3 && first_dot != 0) continue;
                    for (uint32_t width : {1u, 5u, 16u, 18u, 37u, 75u}) {
                        SCOPED_TRACE("mode " + std::to_string(m.mode) + " repeat " + std::to_string(repeat) +
                                     " lines " + std::to_string(lines) + " first " + std::to_string(first_dot) +
                                     " width " + std::to_string(width));
                        Planes p;
                        Band b;
                        b.first_dot = first_dot;
                        b.width = width;
                        b.x0 = repeat == 3 ? 8 : repeat == 1 ? 6 : 5;
                        b.lines = lines;
                        b.line_no = line_no;
                        line_no += 2;
                        const auto grey = Row(2 * width + 8, 128, 128, 128);
                        ASSERT_EQ(RunBand(e, p, b, grey, grey), 0);
                        const int end = first_dot + static_cast<int>(width);
                        const int bytes = (end + 3) / 4;
                        // The loop's last block reads one column when an odd
                        // number of columns follows the partial first block.
                        const int loop_columns = static_cast<int>(width) - (first_dot & 1);
                        const bool single_last = loop_columns > 0 && loop_columns % 2 == 1;
                        auto lookup = [&](int i, int l) {
                            const int c = static_cast<int>(b.x0) + i - first_dot + (first_dot & 1);
                            const int pair = (static_cast<int>(b.line_no) / 2 + c / kMaskW) % (kMaskH / 2);
                            return SlotTwoCode(MaskValue(c % kMaskW, 2 * pair + l));
                        };
                        for (uint32_t l = 0; l < 2; ++l) {
                            for (int i = 0; i < 4 * bytes + 8; ++i) {
                                int want;
                                if (i < first_dot)
                                    want = (kSentinel >> (6 - 2 * i)) & 3;
                                else if (i >= 4 * bytes)
                                    want = (kSentinel >> (6 - 2 * (i % 4))) & 3;
                                else if (i < end || (i == end && single_last))
                                    want = lookup(i, lines == 2 ? static_cast<int>(l) : 0);
                                else
                                    want = 0;
                                ASSERT_EQ(p.code(static_cast<int>(l), 2, i), want) << "line " << l << " dot " << i;
                                ++checked;
                            }
                            for (int plane : {0, 1, 3, 4, 5})
                                for (int i = first_dot; i < end; ++i) ASSERT_EQ(p.code(l, plane, i), 0) << plane;
                            if (lines == 1) {
                                for (uint8_t v : p.line[1]) ASSERT_EQ(v, kSentinel);
                                break;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

// The built-in masks: mode 1's 256 x 512 and mode 3's 1024 x 256, each with
// its own width and wrap.  A band 600 dots wide runs past mode 1's mask
// width into the next row pair.
TEST(RefineBandModes, BuiltInMasksWrapByTheirOwnWidth) {
    const auto smb = SmbTable3([](int i) { return i == 200 ? SMB_STRUCT_tag{1000, 1000, 1000} : SMB_STRUCT_tag{0, 0, 0}; });
    for (const ModeCase& m : {kModes[0], kModes[1]}) {
        Engine e;
        e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int c) { return c == 4 ? 100 : 0; });
        const ResourceBlob blob = find_resource(m.mode == 1 ? 704 : 703);
        ASSERT_NE(blob.data, nullptr);
        ReadyWith(e, Params(m.hres, m.vres, 0, 1200), std::vector<uint8_t>(blob.data, blob.data + blob.size), smb);
        REFINE_STATE_STRUCT_tag* s = e.state();
        const int32_t w = s->mask_info.width, h = s->mask_info.height;
        EXPECT_EQ(w, m.mode == 1 ? 256 : 1024);
        EXPECT_EQ(h, m.mode == 1 ? 512 : 256);
        const uint16_t* mask = s->mask;
        const DITHER_MASK_INFO_STRUCT_tag info = s->mask_info;
        std::vector<uint8_t> out0(6 * 300, 0), out1(6 * 300, 0);
        const auto grey = Row(1300, 128, 128, 128);
        const uint8_t* in[4] = {grey.data(), grey.data(), nullptr, nullptr};
        uint8_t* out[2] = {out0.data(), out1.data()};
        const uint32_t line_no = 6, width = 1100;
        ASSERT_EQ(Refine_HalftoneProcess(e.handle, in, out, 300, 0, width, 0, 2, line_no, 0, nullptr), 0);
        for (int l = 0; l < 2; ++l) {
            for (int c = 0; c < static_cast<int>(width); ++c) {
                // The cell of column c: rows in pairs, a column past the
                // width continuing in the next row pair.
                int tx = c + info.start[2].dx, y = static_cast<int>(line_no);
                while (tx < 0) {
                    tx += 2 * w;
                    y -= 2;
                }
                int row = y + info.start[2].dy + 2 * (tx / w);
                while (row < 0) row += h;
                const int t = mask[(row & (h - 2)) * w + 2 * (tx % w) + l];
                const int want = 1000 > t ? 3 : 2000 > t ? 2 : 3000 > t ? 1 : 0;
                const uint8_t* plane = (l == 0 ? out0 : out1).data() + 2 * 300;
                ASSERT_EQ((plane[c / 4] >> (6 - 2 * (c % 4))) & 3, want) << "mode " << m.mode << " line " << l
                                                                          << " dot " << c;
            }
        }
    }
}

// Repeat code -1, first dot 1, width 4: the partial first block takes the
// darker of pixels 0 and 1, the loop block pixels 2-5 in pairs, and the last
// block (one column left) pixel 6 alone: 7 of the 8 pixels.  Its second dot
// lies past the band's end and stays in the last byte.
TEST(RefineBandModes, DarkerOfTwoReadsSevenOfEightPixels) {
    const auto mask = MaskResource(16, 16, 1, [](int, int) { return 0; });
    const auto smb = SmbTable3([](int i) { return i >= 300 ? SMB_STRUCT_tag{0, 0, 4080} : SMB_STRUCT_tag{0, 0, 0}; });
    for (int dark = 0; dark < 8; ++dark) {
        Engine e;
        // Slot 2 from the red channel: 0 on white, 255 on black.
        e.lut0 = LutFixture(17, 6, 300, 100, [](int i0, int, int, int c) { return c == 4 ? 255 - i0 * 255 / 16 : 0; });
        ReadyWith(e, Params(360, 720, -1, 64), mask, smb);
        std::vector<uint8_t> row = Row(8, 255, 255, 255);
        row[3 * dark] = row[3 * dark + 1] = row[3 * dark + 2] = 0;
        Planes p;
        Band b;
        b.first_dot = 1;
        b.width = 4;
        b.x0 = 3;
        b.lines = 1;
        ASSERT_EQ(RunBand(e, p, b, row, row), 0);
        // Pixel pairs (0, 1) -> dot 1, (2, 3) -> 2, (4, 5) -> 3, 6 -> dots 4
        // and 5 (past the end), 7 -> nothing.
        for (int i = 1; i < 8; ++i) {
            const bool ink = dark < 6 ? i == 1 + dark / 2 : dark == 6 && (i == 4 || i == 5);
            EXPECT_EQ(p.code(0, 2, i), ink ? 3 : 0) << "dark pixel " << dark << " dot " << i;
        }
        EXPECT_EQ(p.code(0, 2, 0), (kSentinel >> 6) & 3);
        EXPECT_EQ(p.byte(0, 2, 2), kSentinel);
    }
}

// The flat test: in mode 3 p0 against p3 only, in mode 1 all four pixels.
// A flat block leaves a slot whose ink is 0 out of the mask stage even when
// the dot-size table's level 0 has amounts: with every ink 0 and level 0
// all big, slot 2 prints nothing in flat blocks and big dots in others.
struct FlatProbe {
    Engine e;
    explicit FlatProbe(const ModeCase& m, int repeat) {
        e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int) { return 0; });
        ReadyWith(e, Params(m.hres, m.vres, repeat, 128), MaskResource(16, 16, 1, [](int, int) { return 0; }),
                  SmbTable3([](int i) { return i == 0 ? SMB_STRUCT_tag{0, 0, 4080} : SMB_STRUCT_tag{0, 0, 0}; }));
    }
    // Slot-2 dots of the band's lines.
    int dots(const Band& b, const std::vector<uint8_t>& r0, const std::vector<uint8_t>& r1) {
        Planes p;
        EXPECT_EQ(RunBand(e, p, b, r0, r1), 0);
        int n = 0;
        for (int l = 0; l < static_cast<int>(b.lines); ++l)
            for (int i = b.first_dot; i < b.first_dot + static_cast<int>(b.width); ++i) n += p.code(l, 2, i) != 0;
        return n;
    }
};

TEST(RefineBandModes, FlatTests) {
    Band b;
    b.width = 32;
    b.x0 = 0;
    // Repeat code 3: the line-0 and the line-1 pixel differ by 23 in every
    // channel (flat), or by 24 in one (not flat).
    for (int channel = -1; channel < 3; ++channel) {
        FlatProbe f(kModes[1], 3);
        const auto r0 = Row(16, 100, 100, 100);
        auto r1 = Row(16, 123, 123, 77);
        if (channel >= 0)
            for (size_t i = static_cast<size_t>(channel); i < r1.size(); i += 3) r1[i] = channel == 2 ? 76 : 124;
        EXPECT_EQ(f.dots(b, r0, r1), channel < 0 ? 0 : 64) << "channel " << channel;
    }
    // Repeat code 3, one line: the line-1 row is the line-0 row, every block
    // is flat whatever the pixels.
    {
        FlatProbe f(kModes[1], 3);
        std::vector<uint8_t> r0;
        for (int i = 0; i < 16; ++i) r0.insert(r0.end(), {static_cast<uint8_t>(i * 16), 0, 255});
        Band one = b;
        one.lines = 1;
        EXPECT_EQ(f.dots(one, r0, r0), 0);
    }
    // Repeat code 0: p0 = p3 = (100, 100, 100), p1 = p2 = (255, 0, 0) is
    // flat in mode 3 and not in mode 1; a block of four equal pixels is flat
    // in both.
    for (const ModeCase& m : {kModes[0], kModes[1]}) {
        FlatProbe f(m, 0);
        std::vector<uint8_t> r0, r1;
        for (int i = 0; i < 16; ++i) {
            r0.insert(r0.end(), {100, 100, 100, 255, 0, 0});
            r1.insert(r1.end(), {255, 0, 0, 100, 100, 100});
        }
        EXPECT_EQ(f.dots(b, r0, r1), m.mode == 3 ? 0 : 64) << "mode " << m.mode;
        const auto same = Row(32, 100, 100, 100);
        EXPECT_EQ(f.dots(b, same, same), 0) << "mode " << m.mode;
    }
}

// A flat block of mode 3 is converted from the mean of p0 and p3: with
// p0 = p3 = (100, 100, 100) and p1 = p2 = (255, 0, 0), the grey, not the
// red nor the mean of all four, decides the ink.
TEST(RefineBandModes, Mode3FlatColourIsTheMeanOfP0AndP3) {
    for (const ModeCase& m : {kModes[1], kModes[0]}) {
        Engine e;
        // Slot 2 inks where green is at least a quarter: the grey (green 100),
        // not the red (green 0) nor the four-pixel mean (green 50).
        e.lut0 = LutFixture(17, 6, 300, 100, [](int, int i1, int, int c) { return c == 4 && i1 >= 5 ? 200 : 0; });
        ReadyWith(e, Params(m.hres, m.vres, 0, 128), MaskResource(16, 16, 1, [](int, int) { return 0; }),
                  SmbTable3([](int i) { return i >= 300 ? SMB_STRUCT_tag{0, 0, 4080} : SMB_STRUCT_tag{0, 0, 0}; }));
        std::vector<uint8_t> r0, r1;
        for (int i = 0; i < 16; ++i) {
            r0.insert(r0.end(), {100, 100, 100, 255, 0, 0});
            r1.insert(r1.end(), {255, 0, 0, 100, 100, 100});
        }
        Planes p;
        Band b;
        b.width = 32;
        ASSERT_EQ(RunBand(e, p, b, r0, r1), 0);
        for (int i = 0; i < 32; ++i) {
            // Mode 3: flat, every position from the grey.  Mode 1: not flat,
            // p0 and p3 from the grey, p1 and p2 from the red.
            EXPECT_EQ(p.code(0, 2, i), m.mode == 3 || i % 2 == 0 ? 3 : 0) << "mode " << m.mode << " dot " << i;
            EXPECT_EQ(p.code(1, 2, i), m.mode == 3 || i % 2 == 1 ? 3 : 0) << "mode " << m.mode << " dot " << i;
        }
    }
}

// Repeat code 3, first dot 0, width 18: one word from the loop, then the
// last word's two dots as one byte per plane line; the next byte stays.
TEST(RefineBandModes, Mode3Width18WritesAWordAndAByte) {
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, [](int, int, int, int) { return 255; });
    ReadyWith(e, Params(2880, 720, 3, 128), MaskResource(16, 16, 1, [](int x, int y) { return x == 15 && y == 1 ? 4080 : 7; }),
              SmbTable3([](int i) { return SMB_STRUCT_tag{0, 0, std::min(8 * i, 4080)}; }));
    Planes p;
    Band b;
    b.width = 18;
    b.x0 = 0;
    const auto black = Row(8, 0, 0, 0);
    ASSERT_EQ(RunBand(e, p, b, black, black), 0);
    for (int l = 0; l < 2; ++l) {
        for (int plane = 0; plane < 6; ++plane) {
            for (int byte = 0; byte < 4; ++byte) {
                // Big dots everywhere but at the mask's 4080 cell (column 15
                // of line 1: dot 15 of the band), where the generators' full
                // block leaves a medium dot and slot 2 has none.
                const uint8_t want = l == 1 && byte == 3 ? (plane == 2 ? 0xFC : 0xFE) : 0xFF;
                EXPECT_EQ(p.byte(l, plane, byte), want) << "line " << l << " plane " << plane << " byte " << byte;
            }
            EXPECT_EQ(p.byte(l, plane, 4), 0xF0) << "line " << l << " plane " << plane;
            EXPECT_EQ(p.byte(l, plane, 5), kSentinel);
        }
    }
}

// Pages of a gradient through modes 1 and 3: the same bytes from two fresh
// instances, ink where the image is dark, the same bytes on both platforms.
std::vector<uint8_t> GradientPage(const ModeCase& m, int repeat) {
    Engine e;
    testing::Ready(e, Params(m.hres, m.vres, repeat, 420));
    std::vector<uint8_t> page;
    std::vector<uint8_t> rows[2];
    for (uint32_t line_no = 0; line_no < 16; line_no += 2) {
        for (int l = 0; l < 2; ++l) {
            rows[l].clear();
            for (int x = 0; x < 800; ++x) {
                rows[l].push_back(static_cast<uint8_t>(x * 255 / 800));
                rows[l].push_back(static_cast<uint8_t>((x / 2 + 7 * static_cast<int>(line_no + l)) % 256));
                rows[l].push_back(static_cast<uint8_t>(200 - x / 6));
            }
        }
        Planes p;
        Band b;
        b.width = 200;
        b.x0 = 4;
        b.line_no = line_no;
        EXPECT_EQ(RunBand(e, p, b, rows[0], rows[1]), 0);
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

TEST(RefineBandModes, FreshInstancesGiveTheSameBytes) {
    for (const auto& [m, repeat] : {std::pair{kModes[0], -1}, std::pair{kModes[1], 3}}) {
        const auto a = GradientPage(m, repeat);
        EXPECT_EQ(a, GradientPage(m, repeat));
        size_t inked = 0;
        for (uint8_t v : a) inked += v != 0 && v != kSentinel;
        EXPECT_GT(inked, a.size() / 5) << "mode " << m.mode;
    }
    // Both platforms write these bytes.
    EXPECT_EQ(Fnv(GradientPage(kModes[0], -1)), 179265541398919218ull);
    EXPECT_EQ(Fnv(GradientPage(kModes[1], 3)), 2501065812853279730ull);
}

}  // namespace
}  // namespace inkdrv::refine

// Every band halftoner gives the same bytes through every rewrite: pseudo-
// random pages (white, black, flat, nearly flat, graded and noisy stretches,
// one and two LUTs) run through each mode with every repeat code, in row
// pairs cut into bands that continue one another, with one-line bands and
// skipped lines among them, and LUTs that print white with no ink as well
// as LUTs that put some ink on it.  The planes of every band are pinned by one
// digest per case; the 64-bit and the 32-bit build must reproduce them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/halftone/refine/refine_setup.h"
#include "driver/resources/directory_a/directory_a.h"
#include "engine_fixture.h"
#include "support/digest.h"

namespace inkdrv::refine {
namespace {

using testing::Engine;
using testing::LutFixture;
using testing::Params;
using testing::SmbTable3;

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// A separation with every kind of ink amount: zero over part of the cube,
// full over another, graded in between and a little rough.
int RoughInk(int i0, int i1, int i2, int c) {
    const int dark = 255 - (i0 * 3 + i1 * 5 + i2 * 2) * 255 / 160;
    const int v = dark * (c + 3) / 6 - 40 * (c & 1) + ((i0 * 7 + i1 * 13 + i2 * 29 + c * 31) % 23) - 11;
    return std::clamp(v, 0, 255);
}

// Input rows of `pixels` pixels in stretches of one kind; line 1 follows
// line 0 with its own small deviations.
struct PageRows {
    std::vector<uint8_t> rgb[2], sel[2];
    PageRows(Rng& rng, int pixels) {
        for (auto& r : rgb) r.resize(3 * static_cast<size_t>(pixels));
        for (auto& s : sel) s.resize(static_cast<size_t>(pixels));
        int x = 0;
        while (x < pixels) {
            const int run = 1 + rng.below(rng.below(4) == 0 ? 120 : 24);
            const int kind = rng.below(6);
            uint8_t base[3];
            for (uint8_t& b : base) b = static_cast<uint8_t>(rng.next() >> 24);
            const int sel_value = rng.below(3) == 0 ? 1 : 0;
            for (int i = x; i < std::min(pixels, x + run); ++i) {
                for (int l = 0; l < 2; ++l) {
                    for (int c = 0; c < 3; ++c) {
                        int v = 0;
                        switch (kind) {
                        case 0: v = 255; break;
                        case 1: v = 0; break;
                        case 2: v = base[c]; break;
                        case 3: v = base[c] + rng.below(21) - 10; break;
                        case 4: v = base[c] + (i - x) * (c + 1) * 3 - 30 * l; break;
                        default: v = static_cast<int>(rng.next() >> 24); break;
                        }
                        rgb[l][3 * static_cast<size_t>(i) + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                    }
                    sel[l][static_cast<size_t>(i)] = static_cast<uint8_t>(l == 1 && rng.below(9) == 0 ? 1 - sel_value : sel_value);
                }
            }
            x += run;
        }
    }
};

struct DigestCase {
    int32_t hres, vres, repeat;
    bool two_luts;
    uint64_t digest;
    bool clean_white = false;  // white converts to no ink
};

// Every colour mode with its own repeat code first, then the others.
const DigestCase kCases[] = {
    {360, 360, 0, false, 0x1e2e77b591c771a7ull},
    {360, 360, -1, true, 0xf22da4a5dc146eaaull},
    {360, 360, 1, false, 0x08a9a82fd5fb041full},
    {360, 360, 3, true, 0x79ae46248bccab05ull},
    {360, 360, 7, false, 0xcdffa438c5843afdull},
    {360, 360, 15, false, 0xe082287b2c97ba87ull},
    {360, 720, -1, false, 0x4049855c9fb52d1dull},
    {360, 720, 0, true, 0x3939b89b266ceefbull},
    {360, 720, 1, false, 0xfecde849af1e37a7ull},
    {360, 720, 3, false, 0x109f8765c90b8667ull},
    {360, 720, 15, true, 0x7d3e6b8357a20eadull},
    {1440, 720, 1, false, 0x033b75f643e98795ull},
    {1440, 720, 0, true, 0x30dbb8593b3fe728ull},
    {1440, 720, -1, false, 0xaf5aa35e004683cdull},
    {1440, 720, 3, false, 0x60589eb551d5af05ull},
    {1440, 720, 7, true, 0x076115b5e06010baull},
    {2880, 720, 3, false, 0x9c4fd0f5cdcdbc36ull},
    {2880, 720, 0, false, 0x7768339a13b43158ull},
    {2880, 720, 1, true, 0xddcf290870733134ull},
    {2880, 720, 15, false, 0x94ca2cca515187faull},
    {720, 720, 0, false, 0x98b587dd56a21a23ull},
    {720, 720, -1, true, 0x9ae32726df7c9afbull},
    {720, 720, 1, false, 0x79acc44527fc219full},
    {720, 720, 7, false, 0xe3d4b368bab8033cull},
    {360, 360, 0, true, 0xee95689c5a71515aull, true},
    {360, 720, -1, false, 0xc04244834797f6e3ull, true},
    {1440, 720, 1, false, 0xb1044c043d9128c3ull, true},
    {1440, 720, 0, true, 0xcaefd4a87a9c4c79ull, true},
    {2880, 720, 3, false, 0x02cfda9e1d964a0aull, true},
    {720, 720, 0, false, 0x99f32aecb0289475ull, true},
};

constexpr int kWidth = 600;      // dots of a row
constexpr uint32_t kStride = 160;  // bytes per plane

uint64_t RunCase(const DigestCase& dc, int index) {
    Engine e;
    const bool clean = dc.clean_white;
    e.lut0 = LutFixture(17, 6, 300, 100, [clean](int i0, int i1, int i2, int c) {
        return clean && i0 + i1 + i2 == 48 ? 0 : RoughInk(i0, i1, i2, c);
    });
    e.lut1 = LutFixture(17, 6, 300, 100, [clean](int i0, int i1, int i2, int c) {
        return clean && i0 + i1 + i2 == 48 ? 0 : RoughInk(i2, i0, i1, 5 - c);
    });
    e.two_luts = dc.two_luts;
    const HALFTONE_PARAM_STRUCT_tag p = Params(dc.hres, dc.vres, dc.repeat, kWidth);
    EXPECT_EQ(e.create(p), 0);
    EXPECT_EQ(e.step_null(), 0);
    const ResourceBlob mask = find_resource(refine_mask_id(refine_mode_of(dc.hres, dc.vres)));
    EXPECT_NE(mask.data, nullptr);
    EXPECT_EQ(Refine_HalftoneSetTable(e.handle, mask.data, mask.size, &e.next), 0);
    const bool ramp = index % 2 == 0;
    EXPECT_EQ(e.step(SmbTable3([ramp](int i) {
                  const int a = std::min(8 * i, 4080);
                  const int s = std::min(a, ramp ? 1360 : 900), m = std::min(a - s, ramp ? 1360 : 2000);
                  return SMB_STRUCT_tag{s, m, a - s - m};
              })),
              0);
    if (e.inst() == nullptr || e.inst()->ready != 1) return 0;

    Rng rng{0x2545F491u + 977u * static_cast<uint32_t>(index)};
    // Bands of a row begin where the previous one ended; widths keep the
    // repeat code's alignment.
    const int align = dc.repeat <= 0 ? 1 : dc.repeat + 1;
    const int pixels_per_dot_x2 = dc.repeat == -1 ? 4 : 2;  // input pixels per dot, times 2
    uint64_t digest = 0xCBF29CE484222325ull;
    uint32_t line_no = 0;
    for (int pair = 0; pair < 26; ++pair) {
        const int pixels = kWidth * pixels_per_dot_x2 / 2 + 32;
        const PageRows rows(rng, pixels);
        const uint32_t lines = rng.below(7) == 0 ? 1 : 2;
        std::vector<uint8_t> out[2];
        for (auto& o : out) {
            o.resize(6 * kStride);
            for (auto& b : o) b = static_cast<uint8_t>(rng.next() >> 24);
        }
        int first_dot = 0;
        if (dc.repeat <= 0) first_dot = rng.below(4);
        else if (dc.repeat == 1) first_dot = 2 * rng.below(2);
        int x0 = 0;
        while (x0 < kWidth) {
            int width = std::min(kWidth - x0, align * (1 + rng.below(rng.below(3) == 0 ? 8 : 200 / align + 1)));
            if (rng.below(9) == 0) width = std::min(kWidth - x0, align);
            const int dot = first_dot + x0;  // output position of the band's first dot
            const size_t pixel =
                dc.repeat == -1 ? 2 * static_cast<size_t>(x0) : static_cast<size_t>(x0) / static_cast<size_t>(align);
            const uint8_t* in[4] = {rows.rgb[0].data() + 3 * pixel, rows.rgb[1].data() + 3 * pixel,
                                    rows.sel[0].data() + pixel, rows.sel[1].data() + pixel};
            uint8_t* o[2] = {out[0].data() + dot / 4, out[1].data() + dot / 4};
            const int rc = Refine_HalftoneProcess(e.handle, in, o, kStride, dot % 4, static_cast<uint32_t>(width),
                                                  static_cast<uint32_t>(x0), lines, line_no, 0, nullptr);
            EXPECT_EQ(rc, 0) << "pair " << pair << " x0 " << x0 << " width " << width;
            if (rc != 0) return 0;
            x0 += width;
        }
        for (const auto& o : out) digest = (digest ^ test::Fnv1a(o.data(), o.size())) * 0x100000001B3ull;
        line_no += rng.below(8) == 0 ? 6 : 2;  // now and then lines are skipped
    }
    return digest;
}

TEST(RefineBandDigests, PinnedPlanes) {
    int index = 0;
    for (const DigestCase& c : kCases) {
        const uint64_t got = RunCase(c, index);
        EXPECT_EQ(got, c.digest) << c.hres << " x " << c.vres << " repeat " << c.repeat
                                 << (c.two_luts ? " two LUTs" : "") << ": " << test::DigestLiteral(got);
        ++index;
    }
}

}  // namespace
}  // namespace inkdrv::refine

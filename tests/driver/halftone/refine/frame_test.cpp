// The band frame of the Refine band halftoners, driven with a probe mode
// that records what the frame hands to the block core: the fetched pixels
// by repeat code, the flat and near tests, the running average of near flat
// blocks, the colour dither and the order of the random draws.
#include "driver/halftone/refine/refine_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/halftone/refine/refine_band.h"
#include "engine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::Engine;
using testing::LutFixture;
using testing::Params;
using testing::ScriptRandom;

constexpr uint32_t kStride = 32;

struct ProbeBlock {
    int32_t x;
    int k;
    bool flat;
    int32_t ink[6];  // the amounts of position 0 (a flat block's only set)
    uint32_t g;      // generator word at entry
    int32_t next;    // the random source's next word at entry
};

struct ProbeLog {
    std::vector<RefinePixels> pixels;  // per loop block, as the flat test saw them
    std::vector<ProbeBlock> blocks;    // per block, the partial first block included
    std::vector<int> draws;            // words each block draws in turn (cycled)
};
ProbeLog* g_probe = nullptr;

// Mode-0 flat policy; the block core records and draws as scripted.
struct ProbeMode : FlatFourPixels {
    static constexpr int32_t kFirstBlockStep = 1;
    static constexpr bool kClearPastEnd = false;
    static bool flat(const RefinePixels& p) {
        g_probe->pixels.push_back(p);
        return FlatFourPixels::flat(p);
    }
    template <bool kFlat>
    static void block(int32_t x, int32_t (*ink)[12], RefineBandCall& c, int k) {
        ProbeBlock b{x, k, kFlat, {}, c.g, c.mt->next};
        for (int s = 0; s < 6; ++s) b.ink[s] = ink[0][s];
        g_probe->blocks.push_back(b);
        const std::vector<int>& d = g_probe->draws;
        const int n = d.empty() ? 0 : d[(g_probe->blocks.size() - 1) % d.size()];
        for (int i = 0; i < n; ++i) random_word(c.mt);
    }
};

// Input rows of two lines with their selector rows.
struct Rows {
    std::vector<uint8_t> rgb[2], sel[2];
    explicit Rows(size_t pixels) {
        for (int l = 0; l < 2; ++l) {
            rgb[l].assign(3 * pixels + 3, 0);
            sel[l].assign(pixels + 1, 0);
        }
    }
    void set(int l, size_t i, int r, int g, int b, int s = 0) {
        rgb[l][3 * i] = static_cast<uint8_t>(r);
        rgb[l][3 * i + 1] = static_cast<uint8_t>(g);
        rgb[l][3 * i + 2] = static_cast<uint8_t>(b);
        sel[l][i] = static_cast<uint8_t>(s);
    }
    void fill(int r, int g, int b) {
        for (int l = 0; l < 2; ++l)
            for (size_t i = 0; i < sel[l].size(); ++i) set(l, i, r, g, b);
    }
};

struct Band {
    int repeat = 0;
    int first_dot = 0;
    uint32_t width = 8, x0 = 0, lines = 2;
};

// One band through the frame with the probe mode, on a ready mode-0
// engine; answers the log.
ProbeLog RunProbe(Engine& e, const Rows& rows, const Band& band, const std::vector<int>& draws = {},
                  const std::vector<uint32_t>& script = {}) {
    REFINE_STATE_STRUCT_tag* s = e.state();
    REFINE_BAND_STRUCT_tag& b = s->band;
    std::vector<uint8_t> planes[2];
    for (auto& p : planes) p.assign(6 * kStride, 0);
    uint8_t* out[2] = {planes[0].data(), planes[1].data()};
    b.prev_end = b.x0 + b.width;
    b.prev_line_no = b.line_no;
    b.line_no += 2;
    b.out = out;
    b.plane_stride = kStride;
    b.first_dot = band.first_dot;
    b.width = band.width;
    b.x0 = band.x0;
    b.lines = band.lines;
    b.repeat_code = band.repeat;
    b.bits_per_dot = 2;
    b.width_limit = e.inst()->param.line_width;
    b.second_line = 0;
    s->band_rows[0] = rows.rgb[0].data();
    s->band_rows[1] = rows.rgb[1].data();
    s->band_rows[2] = rows.sel[0].data();
    s->band_rows[3] = rows.sel[1].data();
    b.rows = s->band_rows;
    EXPECT_EQ(refine_check_band(s), 0);
    if (!script.empty()) ScriptRandom(&s->mt, script);
    ProbeLog log;
    log.draws = draws;
    g_probe = &log;
    EXPECT_EQ(refine_band_frame<ProbeMode>(s), 0);
    g_probe = nullptr;
    return log;
}

void ReadyMode0(Engine& e, int repeat = 0) {
    testing::Ready(e, Params(360, 360, repeat, 200));
    ASSERT_EQ(e.state()->mode, 0);
}

struct Px {
    int r, g, b, s;
};

void ExpectPixels(const RefinePixels& p, const Px (&want)[4], const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.R[i], want[i].r) << what << " p" << i;
        EXPECT_EQ(p.G[i], want[i].g) << what << " p" << i;
        EXPECT_EQ(p.B[i], want[i].b) << what << " p" << i;
        EXPECT_EQ(p.S[i], want[i].s) << what << " p" << i;
    }
}

// Pixel i of line l in the fetch tests: every one different.
Px Pixel(int l, int i) {
    return Px{10 + 3 * i + 100 * l, i, 7 * l + 1, (i + l) % 3};
}

Rows Numbered(size_t n) {
    Rows rows(n);
    for (int l = 0; l < 2; ++l)
        for (size_t i = 0; i < n; ++i) {
            const Px p = Pixel(l, static_cast<int>(i));
            rows.set(l, i, p.r, p.g, p.b, p.s);
        }
    return rows;
}

// Codes 0, 1, 3, 7 and 15: pixels per block, the last block of an odd width
// reading one pixel per line, the block columns and dot indexes.
TEST(RefineFrame, FetchByRepeatCode) {
    Engine e;
    ReadyMode0(e);
    const Rows rows = Numbered(40);
    struct Case {
        int repeat;
        uint32_t x0, width;
    } cases[] = {{0, 5, 9}, {1, 6, 12}, {3, 16, 16}, {7, 16, 32}, {15, 16, 64}};
    for (const Case& c : cases) {
        Band band;
        band.repeat = c.repeat;
        band.x0 = c.x0;
        band.width = c.width;
        const ProbeLog log = RunProbe(e, rows, band);
        const int blocks = static_cast<int>((c.width + 1) / 2);
        ASSERT_EQ(static_cast<int>(log.pixels.size()), blocks) << c.repeat;
        for (int j = 0; j < blocks; ++j) {
            const std::string what = "code " + std::to_string(c.repeat) + " block " + std::to_string(j);
            EXPECT_EQ(log.blocks[static_cast<size_t>(j)].x, static_cast<int32_t>(c.x0) + 2 * j) << what;
            EXPECT_EQ(log.blocks[static_cast<size_t>(j)].k, (2 * j) % 16) << what;
            if (c.repeat == 0) {
                const bool single = 2 * j + 1 == static_cast<int>(c.width);
                const int second = single ? 2 * j : 2 * j + 1;
                ExpectPixels(log.pixels[static_cast<size_t>(j)],
                             {Pixel(0, 2 * j), Pixel(0, second), Pixel(1, 2 * j), Pixel(1, second)}, what);
            } else {
                const int i = j / ((c.repeat + 1) / 2);  // one pixel for repeat + 1 dots
                ExpectPixels(log.pixels[static_cast<size_t>(j)], {Pixel(0, i), Pixel(0, i), Pixel(1, i), Pixel(1, i)},
                             what);
            }
        }
    }
}

// Code -1: each dot takes the darker of two pixels (4R + 8G + B; a tie keeps
// the first) with its selector byte; the last block of an odd width reads a
// single pixel; a partial first block takes one darker pair.
TEST(RefineFrame, DarkerOfTwo) {
    Engine e;
    ReadyMode0(e, -1);
    // Pairs (first, second) and which one is darker.
    const struct {
        Px first, second;
        bool second_darker;
    } pairs[] = {
        {{10, 10, 10, 1}, {20, 20, 20, 2}, false},  // 130 against 260
        {{50, 0, 0, 1}, {0, 0, 100, 2}, true},      // 200 against 100
        {{2, 0, 0, 1}, {0, 1, 0, 2}, false},        // tie at 8: the first
        {{0, 1, 0, 1}, {2, 0, 0, 2}, false},        // tie at 8: the first
        {{0, 0, 9, 1}, {1, 0, 4, 2}, true},         // 9 against 8
        {{255, 255, 255, 1}, {0, 0, 0, 2}, true},
    };
    Rows rows(16);
    for (int l = 0; l < 2; ++l) {
        for (int q = 0; q < 6; ++q) {
            const auto& p = pairs[l == 0 ? q : 5 - q];
            rows.set(l, 2 * static_cast<size_t>(q), p.first.r, p.first.g, p.first.b, p.first.s);
            rows.set(l, 2 * static_cast<size_t>(q) + 1, p.second.r, p.second.g, p.second.b, p.second.s);
        }
        rows.set(l, 12, 77, 88, 99 + l, 3);  // the single pixel of a last block
        rows.set(l, 13, 0, 0, 0, 3);
    }
    auto darker = [&](int l, int q) {
        const auto& p = pairs[l == 0 ? q : 5 - q];
        return p.second_darker ? p.second : p.first;
    };
    Band band;
    band.repeat = -1;
    band.width = 7;
    const ProbeLog log = RunProbe(e, rows, band);
    ASSERT_EQ(log.pixels.size(), 4u);
    for (int j = 0; j < 3; ++j)
        ExpectPixels(log.pixels[static_cast<size_t>(j)],
                     {darker(0, 2 * j), darker(0, 2 * j + 1), darker(1, 2 * j), darker(1, 2 * j + 1)},
                     "block " + std::to_string(j));
    const Px single0{77, 88, 99, 3}, single1{77, 88, 100, 3};
    ExpectPixels(log.pixels[3], {single0, single0, single1, single1}, "last block");

    // First dot 1: the partial first block takes pair 0 (x0 + 1, dot index
    // 0); the loop goes on from pair 1.
    band.first_dot = 1;
    band.width = 5;
    band.x0 = 3;
    const ProbeLog partial = RunProbe(e, rows, band);
    ASSERT_EQ(partial.blocks.size(), 3u);
    EXPECT_EQ(partial.blocks[0].x, 4);
    EXPECT_EQ(partial.blocks[0].k, 0);
    EXPECT_EQ(partial.blocks[1].x, 4);
    EXPECT_EQ(partial.blocks[1].k, 2);
    EXPECT_EQ(partial.blocks[2].x, 6);
    ExpectPixels(partial.pixels[0], {darker(0, 1), darker(0, 2), darker(1, 1), darker(1, 2)}, "after partial");
}

// Partial first bytes with repeat code 0: first dot 1 and 3 take one pixel
// for a block at x0 + 1; first dot 2 computes no block before the loop.
TEST(RefineFrame, PartialFirstByte) {
    Engine e;
    ReadyMode0(e);
    const Rows rows = Numbered(20);
    for (int first_dot : {1, 2, 3}) {
        Band band;
        band.first_dot = first_dot;
        band.x0 = 9;
        band.width = 6;
        const ProbeLog log = RunProbe(e, rows, band);
        const bool partial = first_dot != 2;
        const size_t loop0 = partial ? 1 : 0;
        ASSERT_EQ(log.blocks.size(), loop0 + 3) << first_dot;
        if (partial) {
            EXPECT_EQ(log.blocks[0].x, 10) << first_dot;
            EXPECT_EQ(log.blocks[0].k, first_dot - 1);
        }
        const int consumed = partial ? 1 : 0;
        for (size_t j = 0; j < 3; ++j) {
            const ProbeBlock& b = log.blocks[loop0 + j];
            EXPECT_EQ(b.x, 9 + consumed + 2 * static_cast<int>(j)) << first_dot;
            EXPECT_EQ(b.k, (first_dot + 1) / 2 * 2 + 2 * static_cast<int>(j)) << first_dot;
        }
        const int i = consumed;
        ExpectPixels(log.pixels[0], {Pixel(0, i), Pixel(0, i + 1), Pixel(1, i), Pixel(1, i + 1)},
                     "first dot " + std::to_string(first_dot));
    }
}

// Nine comparisons, each at 23 (flat) and 24 (not), in either direction;
// the flat colour is the mean of the four pixels, rounded down.
TEST(RefineFrame, FlatTestOfFourPixels) {
    for (int channel = 0; channel < 3; ++channel) {
        for (int pair = 0; pair < 3; ++pair) {
            for (int diff : {23, 24, -23, -24}) {
                RefinePixels p{};
                for (int i = 0; i < 4; ++i) p.R[i] = p.G[i] = p.B[i] = 100;
                int32_t* v = channel == 0 ? p.R : channel == 1 ? p.G : p.B;
                if (pair == 0) {  // p0 - p3 (p1 and p2 follow p0)
                    v[0] = v[1] = v[2] = 100 + diff;
                } else if (pair == 1) {  // p1 - p0 (p2 follows p1)
                    v[1] = v[2] = 100 + diff;
                } else {  // p1 - p2
                    v[2] = 100 - diff;
                }
                EXPECT_EQ(FlatFourPixels::flat(p), diff <= 23 && diff >= -23)
                    << "channel " << channel << " comparison " << pair << " by " << diff;
            }
        }
    }
    RefinePixels p{};
    for (int i = 0; i < 4; ++i) {
        p.R[i] = 10 + i;
        p.G[i] = 20 + 2 * i;
        p.B[i] = 30 + 3 * i;
    }
    int32_t rgb[3];
    FlatFourPixels::flat_colour(p, rgb);
    EXPECT_EQ(rgb[0], 11);  // 46 >> 2
    EXPECT_EQ(rgb[1], 23);  // 92 >> 2
    EXPECT_EQ(rgb[2], 34);  // 138 >> 2
}

// A LUT whose ink of slot 0 follows R, slot 1 G, slot 3 B and slot 2 R
// (source channels 0, 2, 5, 4).
int ChannelInk(int i0, int i1, int i2, int c) {
    switch (c) {
    case 0: return 10 + 14 * i0;
    case 2: return 10 + 14 * i1;
    case 4: return 20 + 13 * i0;
    case 5: return 10 + 14 * i2;
    default: return 0;
    }
}

// Values whose dithered node never moves (threshold above every dither).
std::vector<int> NodeValues(const REFINE_STATE_STRUCT_tag* s) {
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
        if (s->pre_pairs[i].threshold > 254) v.push_back(i);
    return v;
}

// The amounts of a uniform colour converted as a lone flat block.
std::vector<int32_t> Alone(Engine& e, int r, int g, int b) {
    Rows rows(4);
    rows.fill(r, g, b);
    Band band;
    band.width = 2;
    const ProbeLog log = RunProbe(e, rows, band);
    EXPECT_TRUE(log.blocks[0].flat);
    return std::vector<int32_t>(log.blocks[0].ink, log.blocks[0].ink + 6);
}

// Two flat blocks: the second is near the first within 8 (R), 8 (G), 20 (B)
// of the first's P0, and then averages slots 0, 1, 3, 4, 5 with it; slot 2
// keeps its own conversion.
TEST(RefineFrame, NearFlatBlocksAverage) {
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, ChannelInk);
    ReadyMode0(e);
    const std::vector<int> nodes = NodeValues(e.state());
    // Node values a step apart around 128 (about 4 apart).
    size_t at = 0;
    while (nodes[at] < 120) ++at;
    const int n0 = nodes[at], n1 = nodes[at + 1];
    ASSERT_LE(n1 - n0, 8);
    struct Case {
        int channel;  // the one tested at its limit
        int diff;
        bool near;
    } cases[] = {{0, 8, true}, {0, 9, false}, {0, -8, true}, {0, -9, false}, {1, 8, true},  {1, 9, false},
                 {1, -9, false}, {2, 20, true}, {2, 21, false}, {2, -20, true}, {2, -21, false}};
    for (const Case& c : cases) {
        // The tested channel moves by diff; one other channel moves a node
        // step (within its own limit), so that the slot following it differs
        // between the blocks; the third stays.
        const int moved = (c.channel + 1) % 3;
        const int still = nodes[at + 8];
        int first[3] = {still, still, still}, second[3] = {still, still, still};
        first[c.channel] = 60;
        second[c.channel] = 60 + c.diff;
        first[moved] = n0;
        second[moved] = n1;
        const int slot = moved == 0 ? 0 : moved == 1 ? 1 : 3;
        const auto a = Alone(e, first[0], first[1], first[2]);
        const auto b = Alone(e, second[0], second[1], second[2]);
        ASSERT_NE(a[static_cast<size_t>(slot)], b[static_cast<size_t>(slot)]);
        Rows rows(6);
        for (int l = 0; l < 2; ++l) {
            for (size_t i = 0; i < 2; ++i) rows.set(l, i, first[0], first[1], first[2]);
            for (size_t i = 2; i < 4; ++i) rows.set(l, i, second[0], second[1], second[2]);
        }
        Band band;
        band.width = 4;
        const ProbeLog log = RunProbe(e, rows, band);
        ASSERT_EQ(log.blocks.size(), 2u);
        ASSERT_TRUE(log.blocks[0].flat && log.blocks[1].flat);
        const std::string what = "channel " + std::to_string(c.channel) + " by " + std::to_string(c.diff);
        const int32_t got = log.blocks[1].ink[slot];
        const int32_t avg = (a[static_cast<size_t>(slot)] + b[static_cast<size_t>(slot)]) / 2;
        EXPECT_EQ(got, c.near ? avg : b[static_cast<size_t>(slot)]) << what;
        // Slot 2 follows R, a node value unless R is the tested channel.
        if (c.channel != 0) {
            EXPECT_EQ(log.blocks[1].ink[2], b[2]) << what << ": slot 2 is never averaged";
        }
    }
    // A flat block after a non-flat one is never near.
    Rows rows(8);
    for (int l = 0; l < 2; ++l) {
        rows.set(l, 0, n0, 100, 100);
        rows.set(l, 1, 200, 100, 100);  // not flat
        for (size_t i = 2; i < 4; ++i) rows.set(l, i, n1, 100, 100);
    }
    Band band;
    band.width = 4;
    const ProbeLog log = RunProbe(e, rows, band);
    ASSERT_FALSE(log.blocks[0].flat);
    EXPECT_EQ(log.blocks[1].ink[0], Alone(e, n1, 100, 100)[0]);
}

// A run of near flat blocks keeps a running mean in 10-bit fields, rounded
// up when the colour word's bit 0 (fresh word) or bit 2 (the word's second
// block, shifted by 2) is set.
TEST(RefineFrame, RunningMeanRounding) {
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, ChannelInk);
    ReadyMode0(e);
    const std::vector<int> nodes = NodeValues(e.state());
    // Slot 1 follows G: alternate two node values whose bytes a and b make
    // the rounding show (found among the nodes).
    int ga = -1, gb = -1;
    std::vector<int32_t> ia, ib;
    for (size_t i = 20; i + 1 < nodes.size() && ga < 0; ++i) {
        ia = Alone(e, 100, nodes[i], 100);
        ib = Alone(e, 100, nodes[i + 1], 100);
        const int32_t a = ia[1] / 2, b = ib[1] / 2;
        if ((a + b) % 2 == 1 && (3 * a + 5 * b) % 4 == 3 && nodes[i + 1] - nodes[i] <= 8) {
            ga = nodes[i];
            gb = nodes[i + 1];
        }
    }
    ASSERT_GE(ga, 0);
    Rows rows(12);
    for (int l = 0; l < 2; ++l)
        for (size_t i = 0; i < 10; ++i) rows.set(l, i, 100, (i / 2) % 2 == 0 ? ga : gb, 100);
    std::vector<int32_t> got[8];
    for (uint32_t bits = 0; bits < 8; ++bits) {
        // Colour words of loop blocks 1, 3, 5: their bit 0 rounds blocks 1,
        // 3, 5 and their bit 2 blocks 2, 4.
        const uint32_t w3 = 0x100u | ((bits & 1) ? 4u : 0u);
        const uint32_t w4 = 0x200u | ((bits & 2) ? 1u : 0u) | ((bits & 4) ? 4u : 0u);
        const uint32_t w5 = 0x300u | ((bits & 4) ? 1u : 0u);
        Band band;
        band.width = 10;
        const ProbeLog log = RunProbe(e, rows, band, {}, {7, 8, 9, w3, w4, w5});
        ASSERT_EQ(log.blocks.size(), 5u);
        const uint32_t r[5] = {w3, w3 >> 2, w4, w4 >> 2, w5};
        // The low field of packed word A (slot 1), four times its byte.
        int32_t field = 2 * ia[1];
        for (size_t j = 0; j < 5; ++j) {
            const int32_t fresh = 2 * (j % 2 == 0 ? ia[1] : ib[1]);
            if (j > 0) field = (fresh + field + static_cast<int32_t>(r[j] & 1)) >> 1;
            EXPECT_TRUE(log.blocks[j].flat);
            EXPECT_EQ(log.blocks[j].ink[1], field >> 1) << "block " << j << " bits " << bits;
        }
        for (const ProbeBlock& b : log.blocks) got[bits].push_back(b.ink[1]);
    }
    // The bytes were chosen so that the fourth block's rounding shows: bit 2
    // of the second fresh word.
    EXPECT_NE(got[0][3], got[4][3]);
}

// The random words of a call: the generator word, one discarded, the colour
// word (which a partial first block uses), then a colour word for every
// second loop block starting with the first, between the core's own draws.
// Consecutive loop blocks use d = r & 0xFE and 254 - d.
TEST(RefineFrame, DrawOrderAndColourDither) {
    Engine e;
    e.lut0 = LutFixture(17, 6, 300, 100, ChannelInk);
    ReadyMode0(e);
    const REFINE_STATE_STRUCT_tag* s = e.state();
    // An R value between two nodes whose threshold is above 140, and the
    // node values on either side.
    int v = -1;
    for (int i = 130; i < 250 && v < 0; ++i)
        if (s->pre_pairs[i].threshold > 140 && s->pre_pairs[i].threshold < 250 && s->pre_pairs[i].threshold % 2 == 0)
            v = i;
    ASSERT_GE(v, 0);
    const int32_t th = s->pre_pairs[v].threshold;
    int lo = v, hi = v;
    while (s->pre_pairs[lo].threshold <= 254) --lo;
    while (s->pre_pairs[hi].threshold <= 254) ++hi;
    const int32_t ink_lo = Alone(e, lo, 100, 100)[0], ink_hi = Alone(e, hi, 100, 100)[0];
    ASSERT_NE(ink_lo, ink_hi);
    const int draws[] = {2, 0, 1, 3};  // words the probe core draws, block by block

    for (int first_dot : {0, 1}) {
        // Every block's first pixel has R = v; odd loop blocks are not flat
        // (their second column is far off), so no block is near another.
        const int consumed = first_dot;  // pixels of the partial first block
        Rows rows(20);
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < 20; ++i) {
                const int j = (i - consumed) / 2, second = (i - consumed) % 2;
                rows.set(l, static_cast<size_t>(i), i >= consumed && j % 2 == 1 && second == 1 ? 30 : v, 100, 100);
            }
        // The words each block finds taken, and the colour words.
        const size_t loop0 = first_dot == 0 ? 0 : 1;
        const size_t blocks = loop0 + 5;
        std::vector<int32_t> next_at(blocks);
        std::vector<size_t> colour_at;
        int32_t next = 3;
        for (size_t j = 0; j < blocks; ++j) {
            if (j >= loop0 && (j - loop0) % 2 == 0) {
                colour_at.push_back(static_cast<size_t>(next));
                ++next;
            }
            next_at[j] = next;
            next += draws[j % 4];
        }
        std::vector<uint32_t> script;
        for (uint32_t i = 0; i < 40; ++i) script.push_back(0x5000u + 0x100u * i);
        script[2] = static_cast<uint32_t>(th);                // set-up word: d = th
        script[colour_at[0]] = 0x7700u | static_cast<uint32_t>(th);  // then 254 - th
        script[colour_at[1]] = 0x7800u | static_cast<uint32_t>(th - 2);  // then 256 - th
        script[colour_at[2]] = 0x79FFu;                       // d = 254
        Band band;
        band.first_dot = first_dot;
        band.width = static_cast<uint32_t>(10 + first_dot);
        const ProbeLog log = RunProbe(e, rows, band, {2, 0, 1, 3}, script);
        ASSERT_EQ(log.blocks.size(), blocks);
        EXPECT_EQ(log.blocks[0].g, script[0]);  // the first draw, unchanged until the core runs
        const int32_t d_loop[5] = {th, 254 - th, th - 2, 256 - th, 254};
        for (size_t j = 0; j < blocks; ++j) {
            const std::string what = "first dot " + std::to_string(first_dot) + " block " + std::to_string(j);
            EXPECT_EQ(log.blocks[j].next, next_at[j]) << what;
            const int32_t d = j < loop0 ? th : d_loop[j - loop0];
            EXPECT_EQ(log.blocks[j].ink[0], th <= d ? ink_hi : ink_lo) << what << " d " << d;
        }
    }
}

}  // namespace
}  // namespace inkdrv::refine

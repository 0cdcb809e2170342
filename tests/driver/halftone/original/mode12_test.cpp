// Mode 12, grey one-bit error diffusion: the random generator, the pixel step
// of every diffusion case, the row rules, the level words built at load, and
// a checksum that pins the output of two calls.
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

// Grey split table whose big amount at level v is v (shift 0: level v x 257).
Bytes big_ramp() {
    return smb_table(SmbLayout{0, 256, 8}, [](int v) { return std::array<int, 3>{0, 0, v}; });
}

// A two-node colour table whose channel 1 carries the K amounts d0 (black
// node) and d1 (white node).
struct Diagonal {
    Lut lut;
    Diagonal(int d0, int d1, int smb_id = 260)
        : lut(4, {0, 255}, [=](int i, int j, int k, int ch) {
              if (ch != 1) return 99;
              if (i == 0 && j == 0 && k == 0) return d0;
              if (i == 1 && j == 1 && k == 1) return d1;
              return 7;
          }, smb_id) {
        lut.desc.channel_codes[1] = 0;
    }
};

TEST(Mode12, RandomGenerator) {
    EXPECT_EQ(orig_next_random(1), 1812433253u);
    const int32_t u = static_cast<int32_t>(orig_next_random(1) >> 17) - 16383;
    EXPECT_EQ(u, -2556);
    EXPECT_EQ(u >> 2, -639);
    EXPECT_EQ(orig_next_random(1812433253u), 1812433253u * 1812433253u);
}

// The first pixel of a fresh instance meets the threshold -639: an offset of
// -639 prints, -640 does not.
TEST(Mode12, FirstDrawDecidesTheFirstPixel) {
    for (int offset : {-639, -640}) {
        Diagonal d(255, 0);
        Engine e(make_param(0, 1, 360, 360, 64), &d.lut.desc);
        ASSERT_EQ(e.load({{260, big_ramp()}}), 0);
        auto* words = static_cast<uint32_t*>(e.inst()->blocks[kBlockLut1].ptr);
        words[10] = (static_cast<uint32_t>(offset) << 16) | 1000u;
        const uint8_t row[1] = {10};
        Output out(1, 8);
        ASSERT_EQ(process(e, row, nullptr, nullptr, nullptr, out, 0, 1, 0, 1, 0), 0);
        EXPECT_EQ(out.code(0, 0, 0, 1), offset == -639 ? 1 : 0) << offset;
        EXPECT_EQ(e.inst()->random_state, 1812433253u);
    }
}

// The diffusion cases as stated: the error e = q 2^s + remainder; `right` q
// (with the remainder and the pending E[x+1]) runs on to x + 1, position
// x + 1 is set to `at_next` q, and the listed runs gain their shares.
struct Share {
    int from, to, weight;
};
struct BinaryCase {
    const char* what;
    int32_t l;
    bool dot;
    int shift, right, at_next;
    std::vector<Share> shares;
};

TEST(Mode12, PixelStepPerCase) {
    const BinaryCase cases[] = {
        {"no dot, l > 1536", 2000, false, 3, 3, 0, {{-2, -1, 1}, {0, 0, 2}, {2, 2, 1}}},
        {"no dot, l <= 1536", 1536, false, 4, 3, 1, {{-4, -3, 1}, {-2, 0, 2}, {2, 2, 2}, {3, 4, 1}}},
        {"dot, l > 11520", 11521, true, 4, 2, 0, {{-4, -3, 1}, {-2, -1, 2}, {0, 0, 3}, {2, 3, 2}, {4, 4, 1}}},
        {"dot, 4608 < l <= 11520", 11520, true, 5, 3, 3,
         {{-7, -6, 1}, {-5, -2, 2}, {-1, -1, 3}, {0, 0, 3}, {2, 3, 3}, {4, 7, 1}}},
        {"dot, 1536 < l <= 4608", 4608, true, 5, 2, 2, {{-11, -5, 1}, {-4, -1, 2}, {0, 0, 2}, {2, 4, 2}, {5, 9, 1}}},
        {"dot, 512 < l <= 1536", 1536, true, 5, 2, 0, {{-14, -2, 1}, {-1, -1, 2}, {0, 0, 2}, {2, 14, 1}}},
        {"dot, 256 < l <= 512", 512, true, 6, 2, 1,
         {{-21, -10, 1}, {-9, -1, 2}, {0, 0, 1}, {2, 9, 2}, {10, 23, 1}}},
        {"dot, l <= 256", 256, true, 6, 2, 0, {{-27, -4, 1}, {-3, -1, 2}, {0, 0, 2}, {2, 5, 2}, {6, 27, 1}}},
    };
    for (const BinaryCase& c : cases) {
        for (int32_t incoming : {-12345, 4321}) {
            SCOPED_TRACE(testing::Message() << c.what << ", incoming " << incoming);
            std::vector<int32_t> block(120);
            for (size_t i = 0; i < block.size(); ++i) block[i] = 1000 + static_cast<int32_t>(i) * 3;
            int32_t* line = block.data() + 40;
            const int x = 20;
            const std::vector<int32_t> before = block;
            int32_t running = incoming;
            const int32_t offset = 77;
            const uint32_t word = (static_cast<uint32_t>(offset) << 16) | static_cast<uint32_t>(c.l);
            // The threshold that makes the decision the case wants.
            const int32_t threshold = c.dot ? incoming + offset : incoming + offset + 1;
            EXPECT_EQ(orig_ed_binary_pixel(line, x, &running, word, threshold), c.dot);
            const int32_t e = c.dot ? c.l + incoming - 65535 : c.l + incoming;
            const int32_t q = e >> c.shift;
            const int32_t rest = e - q * (1 << c.shift);
            ASSERT_GE(rest, 0);
            EXPECT_EQ(running, c.right * q + rest + before[40 + x + 1]);
            std::map<int, int32_t> gain;
            int units = c.right + c.at_next;
            for (const Share& s : c.shares)
                for (int k = s.from; k <= s.to; ++k) {
                    gain[k] += s.weight * q;
                    units += s.weight;
                }
            EXPECT_EQ(units, 1 << c.shift);
            for (int k = -30; k <= 30; ++k) {
                const int32_t was = before[static_cast<size_t>(40 + x + k)];
                const int32_t want = k == 1 ? c.at_next * q : was + (gain.count(k) ? gain[k] : 0);
                ASSERT_EQ(line[x + k], want) << "offset " << k;
            }
        }
    }
}

// Level 0 never prints: the pending error of x + 1 becomes the running
// error and the position is cleared; nothing else moves.
TEST(Mode12, LevelZeroPassesTheErrorOn) {
    std::vector<int32_t> block(100, 55);
    int32_t* line = block.data() + 40;
    line[11] = 777;
    int32_t running = -5000;
    EXPECT_FALSE(orig_ed_binary_pixel(line, 10, &running, 0xFFFF0000u, -4096));
    EXPECT_EQ(running, 777);
    EXPECT_EQ(line[11], 0);
    for (int k = -40; k < 60; ++k) {
        if (k == 11) continue;
        EXPECT_EQ(line[k], 55) << k;
    }
}

TEST(Mode12, PhaseRepeatAndGenerator) {
    Diagonal d(255, 0);
    Engine e(make_param(0, 1, 720, 720, 64), &d.lut.desc);
    ASSERT_EQ(e.load({{260, big_ramp()}}), 0);
    // Phase 3: bits 7 to 5 keep their value, the first pixel is bit 4.
    const uint8_t black[1] = {0};
    Output out(1, 8, 0xFF);
    ASSERT_EQ(process(e, black, nullptr, nullptr, nullptr, out, 3, 1, 0, 1, 0), 0);
    EXPECT_EQ(out.row[0][0] & 0xE0, 0xE0);
    EXPECT_EQ(out.row[0][0] & 0x0F, 0);
    EXPECT_EQ(out.row[0][1], 0xFF);

    // A span past the stored width (65) is refused before anything moves.
    const uint32_t state_before = e.inst()->random_state;
    const std::vector<int32_t> line_before(orig_err_line(e.inst(), 0) - kErrMargin,
                                           orig_err_line(e.inst(), 0) + 65 + kErrMargin);
    const std::vector<uint8_t> wide(80, 0);
    Output untouched(1, 16, 0x5A);
    EXPECT_EQ(process(e, wide.data(), nullptr, nullptr, nullptr, untouched, 0, 60, 6, 1, 9), kSpanTooWide);
    for (uint8_t byte : untouched.row[0]) EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(e.inst()->random_state, state_before);
    EXPECT_EQ(std::vector<int32_t>(orig_err_line(e.inst(), 0) - kErrMargin, orig_err_line(e.inst(), 0) + 65 + kErrMargin),
              line_before);

    // Repeat code 1: two dots per byte, one generator step per dot, the same
    // dots as the widened row.
    Diagonal d2(255, 0);
    Engine doubled(make_param(0, 1, 720, 720, 64, 1), &d2.lut.desc);
    Engine plain(make_param(0, 1, 720, 720, 64), &d2.lut.desc);
    ASSERT_EQ(doubled.load({{260, big_ramp()}}), 0);
    ASSERT_EQ(plain.load({{260, big_ramp()}}), 0);
    const uint8_t row[8] = {10, 200, 130, 60, 250, 0, 90, 180};
    uint8_t widened[16];
    for (int i = 0; i < 16; ++i) widened[i] = row[i / 2];
    Output a(1, 8), b(1, 8);
    ASSERT_EQ(process(doubled, row, nullptr, nullptr, nullptr, a, 0, 16, 0, 1, 0), 0);
    ASSERT_EQ(process(plain, widened, nullptr, nullptr, nullptr, b, 0, 16, 0, 1, 0), 0);
    EXPECT_EQ(a.row[0], b.row[0]);
    uint32_t state = 1;
    for (int i = 0; i < 16; ++i) state = orig_next_random(state);
    EXPECT_EQ(doubled.inst()->random_state, state);
    EXPECT_EQ(plain.inst()->random_state, state);
}

// Level words along a two-node grey diagonal with the 360 curve (C[0] = 128,
// C[255] = 128, C[200] = 165) and big amounts v x 257.
TEST(Mode12, LevelWordsFromTheGreyDiagonal) {
    auto words_of = [](int d0) {
        Diagonal d(d0, 0);
        Engine e(make_param(0, 1, 360, 360, 64), &d.lut.desc);
        EXPECT_EQ(e.load({{260, big_ramp()}}), 0);
        const auto* w = static_cast<const uint32_t*>(e.inst()->blocks[kBlockLut1].ptr);
        return std::vector<uint32_t>(w, w + 256);
    };
    auto word = [](int32_t l, int32_t t) { return (static_cast<uint32_t>(l - t) << 16) | static_cast<uint32_t>(l); };
    // d = {255, 0}: l from 65535 to 0, t from 128 x 256 to C[0].
    const std::vector<uint32_t> full = words_of(255);
    EXPECT_EQ(full[0], 0x7FFFFFFFu);
    EXPECT_EQ(full[255], 0xFF800000u);
    EXPECT_EQ(full[100], word(65535 - 25700, 32768 - 12800));
    EXPECT_EQ(full[7], word(65535 - 1799, 32768 - 896));
    // d = {200, 0}: l = 51400 - 51400 g / 255 and t = 42240 - 42112 g / 255,
    // truncated toward zero.
    const std::vector<uint32_t> part = words_of(200);
    EXPECT_EQ(part[0], word(51400, 42240));
    EXPECT_EQ(part[1], word(51199, 42075));
    EXPECT_EQ(part[128], word(51400 - 25800, 42240 - 21138));
    EXPECT_EQ(part[255], word(0, 128));
}

TEST(Mode12Load, RequestedIdsAndCurves) {
    struct Case {
        int h, v;
        std::vector<int> ids;
        ThresholdCurve curve;
    };
    const Case cases[] = {{360, 360, {200, 202, 260}, kCurve360},    {720, 720, {200, 204, 260}, kCurve720},
                          {1440, 720, {200, 204, 260}, kCurve720},  {2880, 1440, {200, 203, 260}, kCurve720},
                          {2880, 720, {200, 204, 260}, kCurve2880}, {360, 720, {200, 205, 260}, kCurve360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "x" << c.v);
        Diagonal d(255, 0);
        Engine e(make_param(0, 1, c.h, c.v, 64), &d.lut.desc);
        ASSERT_EQ(e.load(), 0);
        EXPECT_EQ(e.requested, c.ids);
        const int32_t* want = threshold_curve(c.curve);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(e.inst()->level_curve[i], want[i]) << i;
        EXPECT_EQ(e.inst()->err_line_count, 1);
        EXPECT_EQ(e.inst()->blocks[kBlockLut1].size, 1024);
    }
}

// 512 entries: level i takes entry 2i and the last level entry 511.
TEST(Mode12Load, FiveHundredTwelveEntries) {
    const Bytes t = smb_table(SmbLayout{3, 512, 16, 8}, [](int i) { return std::array<int, 3>{0, 0, i}; });
    Diagonal d(255, 0);
    Engine e(make_param(0, 1, 360, 360, 64), &d.lut.desc);
    ASSERT_EQ(e.load({{260, t}}), 0);
    for (int v = 0; v < 255; ++v) ASSERT_EQ(e.inst()->split12[v].big, 2 * v) << v;
    EXPECT_EQ(e.inst()->split12[255].big, 511);
    // Shift 8: level = big x 65535 / 65280.
    const auto* w = static_cast<const uint32_t*>(e.inst()->blocks[kBlockLut1].ptr);
    EXPECT_EQ(w[0] & 0xFFFF, 511u * 65535u / 65280u);
}

TEST(Mode12Load, FailureAtEveryStage) {
    std::vector<int> ids15(15, 202);
    struct Case {
        const char* what;
        int h;
        int d0, d1;
        int no_k_channel;
        std::vector<uint8_t> positions;
        Resources res;
        int rc;
        size_t stages;
    };
    const Case cases[] = {
        {"set list", 360, 255, 0, 0, {0, 255}, {{200, set_list(ids15)}}, kResultBadTable, 1},
        {"matrix", 360, 255, 0, 0, {0, 255}, {{202, matrix(5, 4)}}, kResultBadTable, 2},
        {"1080 dpi", 1080, 255, 0, 0, {0, 255}, {}, kResultBadTable, 2},
        {"type 1 split table", 360, 255, 0, 0, {0, 255}, {{260, smb_table(SmbLayout{1, 256, 8}, [](int) { return std::array<int, 3>{0, 0, 0}; })}}, kSmbBadForm, 3},
        {"negative big amount", 360, 255, 0, 0, {0, 255},
         {{260, smb_table(SmbLayout{3, 256, 16, 4}, [](int v) { return std::array<int, 3>{0, 0, v == 9 ? -16 : 0}; })}},
         kResultBadTable, 3},
        {"shift 2", 360, 255, 0, 0, {0, 255}, {{260, smb_table(SmbLayout{3, 256, 16, 2}, [](int) { return std::array<int, 3>{0, 0, 0}; })}}, kResultBadTable, 3},
        {"no K channel", 360, 255, 0, 1, {0, 255}, {}, kResultBadTable, 3},
        {"ink on white", 360, 255, 3, 0, {0, 255}, {}, kResultBadTable, 3},
        {"repeated node", 360, 255, 0, 0, {0, 128, 128, 255}, {}, kResultBadTable, 3},
        {"grid short of white", 360, 255, 0, 0, {0, 128, 250}, {}, kResultBadTable, 3},
    };
    for (const Case& c : cases) {
        const int d0 = c.d0, d1 = c.d1;
        const int last = static_cast<int>(c.positions.size()) - 1;
        Lut lut(4, c.positions, [=](int i, int j, int k, int ch) {
            if (ch != 1) return 9;
            if (i == 0 && j == 0 && k == 0) return d0;
            return i == last && j == last && k == last ? d1 : 5;
        }, 260);
        if (!c.no_k_channel) lut.desc.channel_codes[1] = 0;
        Engine e(make_param(0, 1, c.h, c.h, 64), &lut.desc);
        ASSERT_EQ(e.create_rc, 0) << c.what;
        EXPECT_EQ(e.load(c.res), c.rc) << c.what;
        EXPECT_EQ(e.requested.size(), c.stages) << c.what;
    }
    // No split table id: the matrix stage refuses instead of ending the load.
    Diagonal none(255, 0, 0);
    Engine e(make_param(0, 1, 360, 360, 64), &none.lut.desc);
    EXPECT_EQ(e.load(), kResultBadTable);
    EXPECT_EQ(e.requested, (std::vector<int>{200, 202}));
}

// The error is conserved: a flat grey prints dots at the rate of its level
// (l / 65535 with the linear diagonal from 65535 at black to 0 at white).
TEST(Mode12, DotRateFollowsTheLevel) {
    for (int g : {16, 64, 128, 192, 240}) {
        Diagonal d(255, 0);
        Engine e(make_param(0, 1, 720, 720, 256), &d.lut.desc);
        ASSERT_EQ(e.load(), 0);
        const std::vector<uint8_t> row(256, static_cast<uint8_t>(g));
        int64_t dots = 0, cells = 0;
        for (uint32_t y = 0; y < 128; y += 2) {
            Output out(1, 32);
            ASSERT_EQ(process(e, row.data(), row.data(), nullptr, nullptr, out, 0, 256, 0, 2, y), 0);
            if (y < 16) continue;
            for (int r = 0; r < 2; ++r)
                for (int x = 8; x < 248; ++x, ++cells) dots += out.code(r, 0, x, 1);
        }
        const double rate = static_cast<double>(dots) / static_cast<double>(cells);
        EXPECT_NEAR(rate, (255.0 - g) / 255.0, 0.02) << "grey " << g;
    }
}

// Two calls over a grey ramp, the second continuing the first's rows, pinned
// by a checksum of the dots, the error line and the generator state.
TEST(Mode12, ChecksumOverTwoCalls) {
    Diagonal d(255, 0);
    Engine e(make_param(0, 1, 720, 720, 300), &d.lut.desc);
    ASSERT_EQ(e.load(), 0);
    uint32_t hash = 2166136261u;
    auto mix = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (v >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    };
    std::vector<uint8_t> rows[2];
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 300; ++x) rows[r].push_back(static_cast<uint8_t>((x * 255 / 299 + r * 17) % 256));
    for (uint32_t line : {0u, 2u}) {
        Output out(1, 40);
        ASSERT_EQ(process(e, rows[0].data(), rows[1].data(), nullptr, nullptr, out, 2, 290, 5, 2, line), 0);
        for (int r = 0; r < 2; ++r)
            for (uint8_t b : out.row[r]) mix(b);
    }
    const int32_t* line = orig_err_line(e.inst(), 0);
    for (int x = 0; x < 301; ++x) mix(static_cast<uint32_t>(line[x]));
    mix(e.inst()->random_state);
    EXPECT_EQ(hash, 1821591652u);
}

}  // namespace

// Pointer, position and pattern helpers and the frame's helpers.
#include "driver/halftone/refine/refine_pixel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/halftone/refine/refine_exports.h"
#include "driver/halftone/refine/refine_frame.h"

namespace inkdrv::refine {
namespace {

TEST(RefinePixel, DitherMaskPosition) {
    const struct {
        int64_t x, y;
        DITHER_POS_STRUCT_tag start;
        // Index into a 16 x 8 mask whose rows interleave in pairs: 32 for each row pair plus twice
        // the column, so 62 is pair 1, column 15 (32 + 30).
        int32_t offset;
    } cases[] = {
        {0, 0, {0, 0}, 0},
        {5, 0, {0, 0}, 10},
        {5, 1, {0, 0}, 10},      // an odd row goes to its pair
        {16, 2, {0, 0}, 64},     // one past the width: next row pair, column 0
        {-1, 2, {0, 0}, 62},     // column 15 of the row pair of y
        {3, 2, {-4, 0}, 62},
        {-100, 0, {0, 0}, 56},   // four times back by two widths, then down one pair
        {0, 0, {0, -3}, 64},     // row -3 wraps to row 5, of the pair 4, 5 (h = 8)
        {40, 6, {3, 1}, 32 + 22},  // c = 43: two widths on, row 6 + 1 + 4 = 11 -> pair 2
        {0, 4000000000LL, {0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dither_mask_position(c.x, c.y, 16, 8, c.start), c.offset) << c.x << "," << c.y;
    }
    DITHER_MASK_INFO_STRUCT_tag info{};
    info.width = 16;
    info.height = 8;
    info.start[1] = {1, 2};
    info.start[6] = {-1, 0};
    // Each offset is held four entries short of its position, and one advance of four brings it
    // there: for index 1, x = 4 + 1 and y = 0 + 2 give 42, kept as 38.
    const DITHER_MASK_OFFSEST_STRUCT_tag o = init_dither_offsets(info, 4, 0);
    EXPECT_EQ(o.offset[0], 8 - 4);
    EXPECT_EQ(o.offset[1], 32 + 10 - 4);
    EXPECT_EQ(o.offset[6], 6 - 4);
    DITHER_MASK_OFFSEST_STRUCT_tag a = o;
    advance_dither_offsets(&a, 127);
    EXPECT_EQ(a.offset[0], 8);
    // 126 + 4 = 130 runs past entry 127, the last of 16 * 8, and wraps to 2.
    a.offset[2] = 126;
    advance_dither_offsets(&a, 127);
    EXPECT_EQ(a.offset[2], 2);
}

TEST(RefinePixel, PlanePointersAndSourceLines) {
    uint8_t l0[64], l1[64];
    uint8_t* out[2] = {l0, l1};
    uint8_t* planes[14];
    set_plane_pointers(out, 8, 2, 7, planes);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(planes[2 * k], l0 + 8 * k);
        EXPECT_EQ(planes[2 * k + 1], l1 + 8 * k);
    }
    set_plane_pointers(out, 8, 1, 4, planes);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(planes[2 * k], l0 + 8 * k);
        EXPECT_EQ(planes[2 * k + 1], l0 + 8 * k);
    }
    for (int j = 8; j < 14; ++j) EXPECT_EQ(planes[j], nullptr);
    // Five inks is not an accepted count: all 14 pointers become null, so none from the four-ink
    // call survives.
    set_plane_pointers(out, 8, 2, 5, planes);
    for (uint8_t* p : planes) EXPECT_EQ(p, nullptr);

    REFINE_STATE_STRUCT_tag s{};
    const uint8_t a[16] = {}, b[16] = {}, c[16] = {}, d[16] = {};
    const uint8_t* rows[4] = {a, b, c, d};
    s.band.rows = rows;
    s.band.lines = 1;
    const uint8_t* src[4];
    get_source_lines(src, &s);
    EXPECT_EQ(src[0], a); EXPECT_EQ(src[1], a); EXPECT_EQ(src[2], c); EXPECT_EQ(src[3], c);
    s.band.lines = 2;
    get_source_lines(src, &s);
    EXPECT_EQ(src[1], b); EXPECT_EQ(src[3], d);
    // Five pixels move entry 0 by 15 bytes, three a pixel, but entry 3 by 5, one a pixel.
    advance_source_lines(src, 5);
    EXPECT_EQ(src[0], a + 15);
    EXPECT_EQ(src[3], d + 5);
}

TEST(RefinePixel, RepeatPatterns) {
    // A pattern ends at its first -1. Code 15 fills eight entries before that mark, so the
    // caller's array needs all nine.
    int32_t p[9];
    get_repeat_pattern(1, p);
    EXPECT_EQ(std::vector<int32_t>(p, p + 9), (std::vector<int32_t>{1, 1, 1, 1, -1, -1, -1, -1, -1}));
    get_repeat_pattern(15, p);
    EXPECT_EQ(std::vector<int32_t>(p, p + 9), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 1, -1}));
    get_repeat_pattern(2, p);
    EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{0, 1, 1, -1}));
    // Code 4 lies between accepted codes, so a plain range check would not do.
    for (int code : {-1, 4, 16}) {
        get_repeat_pattern(code, p);
        for (int32_t v : p) EXPECT_EQ(v, -1) << code;
    }
}

TEST(RefinePixel, ExportedHelpers) {
    std::vector<uint8_t> l0(64 * 64 * 64 * 8), l1(64 * 64 * 64 * 8);
    uint8_t* luts[2] = {l0.data(), l1.data()};
    // Selector 1 picks the first table and 0 the second. The last index runs fastest: node (1, 2,
    // 3) is entry 4227, at byte 33816.
    EXPECT_EQ(get_lut_3d(luts, 8, 1, 1, 2, 3), l0.data() + ((64 + 2) * 64 + 3) * 8);
    EXPECT_EQ(get_lut_3d(luts, 8, 0, 63, 63, 63), l1.data() + (64 * 64 * 64 - 1) * 8);
    // Nodes run from 0 to 63 on each axis; an index outside, an entry size of 0 or a missing table
    // list gives null instead of an address off the data.
    EXPECT_EQ(get_lut_3d(luts, 8, 1, 64, 0, 0), nullptr);
    EXPECT_EQ(get_lut_3d(luts, 8, 1, 0, -1, 0), nullptr);
    EXPECT_EQ(get_lut_3d(luts, 0, 1, 0, 0, 0), nullptr);
    EXPECT_EQ(get_lut_3d(nullptr, 8, 1, 0, 0, 0), nullptr);

    COLOR_PRE_TBL_STRUCT_tag t{};
    t.index[7] = 1;
    t.threshold[7] = 153;
    t.index[255] = 63;
    t.threshold[255] = 255;
    // The last argument dithers between neighbouring nodes: below the threshold the level's own
    // index comes back, from the threshold up the next one.
    EXPECT_EQ(pre_color_conversion(7, &t, 152), 1);
    EXPECT_EQ(pre_color_conversion(7, &t, 153), 2);
    EXPECT_EQ(pre_color_conversion(300, &t, 254), 63);  // held to 255
    EXPECT_EQ(pre_color_conversion(7, nullptr, 0), 0);

    COLOR_RGB_STRUCT_tag rgb{};
    // A value outside the two ranges that are set must survive, which shows that the call does not
    // clear the struct first.
    rgb.flags[12] = 5;
    init_rgb_struct(&rgb);
    for (int i = 0; i < 34; ++i) {
        const bool set = (i >= 13 && i <= 16) || (i >= 30 && i <= 33);
        EXPECT_EQ(rgb.flags[i], set ? 1 : (i == 12 ? 5 : 0)) << i;
    }
    init_rgb_struct(nullptr);

    DBUFF_STRUCT_tag offsets{};
    PIXEL_STRUCT_tag values{};
    for (int j = 0; j < 14; ++j) {
        // Offsets fall as slots rise, so each slot has its own place: slot 11 lands at 20 - 11 =
        // 9, and slot 12 would land at 8.
        offsets.offset[j] = 20 - j;
        values.value[j] = static_cast<uint8_t>(100 + j);
    }
    uint8_t dest[32] = {};
    store_pixel_6ink(&offsets, &values, dest, 2);
    EXPECT_EQ(dest[20], 100);
    EXPECT_EQ(dest[9], 111);
    EXPECT_EQ(dest[8], 0);  // ink 6 is not stored with six inks
}

// Error-line continuity: what a call clears for each relation of its line
// and columns to the previous call's.
TEST(RefineFrame, ErrorLineContinuity) {
    constexpr int W = 40;
    // For 40 columns a line takes 100 + 4 = 104 words. Column 0 sits 30 words in, so valid columns
    // run from -30 to 73.
    const size_t words = ((W + 60) & ~3) + 4;
    std::vector<int32_t> block(14 * words);
    REFINE_STATE_STRUCT_tag s{};
    s.err.size = static_cast<int32_t>(block.size() * 4);
    s.err.base = block.data();
    for (int j = 0; j < 14; ++j) s.err.line[j] = block.data() + j * words + 30;
    s.band.width_limit = W;
    // 7 marks untouched words, so a zero found later was written by the call under test.
    auto fill = [&] {
        for (size_t i = 0; i < block.size(); ++i) block[i] = 7;
    };
    // Cleared columns of line pointer j (set of column indexes).
    auto cleared = [&](int j) {
        std::vector<int> cols;
        for (int col = -30; col < static_cast<int>(words) - 30; ++col)
            if (s.err.line[j][col] == 0) cols.push_back(col);
        return cols;
    };
    const struct {
        const char* what;
        uint32_t line, prev_line, prev_end, x0;
        std::vector<int> cols;  // cleared columns of the twelve lines
        bool all;
    } cases[] = {
        {"jump of three lines", 10, 7, 20, 0, {}, true},
        {"next line pair", 9, 7, 20, 0, {}, false},
        {"same line, no gap", 8, 8, 20, 20, {}, false},
        {"same line, gap", 8, 8, 20, 25, {20, 24}, false},
        {"same line, gap, line 15", 15, 15, 20, 25, {20, 21, 22, 23, 24}, false},
        {"next line 15", 15, 14, 36, 0, {36, 37, 38, 39}, false},
        {"next line 15 from 0", 15, 14, 0, 3, {0, 1, 2}, false},
        {"next line 14", 14, 13, 36, 0, {}, false},
        {"earlier line", 3, 9, 5, 10, {}, false},
    };
    for (const auto& c : cases) {
        fill();
        s.band.line_no = c.line;
        s.band.prev_line_no = c.prev_line;
        s.band.prev_end = c.prev_end;
        s.band.x0 = c.x0;
        refine_clear_err_lines(&s);
        if (c.all) {
            // A jump wipes the whole block, including the margins and the two lines that partial
            // clears skip.
            for (int32_t v : block) ASSERT_EQ(v, 0) << c.what;
            continue;
        }
        for (int j = 0; j < 14; ++j) {
            const bool used = j != 6 && j != 13;
            EXPECT_EQ(cleared(j), used ? c.cols : std::vector<int>{}) << c.what << " line " << j;
        }
    }
}

TEST(RefineFrame, MasksDecayAndErrorTail) {
    uint32_t small[20], medium[20], big[20];
    refine_make_masks(DOT_SHIFT_TABLE, small, medium, big);
    // Four dots share a byte, two bits each, the first in the top bits, and bytes count from the
    // low end of the word: dot 4 sits at shift 8 + 6 = 14. The bit values are 1, 2 and 3 by size.
    EXPECT_EQ(small[0], 1u << 6);
    EXPECT_EQ(medium[3], 2u);
    EXPECT_EQ(big[4], 3u << 14);
    EXPECT_EQ(big[15], 3u << 24);
    // A word holds 16 dots; zero masks beyond them let a dot be ored in there without effect.
    for (int i = 16; i < 20; ++i) EXPECT_EQ(big[i], 0u);

    uint32_t counters[14];
    for (const auto& [mode, start] : {std::pair{0, 16u}, std::pair{1, 8u}, std::pair{2, 64u}, std::pair{5, 64u},
                                      std::pair{3, 2048u}, std::pair{4, 0u}, std::pair{6, 0u}}) {
        refine_decay_start(counters, mode);
        for (uint32_t v : counters) EXPECT_EQ(v, start) << mode;
    }

    std::vector<int32_t> block(14 * 100, -1);
    REFINE_ERR_LINES_STRUCT_tag err{};
    for (int j = 0; j < 14; ++j) err.line[j] = block.data() + j * 100 + 30;
    int32_t carries[70];
    for (int i = 0; i < 70; ++i) carries[i] = i;
    // End column 12 puts two carries at columns 10 and 11. A slot owns ten carries, medium from
    // the first and small from the sixth, so slot 5's second medium one is 5 * 10 + 1 = 51.
    refine_store_err_tail(12, carries, &err);
    EXPECT_EQ(err.line[7][10], 0);    // medium, slot 0: carries 0, 1
    EXPECT_EQ(err.line[7][11], 1);
    EXPECT_EQ(err.line[0][10], 5);    // small, slot 0: carries 5, 6
    EXPECT_EQ(err.line[12][11], 51);  // medium, slot 5
    EXPECT_EQ(err.line[5][10], 55);
    EXPECT_EQ(err.line[2][10], -1);   // slot 2 has no generators
    EXPECT_EQ(err.line[9][10], -1);
    EXPECT_EQ(err.line[0][12], -1);
}

TEST(RefineFrame, FirstByteMerge) {
    uint8_t l0[64], l1[64];
    for (int i = 0; i < 64; ++i) {
        l0[i] = 0xE4;  // dots 3, 2, 1, 0
        l1[i] = 0x1B;  // dots 0, 1, 2, 3
    }
    uint8_t* out[2] = {l0, l1};
    uint8_t* planes[14];
    set_plane_pointers(out, 8, 2, 6, planes);
    uint32_t words[14];
    for (uint32_t& w : words) w = 0xFFFFFF55u;  // dots 1, 1, 1, 1 in the first byte
    // Column 2 starts inside a byte, so the two dots before it are taken from the plane: 3, 2 from
    // 0xE4 followed by 1, 1 make 0xE5. The word's upper three bytes come back as 0.
    refine_put_dots(planes, 2, DOT_SHIFT_TABLE, 2, words);
    EXPECT_EQ(words[0], 0xE5u);  // dots 0 and 1 from line 0's plane
    EXPECT_EQ(words[1], 0x15u);
    EXPECT_EQ(words[12], 0xFFFFFF55u);  // the seventh ink's words are left alone
    for (uint32_t& w : words) w = 0x55;
    refine_put_dots(planes, 3, DOT_SHIFT_TABLE, 1, words);
    EXPECT_EQ(words[2], 0xE5u);
    EXPECT_EQ(words[3], 0x55u);  // one line: line 1's word is not merged
    for (uint32_t& w : words) w = 0x55;
    // Column 0 is on a byte boundary, so there are no earlier dots to keep.
    refine_put_dots(planes, 0, DOT_SHIFT_TABLE, 2, words);
    EXPECT_EQ(words[0], 0x55u);
}

// The four-pixel conversion: dithered nodes, the LUT by selector, and the
// slot byte map of the 8-byte entry.
TEST(RefineFrame, ColourConversion) {
    std::vector<uint8_t> l0(64 * 64 * 64 * 8, 0), l1(64 * 64 * 64 * 8, 0);
    const uint8_t entry[8] = {40, 30, 20, 10, 0, 0, 50, 60};  // repacked b0..b5 = 10..60
    std::copy(entry, entry + 8, l0.begin() + static_cast<ptrdiff_t>(((1 * 64 + 2) * 64 + 3) * 8));
    std::copy(entry, entry + 8, l1.begin() + static_cast<ptrdiff_t>(((1 * 64 + 2) * 64 + 4) * 8));
    COLOR_PRE_PAIR_STRUCT_tag pre[256] = {};
    pre[10] = {1, 255};
    pre[20] = {2, 255};
    pre[30] = {3, 100};
    const uint8_t* const luts[2] = {l0.data(), l1.data()};
    RefinePixels px{};
    for (int i = 0; i < 4; ++i) {
        px.R[i] = 10;
        px.G[i] = 20;
        px.B[i] = 30;
        px.S[i] = i == 3 ? 0 : 1;
    }
    int32_t ink[4][12] = {};
    refine_color_convert4(px, pre, luts, 98, ink);  // 100 > 98: node 3 in LUT 0
    // Each ink is twice its byte, taken in the order b0, b2, b4, b5, b1, b3: b2 = 30 gives 60.
    EXPECT_EQ(std::vector<int32_t>(ink[0], ink[0] + 6), (std::vector<int32_t>{20, 60, 100, 120, 40, 80}));
    EXPECT_EQ(ink[3][0], 0);  // LUT 1 has nothing at node 3
    // 100 is no longer above the dither value, so the third axis moves on to node 4, which only
    // LUT 1 fills; pixel 3 reads it through selector 0.
    refine_color_convert4(px, pre, luts, 100, ink);  // node 4
    EXPECT_EQ(ink[0][0], 0);
    EXPECT_EQ(std::vector<int32_t>(ink[3], ink[3] + 6), (std::vector<int32_t>{20, 60, 100, 120, 40, 80}));
}

}  // namespace
}  // namespace inkdrv::refine

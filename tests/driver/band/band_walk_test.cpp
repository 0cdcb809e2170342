// The row and column walks: which lines reach the engine in which order, with
// which line numbers and output span, and what the sink is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "band_fixture.h"

namespace inkdrv::testing {
namespace {

using Events = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

struct WalkCase {
    const char* name;
    Geo geo;
    Job job;
    uint32_t rows, pixels;  // the image: rows of pixels
    RECT_STRUCT_tag request, band;
    Events walk;            // P<lines>@<line number> <line ids> | F<n> | S<n>
    // Output span of every engine call: x0, width, pixel phase and the byte
    // offset of the output lines from the lines of the geometry's buffer.
    uint32_t out_x0, out_width;
    int phase;
    long offset;
    Bytes second;  // byte 1 of each pixel the engine read of every line (empty: not checked)
};

Geo Halving() {
    Geo g;
    g.in = {720, 720};
    g.out = {360, 720};
    g.width = 10;
    return g;
}
Geo Repeat(int32_t in_v, int32_t out_v) {
    Geo g;
    g.in = {360, in_v};
    g.out = {360, out_v};
    return g;
}
Geo LeftEdge13() {
    Geo g;
    g.left = 13;
    g.width = 100;
    return g;
}
Job BottomUp() {
    Job j;
    j.bottom_up = 1;
    return j;
}
Job Mirrored() {
    Job j;
    j.mirror = 1;
    return j;
}
Job Columns(int32_t bottom_up = 0, int32_t image_width = -1) {
    Job j;
    j.columns = 1;
    j.bottom_up = bottom_up;
    j.image_width = image_width;
    return j;
}

const WalkCase kWalks[] = {
    {"five rows at repeat 1: two pairs and a single line", {}, {}, 5, 8, {0, 0, 8, 5}, {0, 0, 8, 5},
     {"P2@0 0 1", "F2", "P2@2 2 3", "F2", "P1@4 4 -", "F1"}, 0, 8, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"repeat 2: each row a pair of equal lines, a row outside skipped", Repeat(360, 720), {}, 3, 8,
     {0, 1, 8, 3}, {0, 0, 8, 3}, {"S2", "P2@2 1 1", "F2", "P2@4 2 2", "F2"}, 0, 8, 0, 0, {}},
    {"repeat 3: exactly three lines per row, drawn or skipped", Repeat(240, 720), {}, 2, 8, {0, 1, 8, 2},
     {0, 0, 8, 2}, {"S3", "P2@3 1 1", "F2", "P1@5 1 -", "F1"}, 0, 8, 0, 0, {}},
    {"empty request: the rows are skipped", {}, {}, 5, 8, {4, 0, 4, 5}, {0, 0, 8, 5}, {"S5"}, 0, 0, 0, 0, {}},
    {"empty request at repeat 2: once per unit of repeat", Repeat(360, 720), {}, 5, 8, {4, 0, 4, 5},
     {0, 0, 8, 5}, {"S5", "S5"}, 0, 0, 0, 0, {}},
    {"right left of left is nothing to draw", {}, {}, 3, 8, {6, 0, 2, 3}, {0, 0, 8, 3}, {"S3"}, 0, 0, 0, 0, {}},
    {"bottom above top is nothing to draw", {}, {}, 3, 8, {0, 3, 8, 1}, {0, 0, 8, 3}, {"S3"}, 0, 0, 0, 0, {}},
    {"bottom-up rows", {}, BottomUp(), 5, 8, {0, 0, 8, 5}, {0, 0, 8, 5},
     {"P2@0 4 3", "F2", "P2@2 2 1", "F2", "P1@4 0 -", "F1"}, 0, 8, 0, 0, {}},
    {"a pair with one row inside is drawn whole", {}, {}, 4, 8, {0, 1, 8, 3}, {0, 0, 8, 4},
     {"P2@0 0 1", "F2", "P2@2 2 3", "F2"}, 0, 8, 0, 0, {}},
    {"a pair wholly outside is skipped", {}, {}, 4, 8, {0, 2, 8, 4}, {0, 0, 8, 4}, {"S2", "P2@2 2 3", "F2"}, 0,
     8, 0, 0, {}},
    {"request clipped to the band", {}, {}, 2, 8, {2, 0, 20, 9}, {0, 0, 8, 2}, {"P2@0 0 1", "F2"}, 2, 6, 2, 0,
     {2, 3, 4, 5, 6, 7}},
    // 720 -> 360: two pixels a dot.  Left 3 becomes 2: dots 1 to 3.
    {"halving: an odd left is lowered to the even column", Halving(), {}, 1, 10, {3, 0, 8, 1}, {0, 0, 10, 1},
     {"P1@0 0 -", "F1"}, 1, 3, 1, 0, {2, 3, 4, 5, 6, 7}},
    // Five pixels give three dots; the sixth pixel read repeats the fifth
    // (the host's rows end after five: the last row ends the allocation).
    {"halving an odd width: the extra pixel repeats the last", Halving(), {}, 2, 5, {0, 0, 5, 2},
     {0, 0, 5, 2}, {"P2@0 0 1", "F2"}, 0, 3, 0, 0, {0, 1, 2, 3, 4, 4}},
    // Left edge 13 at 2 bits a pixel: the line starts 10 bits in.
    {"pixel phase from the left edge", LeftEdge13(), {}, 1, 100, {0, 0, 100, 1}, {0, 0, 100, 1},
     {"P1@0 0 -", "F1"}, 0, 100, 1, 1, {}},
    {"pixel phase from the request's left", LeftEdge13(), {}, 1, 100, {3, 0, 100, 1}, {0, 0, 100, 1},
     {"P1@0 0 -", "F1"}, 3, 97, 0, 2, {}},
    // Mirrored, the line starts at its 6 pad bits.
    {"mirrored: the first bit is the pad bits", LeftEdge13(), Mirrored(), 1, 100, {0, 0, 100, 1},
     {0, 0, 100, 1}, {"P1@0 0 -", "F1"}, 0, 100, 3, 0, {}},
    {"mirrored, from the request's left", LeftEdge13(), Mirrored(), 1, 100, {1, 0, 100, 1}, {0, 0, 100, 1},
     {"P1@0 0 -", "F1"}, 1, 99, 0, 1, {}},
    // Column order: every line is a column read from the bottom row up.
    {"columns", {}, Columns(), 3, 4, {0, 0, 4, 3}, {0, 0, 4, 3}, {"P2@0 0 1", "F2", "P2@2 2 3", "F2"}, 0, 3, 0,
     0, {2, 1, 0}},
    {"columns bottom-up, part of the rows", {}, Columns(1), 3, 4, {0, 1, 4, 3}, {0, 0, 4, 3},
     {"P2@0 3 2", "F2", "P2@2 1 0", "F2"}, 0, 2, 0, 0, {2, 1}},
    {"columns: the line starts at band bottom - y1", {}, Columns(), 3, 4, {0, 0, 4, 2}, {0, 0, 4, 3},
     {"P2@0 0 1", "F2", "P2@2 2 3", "F2"}, 1, 2, 1, 0, {1, 0}},
    {"columns: rows beyond the image width are not read", {}, Columns(0, 2), 3, 4, {0, 0, 4, 3}, {0, 0, 4, 3},
     {"P2@0 0 1", "F2", "P2@2 2 3", "F2"}, 0, 2, 0, 0, {2, 1}},
    {"columns: a column range", {}, Columns(), 3, 5, {3, 0, 5, 3}, {0, 0, 5, 3},
     {"S2", "P2@2 2 3", "F2", "P1@4 4 -", "F1"}, 0, 3, 0, 0, {2, 1, 0}},
    // Three rows give two dots, four pixels read: the fourth is the white end.
    {"columns halving an odd length: the white end pixel", Halving(), Columns(), 3, 2, {0, 0, 2, 3},
     {0, 0, 2, 3}, {"P2@0 0 1", "F2"}, 0, 2, 0, 0, {2, 1, 0, 255}},
};

TEST(BandWalk, CallSequences) {
    for (const WalkCase& c : kWalks) {
        SCOPED_TRACE(c.name);
        Harness h(c.geo, c.job);
        auto p = h.Make();
        const int bpp = 3;
        Image image(c.rows, c.pixels, bpp, c.job.columns != 0);
        ASSERT_TRUE(p->OutputBand(&c.request, &image.buf, nullptr, &c.band, nullptr));
        // An odd last row waits for the next block; the page end prints it.
        ASSERT_TRUE(p->FlushRows());
        EXPECT_EQ(Fake().Walk(), c.walk);
        const uint8_t* line0 = h.geometry.GetLineAddress(0);
        const uint8_t* line1 = h.geometry.GetLineAddress(1);
        for (const ProcessCall& call : Fake().calls) {
            EXPECT_EQ(call.x0, c.out_x0);
            EXPECT_EQ(call.width, c.out_width);
            EXPECT_EQ(call.phase, c.phase);
            EXPECT_EQ(call.out[0] - line0, c.offset);
            EXPECT_EQ(call.out[1] - line1, c.offset);
            EXPECT_EQ(call.plane_stride, 2u * static_cast<uint32_t>(h.geometry.GetBytesPerLine()));
            if (c.second.empty()) continue;
            for (int k = 0; k < 2; ++k) {
                if (call.null_in[k]) continue;
                Bytes second;
                for (size_t i = 1; i < call.in[k].size(); i += bpp) second.push_back(call.in[k][i]);
                EXPECT_EQ(second, c.second) << "line " << k;
            }
        }
        // The line counter covers every line announced.
        uint32_t lines = 0;
        for (const std::string& e : Fake().Walk())
            if (e[0] != 'P') lines += static_cast<uint32_t>(std::stoul(e.substr(1)));
        EXPECT_EQ(p->GetLineCounter(), lines);
    }
}

TEST(BandWalk, LineNumbersRunOverThePage) {
    Harness h(Repeat(360, 720), {});
    auto p = h.Make();
    Image image(2, 8, 3, false);
    const RECT_STRUCT_tag r{0, 0, 8, 2};
    ASSERT_TRUE(p->OutputBand(&r, &image.buf, nullptr, &r, nullptr));
    const RECT_STRUCT_tag empty{0, 0, 0, 2};
    ASSERT_TRUE(p->OutputBand(&empty, &image.buf, nullptr, &r, nullptr));
    ASSERT_TRUE(p->OutputBand(&r, &image.buf, nullptr, &r, nullptr));
    EXPECT_EQ(Fake().Walk(), (Events{"P2@0 0 0", "F2", "P2@2 1 1", "F2", "S2", "S2", "P2@8 0 0", "F2",
                                     "P2@10 1 1", "F2"}));
    EXPECT_TRUE(p->FinishRows());  // the image height, once per unit of repeat
    EXPECT_EQ(Fake().Walk().back(), "S100");
    EXPECT_EQ(p->GetLineCounter(), 12u + 200u);
}

// Row pairs are the page's: an odd last row of a block waits for the first
// row of the next block, and is printed alone only before a block that
// cannot take it (skipped, on another span) or at the page end.
TEST(BandWalk, OddRowsPairAcrossBlocks) {
    struct Block {
        uint32_t rows, pixels;
        RECT_STRUCT_tag request;  // the band is {0, 0, pixels, rows}
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        Events walk;  // block b's row r has the id 10 x b + r
        std::vector<uint32_t> widths;  // output width of every engine call
    };
    const Case cases[] = {
        {"three and three", {{3, 8, {0, 0, 8, 3}}, {3, 8, {0, 0, 8, 3}}},
         {"P2@0 0 1", "F2", "P2@2 2 10", "F2", "P2@4 11 12", "F2"}, {8, 8, 8}},
        {"one row a call, the last at the page end",
         {{1, 8, {0, 0, 8, 1}}, {1, 8, {0, 0, 8, 1}}, {1, 8, {0, 0, 8, 1}}},
         {"P2@0 0 10", "F2", "P1@2 20 -", "F1"}, {8, 8}},
        {"a skipped block prints the kept row first", {{3, 8, {0, 0, 8, 3}}, {2, 8, {0, 0, 0, 2}}},
         {"P2@0 0 1", "F2", "P1@2 2 -", "F1", "S2"}, {8, 8}},
        {"a block on another span prints the kept row first", {{3, 8, {0, 0, 8, 3}}, {2, 5, {0, 0, 5, 2}}},
         {"P2@0 0 1", "F2", "P1@2 2 -", "F1", "P2@3 10 11", "F2"}, {8, 8, 5}},
        {"a block whose first row is not drawn", {{1, 8, {0, 0, 8, 1}}, {3, 8, {0, 1, 8, 3}}},
         {"P1@0 0 -", "F1", "P2@1 10 11", "F2", "P1@3 12 -", "F1"}, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({}, {});
        auto p = h.Make();
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            const Block& k = c.blocks[b];
            Image image(k.rows, k.pixels, 3, false);
            for (size_t i = 0; i < image.bytes.size(); i += 3) image.bytes[i] = uint8_t(image.bytes[i] + 10 * b);
            const RECT_STRUCT_tag band{0, 0, k.pixels, k.rows};
            ASSERT_TRUE(p->OutputBand(&k.request, &image.buf, nullptr, &band, nullptr));
            // The host may reuse its rows at once: the kept row is a copy.
            std::fill(image.bytes.begin(), image.bytes.end(), uint8_t{0xEE});
        }
        ASSERT_TRUE(p->FlushRows());
        EXPECT_FALSE(p->HoldsRow());
        EXPECT_EQ(Fake().Walk(), c.walk);
        std::vector<uint32_t> widths;
        for (const ProcessCall& call : Fake().calls) widths.push_back(call.width);
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(BandWalk, WidenedGreyPerColourKind) {
    struct Case {
        int32_t kind;
        Bytes pixels;  // four pixels read for three grey pixels (halving): the last is the end pixel
    };
    const Case cases[] = {
        {1, {10, 10, 10, 20, 20, 20, 30, 30, 30, 255, 255, 255}},
        {2, {10, 10, 10, 20, 20, 20, 30, 30, 30, 255, 255, 255}},
        {3, {0, 10, 10, 10, 0, 20, 20, 20, 0, 30, 30, 30, 0, 255, 255, 255}},
        {7, {10, 10, 10, 0, 20, 20, 20, 0, 30, 30, 30, 0, 255, 255, 255, 0}},
        {4, {10, 10, 10, 0, 20, 20, 20, 0, 30, 30, 30, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "colour kind " << c.kind);
        Job j;
        j.source_format = 0;
        j.color_kind = c.kind;
        j.widening = 1;
        Harness h(Halving(), j);
        auto p = h.Make();
        EXPECT_EQ(p->GetWideningBytes(), c.kind <= 2 ? 3 : 4);
        // Two rows of three grey pixels, exactly three bytes each.
        Bytes rows = {10, 20, 30, 10, 20, 30};
        const IMAGE_BUF_STRUCT_tag image{3, rows.data()};
        const RECT_STRUCT_tag r{0, 0, 3, 2};
        ASSERT_TRUE(p->OutputBand(&r, &image, nullptr, &r, nullptr));
        ASSERT_EQ(Fake().calls.size(), 1u);
        EXPECT_EQ(Fake().calls[0].in[0], c.pixels);
        EXPECT_EQ(Fake().calls[0].in[1], c.pixels);
        EXPECT_EQ(rows, (Bytes{10, 20, 30, 10, 20, 30}));
    }
}

// The host's rows are read, never written: a line the pre-filter changes is
// filtered in the processor's own copy.
TEST(BandWalk, PreFilteredCopiesLeaveTheHostRowsAlone) {
    struct Case {
        const char* name;
        int32_t format, kind, correction;
        Bytes row, engine;
    };
    const Case cases[] = {
        {"swapped", 2, 1, 0, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"swapped and corrected", 2, 1, 1, {100, 100, 200, 128, 128, 128}, {197, 96, 109, 128, 128, 128}},
        {"corrected", 1, 1, 2, {200, 100, 100, 9, 9, 9}, {197, 98, 104, 9, 9, 9}},
        {"rotated", 7, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 1, 2, 3, 8, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job j;
        j.source_format = c.format;
        j.color_kind = c.kind;
        j.correction = c.correction;
        Harness h({}, j);
        auto p = h.Make();
        Bytes row = c.row;
        const Bytes before = row;
        const IMAGE_BUF_STRUCT_tag image{static_cast<int>(row.size()), row.data()};
        const RECT_STRUCT_tag r{0, 0, 2, 1};
        ASSERT_TRUE(p->OutputBand(&r, &image, nullptr, &r, nullptr));
        ASSERT_TRUE(p->FlushRows());
        ASSERT_EQ(Fake().calls.size(), 1u);
        EXPECT_EQ(Fake().calls[0].in[0], c.engine);
        EXPECT_EQ(row, before);
    }
    // Nothing to change: the host's row itself goes to the engine.
    Harness h({}, {});
    auto p = h.Make();
    Image image(2, 8, 3, false);
    const RECT_STRUCT_tag r{0, 0, 8, 2};
    ASSERT_TRUE(p->OutputBand(&r, &image.buf, nullptr, &r, nullptr));
    EXPECT_EQ(Fake().calls[0].in[0], Bytes(image.bytes.begin(), image.bytes.begin() + 24));
}

// Two tables (page kinds 10 and 11): the selector rows travel beside the
// pixel rows, one byte a pixel.
TEST(BandWalk, SelectorRows) {
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "columns" : "rows");
        Job j;
        j.page_kind = 11;
        j.columns = columns ? 1 : 0;
        Harness h({}, j);
        auto p = h.Make();
        EXPECT_TRUE(p->IsTwoTable());
        Image image(3, 3, 3, columns);
        Image selector(3, 3, 1, false);  // each selector byte is its row number
        const RECT_STRUCT_tag r{0, 0, 3, 3};
        ASSERT_TRUE(p->OutputBand(&r, &image.buf, &selector.buf, &r, nullptr));
        ASSERT_TRUE(p->FlushRows());
        if (!columns) {
            EXPECT_EQ(Fake().Walk(), (Events{"P2@0 0 1 s0 s1", "F2", "P1@2 2 - s2 s-", "F1"}));
            EXPECT_EQ(Fake().calls[0].in[2], (Bytes{0, 0, 0}));
        } else {
            // Column c of the selector read bottom-up: bytes of rows 2, 1, 0.
            EXPECT_EQ(Fake().Walk(), (Events{"P2@0 0 1 s2 s2", "F2", "P1@2 2 - s2 s-", "F1"}));
            EXPECT_EQ(Fake().calls[0].in[2], (Bytes{2, 1, 0}));
        }
        // Without its selector a block of a two-table page cannot print.
        Fake().events.clear();
        EXPECT_FALSE(p->OutputBand(&r, &image.buf, nullptr, &r, nullptr));
        EXPECT_TRUE(Fake().Walk().empty());
    }
}

TEST(BandWalk, HalvingPadsSelectorRowsToo) {
    Job j;
    j.page_kind = 10;
    Harness h(Halving(), j);
    auto p = h.Make();
    Image image(1, 3, 3, false);
    Bytes sel = {1, 2, 7};
    const IMAGE_BUF_STRUCT_tag selector{3, sel.data()};
    const RECT_STRUCT_tag r{0, 0, 3, 1};
    ASSERT_TRUE(p->OutputBand(&r, &image.buf, &selector, &r, nullptr));
    ASSERT_TRUE(p->FlushRows());
    EXPECT_EQ(Fake().calls[0].in[2], (Bytes{1, 2, 7, 7}));
}

// Blocks the processor refuses: nothing reaches the engine or the sink.
TEST(BandWalk, RefusedBlocks) {
    struct Case {
        const char* name;
        int bytes_per_row;  // for rows of 8 pixels of 3 bytes
        bool null_data;
        Job job;
    };
    Job grey_two_tables;
    grey_two_tables.source_format = 0;
    grey_two_tables.page_kind = 10;
    const Case cases[] = {
        {"bytes per row below the clipped width", 23, false, {}},
        {"negative bytes per row", -24, false, {}},
        {"null rows", 24, true, {}},
        {"grey rows on a two-table page", 24, false, grey_two_tables},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({}, c.job);
        auto p = h.Make();
        Bytes rows(48, 1);
        const IMAGE_BUF_STRUCT_tag image{c.bytes_per_row, c.null_data ? nullptr : rows.data()};
        const RECT_STRUCT_tag r{0, 0, 8, 2};
        EXPECT_FALSE(p->OutputBand(&r, &image, &image, &r, nullptr));
        EXPECT_TRUE(Fake().Walk().empty());
    }
    Harness h({}, {});
    auto p = h.Make();
    Image image(2, 8, 3, false);
    const RECT_STRUCT_tag r{0, 0, 8, 2};
    const RECT_STRUCT_tag reversed{0, 2, 8, 0};
    EXPECT_FALSE(p->OutputBand(&r, nullptr, nullptr, &r, nullptr));
    EXPECT_FALSE(p->OutputBand(nullptr, &image.buf, nullptr, &r, nullptr));
    EXPECT_FALSE(p->OutputBand(&r, &image.buf, nullptr, nullptr, nullptr));
    EXPECT_FALSE(p->OutputBand(&r, &image.buf, nullptr, &reversed, nullptr));
    // Only the clipped width must be there: a request of 5 pixels needs 15 bytes.
    const RECT_STRUCT_tag narrow{0, 0, 5, 2};
    Image short_rows(2, 5, 3, false);
    EXPECT_TRUE(p->OutputBand(&narrow, &short_rows.buf, nullptr, &r, nullptr));
    EXPECT_EQ(Fake().Walk(), (Events{"P2@0 0 1", "F2"}));
}

// Columns are read up to the partner of the last drawn column.
TEST(BandWalk, ColumnRowsMustHoldThePairedColumn) {
    Harness h({}, Columns());
    auto p = h.Make();
    Image image(3, 4, 3, true);
    const RECT_STRUCT_tag band{0, 0, 4, 3};
    const RECT_STRUCT_tag request{0, 0, 3, 3};  // columns 0-2; column 3 is read with column 2
    const IMAGE_BUF_STRUCT_tag nine{9, image.bytes.data()};
    EXPECT_FALSE(p->OutputBand(&request, &nine, nullptr, &band, nullptr));
    const IMAGE_BUF_STRUCT_tag twelve{12, image.bytes.data()};
    EXPECT_TRUE(p->OutputBand(&request, &twelve, nullptr, &band, nullptr));
}

TEST(BandWalk, FailuresEndTheBand) {
    {
        SCOPED_TRACE("engine code");
        Harness h({}, {});
        auto p = h.Make();
        Fake().fail_process = 1;
        Image image(5, 8, 3, false);
        const RECT_STRUCT_tag r{0, 0, 8, 5};
        EXPECT_FALSE(p->OutputBand(&r, &image.buf, nullptr, &r, nullptr));
        EXPECT_EQ(Fake().Walk(), (Events{"P2@0 0 1", "F2", "P2@2 2 3"}));
        EXPECT_EQ(p->GetLastCode(), original::kSpanTooWide);
    }
    {
        SCOPED_TRACE("sink refusal");
        Harness h({}, {});
        auto p = h.Make();
        h.sink.fail_at = 0;
        Image image(5, 8, 3, false);
        const RECT_STRUCT_tag r{0, 0, 8, 5};
        EXPECT_FALSE(p->OutputBand(&r, &image.buf, nullptr, &r, nullptr));
        EXPECT_EQ(Fake().Walk(), (Events{"P2@0 0 1", "F2"}));
    }
}

}  // namespace
}  // namespace inkdrv::testing

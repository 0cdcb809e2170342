// Dot masks: conversions, canonical masks, segment rules, column tables and
// the extraction of one phase's columns from a stored line.
#include "driver/output/weave/emit/dot_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "driver/resources/weave/weave_tables.h"
#include "reference_forms.h"

namespace inkdrv {
namespace {

TEST(DotMasks, Defaults) {
    uint16_t m[2];
    weave_default_masks(1, m);
    EXPECT_EQ(m[0], 0xAAAA);
    EXPECT_EQ(m[1], 0x5555);
    weave_default_masks(2, m);
    EXPECT_EQ(m[0], 0xCCCC);
    EXPECT_EQ(m[1], 0x3333);
}

TEST(DotMasks, Conversion) {
    struct Row {
        uint16_t mask;
        int full, depth, which;
        int ok;
        uint16_t out;
    };
    const Row rows[] = {
        {0x5555, 1, 2, 0, 1, 0x1111}, {0x5555, 1, 2, 2, 1, 0x4444}, {0x5555, 1, 2, 1, 1, 0x5555},
        {0x1111, 0, 2, 0, 1, 0x5555}, {0x4444, 1, 2, 3, 1, 0x4444}, {0xC0C0, 1, 2, 0, 1, 0x0C0C},
        {0x3030, 0, 2, 2, 1, 0x3333}, {0x1234, 1, 2, 0, 0, 0},      {0x0303, 1, 4, 2, 1, 0x0300},
        {0x8888, 1, 4, 0, 1, 0x0808}, {0x00C0, 0, 4, 0, 1, 0xC0C0}, {0x5555, 1, 4, 0, 0, 0},
        {0x0003, 1, 8, 0, 1, 0x0003}, {0x4040, 0, 8, 2, 1, 0x4040}, {0x0303, 1, 8, 0, 0, 0},
        {0x1234, 1, 3, 0, 1, 0x1234}, {0x1234, 1, 1, 2, 1, 0x1234},
    };
    for (const Row& r : rows) {
        uint16_t out = 0;
        const int ok = weave_convert_mask(r.mask, r.full, r.depth, r.which, &out);
        EXPECT_EQ(ok, r.ok) << std::hex << r.mask << " depth " << r.depth;
        if (ok) {
            EXPECT_EQ(out, r.out) << std::hex << r.mask << " depth " << r.depth;
        }
    }
}

TEST(DotMasks, Canonical) {
    struct Row {
        uint16_t mask;
        int depth, bpp, ok;
        uint16_t out;
    };
    const Row rows[] = {
        {0x0006, 4, 1, 1, 0x2222}, {0x8888, 4, 1, 1, 0x8888}, {0x0001, 4, 1, 1, 0x1111},
        {0x00F4, 4, 1, 1, 0x4444}, {0x0008, 4, 1, 0, 0},      {0x0C0C, 4, 2, 1, 0x0C0C},
        {0x0033, 4, 2, 1, 0x0303}, {0x0030, 4, 2, 1, 0x3030}, {0x00C0, 4, 2, 0, 0},
        {0x3000, 8, 2, 1, 0x3000}, {0x0F00, 8, 2, 1, 0x0C00}, {0xF0F0, 8, 2, 1, 0xC000},
        {0x0500, 8, 2, 1, 0x0500}, {0x0000, 8, 2, 0, 0},      {0x5555, 2, 1, 0, 0},
        {0x0101, 8, 1, 0, 0},      {0x3CF0, 8, 2, 1, 0x3000}, {0x00C3, 8, 2, 1, 0x00C0},
    };
    for (const Row& r : rows) {
        uint16_t out = 0;
        const int ok = weave_canonical_mask(r.mask, r.depth, r.bpp, &out);
        EXPECT_EQ(ok, r.ok) << std::hex << r.mask;
        if (ok) {
            EXPECT_EQ(out, r.out) << std::hex << r.mask;
        }
    }
}

struct MaskContext {
    std::unique_ptr<WEAVE_CONTEXT_STRUCT_tag> owned = std::make_unique<WEAVE_CONTEXT_STRUCT_tag>();
    WEAVE_CONTEXT_STRUCT_tag* ctx = owned.get();
    std::vector<std::vector<uint16_t>> storage;
    MaskContext() {
        ctx->mode.bits_per_pixel = 2;
        weave_default_masks(2, ctx->default_masks);
        for (auto& l : ctx->layouts) {
            l.phases = 2;
            l.phases_given = -1;
            l.parts[0] = 0;
            l.parts[1] = 76;
        }
    }
    void masks(int zone, std::vector<uint16_t> values) {
        storage.push_back(std::move(values));
        ctx->zones[zone].masks.id = 1;
        ctx->zones[zone].masks.count = static_cast<int32_t>(storage.back().size());
        ctx->zones[zone].masks.values = storage.back().data();
    }
};

TEST(DotMasks, MaskOfPass) {
    MaskContext m;
    uint16_t mask = 0;
    // Defaults for one or two phases: B for even passes, A for odd ones.
    ASSERT_EQ(weave_mask_of_pass(m.ctx, ZONE_TOP_TRANSITION, 0, &mask), 1);
    EXPECT_EQ(mask, 0x3333);
    ASSERT_EQ(weave_mask_of_pass(m.ctx, ZONE_TOP_TRANSITION, 3, &mask), 1);
    EXPECT_EQ(mask, 0xCCCC);
    // The body's sequence stands in for a zone without one.
    m.masks(ZONE_BODY, {0x0303, 0x0C0C, 0x3030});
    ASSERT_EQ(weave_mask_of_pass(m.ctx, ZONE_TOP_TRANSITION, 4, &mask), 1);
    EXPECT_EQ(mask, 0x0C0C);
    m.masks(ZONE_BOTTOM_TRANSITION, {0xC000, 0x3000});
    ASSERT_EQ(weave_mask_of_pass(m.ctx, ZONE_BOTTOM_TRANSITION, 5, &mask), 1);
    EXPECT_EQ(mask, 0x3000);
    ASSERT_EQ(weave_mask_of_pass(m.ctx, ZONE_BOTTOM_TRANSITION, -1, &mask), 1);
    EXPECT_EQ(mask, 0x3000);
    // More phases without any sequence: no mask.
    MaskContext n;
    n.ctx->layouts[ZONE_BODY].phases = 4;
    EXPECT_EQ(weave_mask_of_pass(n.ctx, ZONE_BODY, 0, &mask), 0);
    EXPECT_EQ(weave_mask_of_pass(n.ctx, 6, 0, &mask), 0);
}

TEST(DotMasks, SegmentRules) {
    uint16_t mask = 0;
    // No overlap nozzles: the whole line.
    MaskContext none;
    none.ctx->layouts[ZONE_BODY].parts[1] = 0;
    mask = 0x3333;
    ASSERT_EQ(weave_adjust_segment_mask(none.ctx, ZONE_BODY, 0, 0, &mask, 1), 1);
    EXPECT_EQ(mask, 0xFFFF);

    // Two phases: the columns the line still needs, as a half of its row.
    MaskContext two;
    mask = 0x3333;
    ASSERT_EQ(weave_adjust_segment_mask(two.ctx, ZONE_BODY, 0, 0x3333, &mask, 0), 1);
    EXPECT_EQ(mask, 0x0C0C);
    // A printed half: its complement is in no row, so the row's full mask is used.
    mask = 0x3333;
    ASSERT_EQ(weave_adjust_segment_mask(two.ctx, ZONE_BODY, 0, 0x0303, &mask, 2), 1);
    EXPECT_EQ(mask, 0xC0C0);
    // Nothing printed: the mask itself, converted.
    mask = 0xCCCC;
    ASSERT_EQ(weave_adjust_segment_mask(two.ctx, ZONE_BODY, 0, 0, &mask, 2), 1);
    EXPECT_EQ(mask, 0xC0C0);
    mask = 0x1234;  // not convertible: unchanged
    ASSERT_EQ(weave_adjust_segment_mask(two.ctx, ZONE_BODY, 0, 0, &mask, 0), 1);
    EXPECT_EQ(mask, 0x1234);
    mask = 0;
    EXPECT_EQ(weave_adjust_segment_mask(two.ctx, ZONE_BODY, 0, 0x1234, &mask, 0), 0);

    // Four phases in the body: the sequence value, converted.
    MaskContext four;
    four.ctx->layouts[ZONE_BODY].phases = 4;
    four.ctx->layouts[ZONE_BODY].phases_given = 4;
    four.ctx->layouts[ZONE_BODY].parts[4] = 10;
    four.masks(ZONE_BODY, {0x0303, 0x3030});
    mask = 0;
    ASSERT_EQ(weave_adjust_segment_mask(four.ctx, ZONE_BODY, 1, 0x0303, &mask, 2), 1);
    EXPECT_EQ(mask, 0x3000);
    // The bottom transition of weave id 211 without bit 10: the complement of
    // what is printed, as a single phase.
    four.ctx->layouts[ZONE_BOTTOM_TRANSITION] = four.ctx->layouts[ZONE_BODY];
    four.ctx->layouts[ZONE_BOTTOM_TRANSITION].weave_id = 211;
    four.masks(ZONE_BOTTOM_TRANSITION, {0x0303});
    mask = 0x0303;
    ASSERT_EQ(weave_adjust_segment_mask(four.ctx, ZONE_BOTTOM_TRANSITION, 0, 0xFCFC, &mask, 1), 1);
    EXPECT_EQ(mask, 0x0303);
    // Not convertible, and the current mask overlaps what is printed: no mask.
    mask = 0x0303;
    EXPECT_EQ(weave_adjust_segment_mask(four.ctx, ZONE_BOTTOM_TRANSITION, 0, 0x0303, &mask, 1), 0);

    // Eight phases in the bottom transition with the complement flag: canonical.
    MaskContext eight;
    eight.ctx->mode.zone8_page = 1;
    eight.ctx->layouts[ZONE_EXTRA].phases = 8;
    eight.ctx->layouts[ZONE_EXTRA].phases_given = 8;
    eight.ctx->layouts[ZONE_EXTRA].parts[1] = 88;
    eight.ctx->layouts[ZONE_EXTRA].weave_id = 210;
    mask = 0xC000;
    ASSERT_EQ(weave_adjust_segment_mask(eight.ctx, ZONE_EXTRA, 0, 0xFFF0, &mask, 1), 1);
    EXPECT_EQ(mask, 0x000C);
    // Without the flag: the sequence value when it is a single mask.
    eight.ctx->layouts[ZONE_EXTRA].weave_id = 212;
    eight.masks(ZONE_EXTRA, {0x0030});
    mask = 0xC000;
    ASSERT_EQ(weave_adjust_segment_mask(eight.ctx, ZONE_EXTRA, 0, 0xFFF0, &mask, 1), 1);
    EXPECT_EQ(mask, 0x0030);
    // Four or more phases in the top zones need a sequence.
    EXPECT_EQ(weave_adjust_segment_mask(eight.ctx, ZONE_TOP_EDGE, 0, 0, &mask, 1), 1);
    MaskContext noseq;
    noseq.ctx->layouts[ZONE_TOP_EDGE].phases = 8;
    EXPECT_EQ(weave_adjust_segment_mask(noseq.ctx, ZONE_TOP_EDGE, 0, 0, &mask, 1), 0);
    EXPECT_EQ(weave_adjust_segment_mask(noseq.ctx, 6, 0, 0, &mask, 1), 0);
}

// --- Column tables and extraction ------------------------------------------

struct Layout {
    ZONE_LAYOUT_STRUCT_tag l{};
    int bpp;
    Layout(int bits, int phases, int packing, int edge) : bpp(bits) {
        l.parts[1] = 10;
        l.parts[4] = edge;
        l.phases = phases;
        l.phases_given = phases;
        l.packing = packing;
    }
    int build() {
        const int id = bpp == 1 ? 103 : 104;
        return weave_build_column_tables(&l, bpp, get_weave_table(id, nullptr),
                                         get_weave_table_size(id));
    }
    ~Layout() { weave_free_column_tables(&l); }
};

TEST(ColumnTables, WorkedExtraction) {
    // 0xAAAA with packing 2 on FF FF: F0 from the even byte, 0F from the odd.
    Layout a(1, 2, 2, 0);
    ASSERT_EQ(a.build(), 1);
    const uint8_t line[] = {0xFF, 0xFF, 0x80};
    uint8_t out[4] = {};
    size_t width = 0;
    ASSERT_EQ(weave_extract_columns(line, 2, 0xAAAA, a.l, 1, out, sizeof out, &width), 1);
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(out[0], 0xFF);
    // A final partial group uses the tables of the bytes present.
    ASSERT_EQ(weave_extract_columns(line, 3, 0xAAAA, a.l, 1, out, sizeof out, &width), 1);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(out[1], 0x80);
    // Masks without tables, and too small an output, fail.
    EXPECT_EQ(weave_extract_columns(line, 2, 0x4444, a.l, 1, out, sizeof out, &width), 0);
    EXPECT_EQ(weave_extract_columns(line, 2, 0x1111, a.l, 1, out, sizeof out, &width), 0);
    EXPECT_EQ(weave_extract_columns(line, 2, 0x3333, a.l, 1, out, sizeof out, &width), 0);
    EXPECT_EQ(weave_extract_columns(line, 3, 0xAAAA, a.l, 1, out, 1, &width), 0);
    // Composed tables: 4 phases, packing 2.
    Layout c(1, 4, 2, 0);
    ASSERT_EQ(c.build(), 1);
    EXPECT_EQ(c.l.grid_full[1][0][0xFF], 0x50);  // phase 1 of 4 keeps pixels 2 and 6 of the 2-phase part
    EXPECT_EQ(c.l.grid_full[1][1][0xFF], 0x05);
    EXPECT_EQ(c.l.grid_even[0][0], nullptr);
}

TEST(ColumnTables, BuildRefusals) {
    struct Row {
        int bpp, phases, packing, edge, ok;
    };
    const Row rows[] = {
        {1, 1, 1, 0, 1}, {1, 8, 8, 0, 1}, {1, 8, 2, 0, 0},  // no 8-phase mask tables
        {1, 2, 4, 0, 0},                                     // packing above the phases
        {1, 8, 8, 2, 0},                                     // edge grids need 1, 2 or 4 phases
        {2, 8, 8, 0, 1}, {2, 8, 8, 2, 0}, {2, 4, 3, 0, 0},  {3, 2, 2, 0, 0},
        {2, 4, 4, 5, 1},
    };
    for (const Row& r : rows) {
        Layout l(r.bpp, r.phases, r.packing, r.edge);
        EXPECT_EQ(l.build(), r.ok) << r.bpp << " " << r.phases << " " << r.packing << " " << r.edge;
        if (r.ok) {
            EXPECT_EQ(l.l.grid_even[0][0] != nullptr, r.edge >= 1);
        } else {
            EXPECT_EQ(l.l.grid_full[0][0], nullptr);
        }
    }
}

// The byte of mask m that applies to line byte i.
unsigned mask_byte(uint16_t m, size_t i) { return i % 2 == 0 ? (m >> 8) : (m & 0xFF); }

// Puts the extracted (packed) data of mask m back into the line's places,
// reading the packed layout by pixel positions alone.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, size_t width, uint16_t m, int bpp,
                            int phases, int packing) {
    std::vector<uint8_t> line(width, 0);
    const int per_byte = 8 / bpp;
    const unsigned pixel_mask = (1u << bpp) - 1;
    int d = phases, e = packing;
    if (bpp == 2) {
        if (d == 8) d = 4;
        if (e == 8) e = 4;
    }
    if (e == 1) {
        for (size_t i = 0; i < width; ++i) line[i] = packed[i];
        return line;
    }
    // Which phase of the e-phase packing the mask prints, found from its pixels.
    int q = -1;
    for (int p = 0; p < per_byte && q < 0; ++p)
        if ((((mask_byte(m, 0) | mask_byte(m, 1)) >> ((per_byte - 1 - p) * bpp)) & pixel_mask) != 0)
            q = e - 1 - (p % e);
    const bool eight2 = bpp == 2 && phases == 8;
    const int pixels_per_part = per_byte / e;
    for (size_t k = 0; k < packed.size(); ++k)
        for (int part = 0; part < e; ++part) {
            const size_t i = eight2 ? 8 * k + 2 * part + ((m & 0xFF) ? 1 : 0) : e * k + part;
            if (i >= width) continue;
            for (int n = 0; n < pixels_per_part; ++n) {
                const int src_shift = (per_byte - 1 - (part * pixels_per_part + n)) * bpp;
                const unsigned v = (packed[k] >> src_shift) & pixel_mask;
                const int p = n * e + (e - 1 - q);
                line[i] |= static_cast<uint8_t>(v << ((per_byte - 1 - p) * bpp));
            }
        }
    return line;
}

std::vector<uint16_t> phase_masks(int bpp, int phases) {
    std::vector<uint16_t> m;
    if (phases <= 2) return bpp == 1 ? std::vector<uint16_t>{0x5555, 0xAAAA}
                                     : std::vector<uint16_t>{0x3333, 0xCCCC};
    if (phases == 4) {
        for (int p = 0; p < 4; ++p)
            m.push_back(bpp == 1 ? static_cast<uint16_t>(0x1111 << p)
                                 : static_cast<uint16_t>(0x0303 << (2 * p)));
        return m;
    }
    for (int p = 0; p < 8; ++p)
        m.push_back(bpp == 1 ? static_cast<uint16_t>(0x0101 << p)
                             : static_cast<uint16_t>((p < 4 ? 0x0003 : 0x0300) << (2 * (p % 4))));
    return m;
}

// The two edge masks that split a full phase mask (grids 2 and 3).
std::vector<uint16_t> edge_masks(uint16_t full, int bpp, int phases) {
    if (phases <= 2) {
        const uint16_t high = bpp == 1 ? 0xCCCC : 0xF0F0;
        return {static_cast<uint16_t>(full & high), static_cast<uint16_t>(full & ~high)};
    }
    const uint16_t high = bpp == 1 ? 0xF0F0 : 0xFF00;
    return {static_cast<uint16_t>(full & high), static_cast<uint16_t>(full & ~high)};
}

// Extracting every phase and putting the columns back rebuilds random lines,
// for every combination of bits per pixel, phases and packing the tables
// serve; each mask's columns come back exactly under that mask.
TEST(ColumnTables, ExtractAllPhasesAndRebuild) {
    struct Combo {
        int bpp, phases, packing, edge;
    };
    const Combo combos[] = {
        {1, 1, 1, 2}, {1, 2, 1, 2}, {1, 2, 2, 2}, {1, 4, 1, 2}, {1, 4, 2, 2}, {1, 4, 4, 2},
        {1, 8, 8, 0}, {2, 1, 1, 2}, {2, 2, 1, 2}, {2, 2, 2, 2}, {2, 4, 1, 2}, {2, 4, 2, 2},
        {2, 4, 4, 2}, {2, 8, 8, 0}, {2, 8, 4, 0},
    };
    std::mt19937 rng(1234);
    for (const Combo& c : combos) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " phases " << c.phases << " packing "
                                        << c.packing);
        Layout l(c.bpp, c.phases, c.packing, c.edge);
        ASSERT_EQ(l.build(), 1);
        for (size_t width : {size_t{1}, size_t{7}, size_t{16}, size_t{37}, size_t{64}}) {
            std::vector<uint8_t> line(width);
            for (auto& b : line) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> rebuilt(width, 0);
            auto check = [&](uint16_t m, std::vector<uint8_t>* result) {
                std::vector<uint8_t> packed(width + 8);
                size_t n = 0;
                ASSERT_EQ(weave_extract_columns(line.data(), width, m, l.l, c.bpp, packed.data(),
                                                packed.size(), &n),
                          1)
                    << std::hex << m;
                ASSERT_EQ(n, weave_extracted_width(width, m, l.l, c.bpp));
                packed.resize(n);
                const std::vector<uint8_t> back =
                    unpack(packed, width, m, c.bpp, c.phases, c.packing);
                for (size_t i = 0; i < width; ++i)
                    ASSERT_EQ(back[i], line[i] & mask_byte(m, i))
                        << "mask " << std::hex << m << " byte " << std::dec << i;
                *result = back;
            };
            uint16_t seen = 0;
            for (uint16_t m : phase_masks(c.bpp, c.phases)) {
                EXPECT_EQ(seen & m, 0);
                seen |= m;
                std::vector<uint8_t> back;
                check(m, &back);
                if (HasFatalFailure()) return;
                for (size_t i = 0; i < width; ++i) rebuilt[i] |= back[i];
                if (c.edge >= 1)
                    for (uint16_t half : edge_masks(m, c.bpp, c.phases)) {
                        std::vector<uint8_t> part;
                        check(half, &part);
                        if (HasFatalFailure()) return;
                    }
            }
            EXPECT_EQ(seen, 0xFFFF);
            EXPECT_EQ(rebuilt, line);
        }
    }
}

// The engine's extraction (from words where the layout allows it) answers
// the table form's bytes for every layout, mask, width and alignment, on
// random lines with long blank and full stretches.
TEST(ColumnTables, WordExtractionMatchesTheTables) {
    struct Combo {
        int bpp, phases, packing, edge;
        bool words;  // the layout gathers from words
    };
    const Combo combos[] = {
        {1, 1, 1, 2, false}, {1, 2, 1, 2, false}, {1, 2, 2, 2, false}, {1, 4, 1, 2, false},
        {1, 4, 2, 2, false}, {1, 4, 4, 2, false}, {1, 8, 8, 0, true},   {2, 1, 1, 2, false},
        {2, 2, 1, 2, false}, {2, 2, 2, 2, false}, {2, 4, 1, 2, false},  {2, 4, 2, 2, false},
        {2, 4, 4, 2, true},  {2, 8, 8, 0, true},  {2, 8, 4, 0, true},
    };
    std::mt19937 rng(77);
    size_t cases = 0;
    for (const Combo& c : combos) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " phases " << c.phases << " packing "
                                        << c.packing);
        Layout l(c.bpp, c.phases, c.packing, c.edge);
        ASSERT_EQ(l.build(), 1);
        EXPECT_EQ(l.l.word_extract != 0, c.words);
        std::vector<uint16_t> masks;
        for (uint16_t m : phase_masks(c.bpp, c.phases)) {
            masks.push_back(m);
            if (c.edge >= 1)
                for (uint16_t half : edge_masks(m, c.bpp, c.phases)) masks.push_back(half);
        }
        std::vector<uint8_t> buffer(600);
        for (int trial = 0; trial < 3000; ++trial) {
            const size_t width = rng() % 300;
            const size_t offset = rng() % 8;  // any alignment of the line
            for (size_t i = 0; i < width; ++i) {
                const uint32_t r = rng();
                buffer[offset + i] = (r >> 28) < 3 ? 0 : (r >> 28) < 5 ? 0xFF : static_cast<uint8_t>(r);
            }
            const uint8_t* line = buffer.data() + offset;
            for (uint16_t m : masks) {
                std::vector<uint8_t> want(width + 8, 0x5A), got(width + 8, 0x5A);
                size_t nw = 0, ng = 0;
                const int rw = test::reference_extract_columns(line, width, m, l.l, c.bpp, want.data(),
                                                               want.size(), &nw);
                const int rg = weave_extract_columns(line, width, m, l.l, c.bpp, got.data(), got.size(), &ng);
                ASSERT_EQ(rg, rw) << std::hex << m;
                ASSERT_EQ(ng, nw);
                ASSERT_EQ(got, want) << "mask " << std::hex << m << std::dec << " width " << width;
                if (nw > 0) {
                    // One byte too small a buffer is refused without a write.
                    std::vector<uint8_t> small(nw - 1 + 4, 0x5A);
                    ASSERT_EQ(weave_extract_columns(line, width, m, l.l, c.bpp, small.data(), nw - 1, &ng), 0);
                    ASSERT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0x5A; }));
                }
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 200000u);
}

// A line split into its phases when it is stored holds, in each array,
// what the table form extracts with that array's mask; the SSE2, AVX2 and
// portable forms write the same bytes.  A split that holds every bit of the
// line (slots then keep it alone) rebuilds any window of the line exactly.
TEST(ColumnTables, PhaseSplitMatchesTheTables) {
    struct Combo {
        int bpp, phases, packing;
    };
    const Combo combos[] = {{2, 4, 4}, {2, 8, 8}, {1, 8, 8}, {2, 8, 4}};
    std::mt19937 rng(5);
    size_t cases = 0;
    for (const Combo& c : combos) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " phases " << c.phases);
        Layout l(c.bpp, c.phases, c.packing, 0);
        ASSERT_EQ(l.build(), 1);
        for (int trial = 0; trial < 4000; ++trial) {
            const int32_t bytes = 8 * static_cast<int32_t>(1 + rng() % 60);
            WEAVE_PHASE_SPLIT_STRUCT_tag split{};
            ASSERT_EQ(weave_phase_split(l.l, c.bpp, bytes, &split), 1);
            std::vector<uint8_t> line(static_cast<size_t>(bytes));
            for (auto& b : line) {
                const uint32_t r = rng();
                b = (r >> 29) == 0 ? 0 : (r >> 29) == 1 ? 0xFF : static_cast<uint8_t>(r);
            }
            std::vector<uint8_t> fast(static_cast<size_t>(bytes)), portable(static_cast<size_t>(bytes));
            weave_split_line(split, line.data(), line.size(), fast.data());
            weave_split_line_portable(split, line.data(), line.size(), portable.data());
            ASSERT_EQ(fast, portable);
            // Every form this machine runs (SSE2, AVX2) writes the same bytes.
            for (const unsigned form : {kSplitSse2, kSplitAvx2}) {
                if (!(weave_split_forms() & form)) continue;
                std::vector<uint8_t> other(static_cast<size_t>(bytes), 0xA5);
                weave_split_line_form(split, line.data(), line.size(), other.data(), form);
                ASSERT_EQ(other, portable) << "form " << form << " bytes " << bytes;
            }
            ASSERT_EQ(weave_split_whole(split), 1);
            {
                // A pixel place held twice leaves another out: not whole.
                WEAVE_PHASE_SPLIT_STRUCT_tag twice = split;
                twice.shift[2] = twice.shift[0];
                ASSERT_EQ(weave_split_whole(twice), 0);
                const size_t first = rng() % line.size();
                const size_t count = trial % 2 ? line.size() - first : 1 + rng() % (line.size() - first);
                std::vector<uint8_t> rebuilt(count + 1, 0x5A);
                weave_merge_line(split, fast.data(), line.size(), first, count, rebuilt.data());
                ASSERT_TRUE(std::equal(rebuilt.begin(), rebuilt.begin() + long(count), line.begin() + long(first)))
                    << "window " << first << " + " << count;
                ASSERT_EQ(rebuilt[count], 0x5A);
            }
            const size_t per_array = line.size() / static_cast<size_t>(split.group);
            for (uint16_t m : phase_masks(c.bpp, c.phases)) {
                int array = -1;
                uint8_t keep = 0;
                ASSERT_EQ(weave_split_array(split, l.l, m, &array, &keep), 1) << std::hex << m;
                EXPECT_EQ(keep, 0xFF);
                std::vector<uint8_t> want(per_array + 8);
                size_t n = 0;
                ASSERT_EQ(test::reference_extract_columns(line.data(), line.size(), m, l.l, c.bpp, want.data(),
                                                          want.size(), &n),
                          1);
                ASSERT_EQ(n, per_array);
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + long(n),
                                       fast.begin() + long(size_t(array) * per_array)))
                    << "mask " << std::hex << m;
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 100000u);
}

}  // namespace
}  // namespace inkdrv

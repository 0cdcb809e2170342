// Pass planner, pass emission and page end on small hand-built weaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/plan/weave_planner_internal.h"
#include "driver/resources/weave/weave_tables.h"
#include "planner_fixture.h"

namespace inkdrv::test {

DecodedPage decode_stream(const std::vector<uint8_t>& s, int32_t page, int32_t line_bytes,
                          int32_t pitch, int32_t top_offset, int32_t bpp, int32_t packing) {
    DecodedPage d;
    d.canvas.assign(static_cast<size_t>(page), std::vector<uint8_t>(static_cast<size_t>(line_bytes), 0));
    int64_t y = 0, x = 0;
    size_t i = 0;
    auto need = [&](size_t n) {
        if (i + n > s.size()) d.malformed = true;
        return !d.malformed;
    };
    while (i < s.size() && !d.malformed) {
        const uint8_t b = s[i];
        if (b == 0x0D) {
            x = 0;
            ++i;
            continue;
        }
        if (b != 0x1B || !need(2)) {
            d.malformed = true;
            break;
        }
        const uint8_t cmd = s[i + 1];
        if (cmd == 0x06) {
            i += 2;
        } else if (cmd == 0x28) {  // ESC ( c n n ...
            if (!need(5)) break;
            const uint8_t sub = s[i + 2];
            const uint16_t n = read_le16(&s[i + 3]);
            if (!need(5 + size_t{n})) break;
            const uint8_t* p = &s[i + 5];
            if (sub == 0x76 && n == 4) y += read_le32(p);
            if (sub == 0x24 && n == 4) x = read_le32(p);
            i += 5 + n;
        } else if (cmd == 0x69) {  // ESC i colour comp bpp count lines
            if (!need(9)) break;
            const bool comp = s[i + 3] != 0;
            const size_t count = read_le16(&s[i + 5]);
            const size_t lines = read_le16(&s[i + 7]);
            i += 9;
            d.pass_rows.push_back(y - top_offset);
            for (size_t nl = 0; nl < lines && !d.malformed; ++nl) {
                std::vector<uint8_t> data;
                if (!comp) {
                    if (!need(count)) break;
                    data.assign(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + count));
                    i += count;
                } else {
                    while (data.size() < count && !d.malformed) {
                        if (!need(1)) break;
                        const int8_t c = static_cast<int8_t>(s[i++]);
                        if (c >= 0) {
                            if (!need(size_t(c) + 1)) break;
                            data.insert(data.end(), s.begin() + static_cast<long>(i),
                                        s.begin() + static_cast<long>(i + size_t(c) + 1));
                            i += size_t(c) + 1;
                        } else if (c != -128) {
                            if (!need(1)) break;
                            data.insert(data.end(), size_t(1 - c), s[i++]);
                        }
                    }
                    if (data.size() != count) d.malformed = true;
                }
                const int64_t row = y - top_offset + int64_t(nl) * pitch;
                const int64_t start = x * bpp / 8;
                if (packing > 1) {
                    const int per_byte = 8 / bpp;
                    const uint8_t pixel_mask = static_cast<uint8_t>((1 << bpp) - 1);
                    for (size_t k = 0; k < data.size(); ++k) {
                        for (int px = 0; px < per_byte; ++px) {
                            const int shift = 8 - bpp * (px + 1);
                            const uint8_t v = static_cast<uint8_t>((data[k] >> shift) & pixel_mask);
                            if (v == 0) continue;
                            const int64_t col = x + (int64_t(k) * per_byte + px) * packing;
                            const int64_t byte = col / per_byte;
                            if (row < 0 || row >= page || byte >= line_bytes) {
                                d.malformed = true;
                                break;
                            }
                            const int dshift = 8 - bpp * (int(col % per_byte) + 1);
                            uint8_t& dst = d.canvas[size_t(row)][size_t(byte)];
                            if ((dst >> dshift) & pixel_mask) d.overlap = true;
                            dst = static_cast<uint8_t>(dst | (v << dshift));
                        }
                    }
                    continue;
                }
                for (size_t k = 0; k < data.size(); ++k) {
                    if (data[k] == 0) continue;
                    if (row < 0 || row >= page || start + int64_t(k) >= line_bytes) {
                        d.malformed = true;
                        break;
                    }
                    uint8_t& dst = d.canvas[size_t(row)][size_t(start) + k];
                    if (dst & data[k]) d.overlap = true;
                    dst |= data[k];
                }
            }
        } else {
            d.malformed = true;
        }
    }
    return d;
}

namespace {

// Rows where the decoded page differs from the stored one.
std::vector<int> wrong_rows(const DecodedPage& d, const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<int> rows;
    for (size_t r = 0; r < lines.size(); ++r)
        if (r >= d.canvas.size() || d.canvas[r] != lines[r]) rows.push_back(static_cast<int>(r));
    return rows;
}

TEST(WeaveFeed, FeedCodes) {
    SyntheticWeave w;
    w.build();
    WEAVE_CONTEXT_STRUCT_tag* c = w.ctx.get();
    auto feed = [&](int z, int32_t k) {
        int32_t f = -99;
        c->pass_state.error = 0;
        return weave_feed(c, z, k, &f) ? f : -1000 - c->pass_state.error;
    };
    // Step feed of two column phases: zone 1 is shifted by one pass.
    c->layouts[ZONE_TOP_TRANSITION].phases = 2;
    c->layouts[ZONE_TOP_EDGE].phases = 2;
    c->zones[ZONE_TOP_TRANSITION].feed_code = -6;
    c->zones[ZONE_TOP_EDGE].feed_code = -6;
    EXPECT_EQ((std::vector<int>{feed(0, 0), feed(0, 1), feed(0, 2), feed(0, 3)}),
              (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ((std::vector<int>{feed(1, 0), feed(1, 1), feed(1, 2)}), (std::vector<int>{0, 1, 0}));
    // Constant codes, the main nozzle count, the body's rule.
    c->layouts[ZONE_BOTTOM_EDGE].parts[0] = 5;
    const struct {
        int32_t code;
        int zone;
        int expect;
    } cases[] = {
        {-12, 2, 0}, {-9, 2, 0}, {-3, 2, 5}, {-2, 2, 3}, {-1, 2, 1}, {-8, 2, 8},
        {-4, 2, 8},  {-4, 4, 5}, {-4, 0, -1008}, {-4, 5, -1008}, {-13, 2, -1008}, {7, 2, -1008},
    };
    for (const auto& t : cases) {
        const int32_t saved = c->zones[t.zone].feed_code;
        c->zones[t.zone].feed_code = t.code;
        EXPECT_EQ(feed(t.zone, 3), t.expect) << "code " << t.code << " zone " << t.zone;
        c->zones[t.zone].feed_code = saved;
    }
    // -4 in zones 1 and 3 follows the body; -7 the nearest zone before with
    // passes; -11 the next one after.
    c->zones[ZONE_BOTTOM_TRANSITION].feed_code = -4;
    EXPECT_EQ(feed(ZONE_BOTTOM_TRANSITION, 0), 8);
    c->zones[ZONE_BOTTOM_TRANSITION].feed_code = -7;
    EXPECT_EQ(feed(ZONE_BOTTOM_TRANSITION, 0), 8);
    c->zones[ZONE_TOP_EDGE].feed_code = -11;
    EXPECT_EQ(feed(ZONE_TOP_EDGE, 0), 8);
    c->zones[ZONE_TOP_EDGE].feed_code = -7;
    EXPECT_EQ(feed(ZONE_TOP_EDGE, 0), -1008);
    // Sequence, taken in turn; none loaded: error 8; a negative value: error 8.
    std::vector<int16_t> seq{268, 1, 1};
    c->zones[ZONE_BODY].feed_code = -5;
    c->zones[ZONE_BODY].feeds = {86, 3, seq.data()};
    EXPECT_EQ((std::vector<int>{feed(2, 0), feed(2, 1), feed(2, 2), feed(2, 3), feed(2, 7)}),
              (std::vector<int>{268, 1, 1, 268, 1}));
    int32_t sum = 0;
    ASSERT_TRUE(weave_feed_sum(c, ZONE_BODY, 1, 8, &sum));
    EXPECT_EQ(sum, 1 + 1 + 268 + 1 + 1 + 268 + 1);
    ASSERT_TRUE(weave_feed_sum(c, ZONE_BODY, 5, 5, &sum));
    EXPECT_EQ(sum, 0);
    seq[1] = -1;
    EXPECT_EQ(feed(2, 1), -1008);
    c->zones[ZONE_BODY].feeds = {-1, 0, nullptr};
    EXPECT_EQ(feed(2, 0), -1008);
    // A chain of deferrals that loops is refused.
    c->zones[ZONE_BODY].feed_code = -11;
    c->zones[ZONE_BOTTOM_TRANSITION].feed_code = -7;
    EXPECT_EQ(feed(ZONE_BODY, 0), -1008);
}

// Drains a whole page and checks the stream prints every stored dot once.
void drain_and_check(SyntheticWeave& w, const std::vector<int64_t>& rows) {
    ASSERT_TRUE(w.start());
    ASSERT_EQ(weave_drain_page(w.ctx.get(), 1), 1) << "error " << w.ctx->pass_state.error;
    EXPECT_EQ(w.ctx->pass_state.error, WEAVE_ERR_PAGE_DONE);
    const DecodedPage d = decode_stream(w.stream, w.page, w.line_bytes, w.pitch, w.top_offset, 2);
    EXPECT_FALSE(d.malformed);
    EXPECT_FALSE(d.overlap);
    EXPECT_EQ(wrong_rows(d, w.lines), std::vector<int>{});
    EXPECT_EQ(d.pass_rows, rows);
    EXPECT_TRUE(all_slots_free(w.ctx.get()));
    // The resolution command of the prologue comes once, before the first block.
    size_t prologues = 0;
    for (size_t i = 0; i + 2 < w.stream.size(); ++i)
        prologues += w.stream[i] == 0x1B && w.stream[i + 1] == 0x28 && w.stream[i + 2] == 0x44;
    EXPECT_EQ(prologues, 1u);
    ASSERT_GE(w.stream.size(), 3u);
    EXPECT_EQ(w.stream[2], 0x44);
}

TEST(WeavePlanner, PitchOneDrainsWithBottomFeeds) {
    SyntheticWeave w;
    w.build();
    w.random_page(1);
    for (int l : {0, 8, 16, 22, 24}) w.lines[size_t(l)][3] = 0x11;  // every pass prints
    w.store_all();
    drain_and_check(w, {0, 8, 16, 22});
}

TEST(WeavePlanner, PitchTwoDrainsWithBottomFeeds) {
    SyntheticWeave w;
    w.pitch = 2;
    w.nozzles = 7;
    w.page = 40;
    w.build();
    w.random_page(2);
    for (int l : {1, 0, 7, 14, 21, 28, 35}) w.lines[size_t(l)][5] = 0x22;
    w.store_all();
    drain_and_check(w, {-7, 0, 7, 14, 21, 26, 33});
}

TEST(WeavePlanner, RandomPagesPrintEveryDotOnce) {
    for (int32_t pitch : {1, 2, 3}) {
        for (uint32_t seed = 10; seed < 16; ++seed) {
            SyntheticWeave w;
            w.pitch = pitch;
            w.nozzles = pitch == 2 ? 7 : 8;
            w.page = 37 + static_cast<int32_t>(seed);
            w.build();
            w.random_page(seed);
            w.store_all();
            ASSERT_TRUE(w.start());
            ASSERT_EQ(weave_drain_page(w.ctx.get(), 1), 1)
                << "pitch " << pitch << " seed " << seed << " error " << w.ctx->pass_state.error;
            const DecodedPage d =
                decode_stream(w.stream, w.page, w.line_bytes, w.pitch, w.top_offset, 2);
            EXPECT_FALSE(d.malformed);
            EXPECT_FALSE(d.overlap);
            EXPECT_EQ(wrong_rows(d, w.lines), std::vector<int>{}) << "pitch " << pitch << " seed " << seed;
        }
    }
}


// Eight overlap nozzles over two column phases at pitch 1: every line is
// printed by two passes four lines apart, one column phase each, and the
// bottom transition completes the lines the body leaves half printed.
void column_phase_page(int32_t packing) {
    SyntheticWeave w;
    w.page = 30;
    w.build();
    WEAVE_CONTEXT_STRUCT_tag* c = w.ctx.get();
    c->mode.align_unit = 2 * packing;
    std::vector<int16_t> body_feeds{4};
    w.bottom_feeds.assign(1, 4);
    for (int z = 0; z < kWeaveZones; ++z) {
        ZONE_LAYOUT_STRUCT_tag& l = c->layouts[z];
        l.parts[0] = 0;
        l.parts[1] = 8;
        l.phases = l.phases_given = 2;
        l.packing = packing;
    }
    ZONE_STRUCT_tag& body = c->zones[ZONE_BODY];
    body.feed_code = -5;
    body.feeds = {1, 1, body_feeds.data()};
    body.start_line = -4;
    ZONE_STRUCT_tag& bottom = c->zones[ZONE_BOTTOM_TRANSITION];
    bottom.feeds = {2, 1, w.bottom_feeds.data()};
    bottom.pass_count = 2;
    bottom.start_line = w.page - 8;
    const uint8_t* tables = get_weave_table(kWeaveColumnTables2Bit, nullptr);
    const size_t bytes = get_weave_table_size(kWeaveColumnTables2Bit);
    ASSERT_TRUE(weave_build_column_tables(&c->layouts[ZONE_BODY], 2, tables, bytes));
    ASSERT_TRUE(weave_build_column_tables(&c->layouts[ZONE_BOTTOM_TRANSITION], 2, tables, bytes));
    w.random_page(21);
    w.store_all();
    ASSERT_TRUE(w.start());
    const int drained = weave_drain_page(c, 1);
    weave_free_column_tables(&c->layouts[ZONE_BODY]);
    weave_free_column_tables(&c->layouts[ZONE_BOTTOM_TRANSITION]);
    ASSERT_EQ(drained, 1) << "packing " << packing << " error " << c->pass_state.error;
    const DecodedPage d =
        decode_stream(w.stream, w.page, w.line_bytes, w.pitch, w.top_offset, 2, packing);
    EXPECT_FALSE(d.malformed);
    EXPECT_FALSE(d.overlap);
    EXPECT_EQ(wrong_rows(d, w.lines), std::vector<int>{}) << "packing " << packing;
    EXPECT_EQ(d.pass_rows.front(), -4);
    EXPECT_EQ(d.pass_rows.back(), 26);
}

TEST(WeavePlanner, ColumnPhasesPrintEveryDotOnce) {
    column_phase_page(1);
    column_phase_page(2);  // packed columns, always compressed
}

TEST(WeavePlanner, BlankPassSendsNothingButIsMarked) {
    SyntheticWeave w;
    w.build();
    w.random_page(3);
    for (int l = 0; l < 8; ++l) w.lines[size_t(l)].assign(size_t(w.line_bytes), 0);
    w.store_all();
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(weave_planner_step(w.ctx.get()));
    EXPECT_TRUE(w.stream.empty());
    for (int l = 0; l < 8; ++l) {
        EXPECT_EQ(w.slot_of(l).printed_mask, 0xFFFF);
        EXPECT_TRUE(w.slot_of(l).flags & SLOT_FREE) << l;
    }
    EXPECT_FALSE(w.slot_of(8).flags & SLOT_FREE);
    // The next pass prints.
    ASSERT_TRUE(weave_planner_step(w.ctx.get()));
    EXPECT_FALSE(w.stream.empty());
}

TEST(WeavePlanner, PassWaitsForItsLinesInsteadOfPrintingPart) {
    SyntheticWeave w;
    w.build();
    w.random_page(4);
    w.store_all();
    ASSERT_TRUE(w.start());
    // Lines 6 and 7 of the first pass (lines 0 to 7) have not arrived yet.
    w.ctx->pass_state.last_stored_line = 5;
    EXPECT_EQ(weave_planner_step(w.ctx.get()), 0);
    EXPECT_EQ(w.ctx->pass_state.error, WEAVE_ERR_NOT_READY);
    EXPECT_TRUE(w.stream.empty());
    EXPECT_EQ(w.slot_of(0).printed_mask, 0);
    // Once they are stored the same pass prints all eight.
    w.ctx->pass_state.last_stored_line = w.page - 1;
    ASSERT_TRUE(weave_planner_step(w.ctx.get()));
    for (int l = 0; l < 8; ++l) EXPECT_EQ(w.slot_of(l).printed_mask, 0xFFFF) << l;
}

TEST(WeavePlanner, OverlappingMaskFailsExceptInBottomTransition) {
    SyntheticWeave w;
    w.build();
    w.random_page(4);
    w.store_all();
    w.slot_of(3).printed_mask = 0x5555;
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(weave_planner_step(w.ctx.get()));
    EXPECT_EQ(w.ctx->pass_state.error, WEAVE_ERR_PLAN);

    SyntheticWeave b;
    b.build();
    b.random_page(4);
    b.store_all();
    b.slot_of(25).printed_mask = 0x5555;
    ASSERT_TRUE(b.start());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(weave_planner_step(b.ctx.get()));
    // The bottom pass leaves the line out instead.
    b.ctx->head.end_flag = 1;
    ASSERT_TRUE(weave_planner_step(b.ctx.get()));
    EXPECT_EQ(b.ctx->pass_state.zone, ZONE_BOTTOM_TRANSITION);
    EXPECT_TRUE(b.pass.entries[3].flags & PASS_ENTRY_BLANK);
    EXPECT_EQ(b.slot_of(25).printed_mask, 0x5555);
}

TEST(WeavePlanner, MaskMatchRuleWithoutMaskSequenceFails) {
    SyntheticWeave w;
    w.build();
    w.random_page(5);
    w.store_all();
    WEAVE_CONTEXT_STRUCT_tag* c = w.ctx.get();
    ZONE_STRUCT_tag& top = c->zones[ZONE_TOP_TRANSITION];
    top.pass_count = 2;
    top.feed_code = -1;
    top.start_line = -4;
    top.end_line = w.page;
    c->layouts[ZONE_TOP_TRANSITION].weave_id = 193;
    ASSERT_TRUE(w.start());
    ASSERT_EQ(c->pass_state.zone, ZONE_TOP_TRANSITION);
    EXPECT_FALSE(weave_planner_step(c));
    EXPECT_EQ(c->pass_state.error, WEAVE_ERR_PLAN);
    // The same zone without the rule plans its pass.
    c->layouts[ZONE_TOP_TRANSITION].weave_id = 0;
    EXPECT_TRUE(weave_planner_step(c));
}


// One pass over lines whose first `left` bytes are blank; answers the step's
// result and leaves the stream in the fixture.
struct TrimCase {
    int32_t packing;
    int32_t align;
    int32_t left;
};

bool one_pass(SyntheticWeave& w, int32_t left, uint8_t fill) {
    w.lines.assign(size_t(w.page), std::vector<uint8_t>(size_t(w.line_bytes), 0));
    for (auto& l : w.lines)
        for (size_t i = size_t(left); i < l.size(); ++i) l[i] = fill == 0 ? uint8_t(i * 37 + 1) : fill;
    w.store_all();
    return w.start() && weave_planner_step(w.ctx.get());
}

// Horizontal start (pixels) and compression byte of the first raster block.
std::pair<int64_t, int> first_block(const std::vector<uint8_t>& s) {
    int64_t x = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == 0x1B && s[i + 1] == 0x28 && s[i + 2] == 0x24) x = read_le32(&s[i + 5]);
        if (s[i] == 0x1B && s[i + 1] == 0x69) return {x, s[i + 3]};
    }
    return {-1, -1};
}

TEST(WeaveEmission, TrimAlignsTheStartToThePositionUnit) {
    // 2 bits per pixel, positions not rescaled: packing 1 gives alignment 2
    // and a unit of 16 pixels, packing 2 alignment 4 and 32 pixels.
    const struct {
        int32_t packing, align, start_byte;
    } cases[] = {{1, 2, 12}, {2, 4, 8}};
    for (const auto& t : cases) {
        SyntheticWeave w;
        w.page = 8;
        w.line_bytes = 32;
        w.build();
        w.ctx->mode.align_unit = t.align;
        w.ctx->layouts[ZONE_BODY].packing = t.packing;
        w.ctx->layouts[ZONE_BODY].phases = t.packing;
        ASSERT_TRUE(one_pass(w, 12, 0)) << "error " << w.ctx->pass_state.error;
        const auto [x, compress] = first_block(w.stream);
        EXPECT_EQ(x, t.start_byte * 4) << "packing " << t.packing;
        // Packed columns are always compressed; varied bytes at packing 1 are not.
        EXPECT_EQ(compress, t.packing >= 2 ? 1 : 0);
    }
    // Runs of equal bytes pay for compression at packing 1.
    SyntheticWeave w;
    w.page = 8;
    w.line_bytes = 32;
    w.build();
    ASSERT_TRUE(one_pass(w, 4, 0x77));
    EXPECT_EQ(first_block(w.stream), (std::pair<int64_t, int>{16, 1}));
}

TEST(WeaveEmission, PositionUnitThatCannotBeReachedFailsThePass) {
    // Positions rescaled at 360 x 1440 dpi: a unit of 4 pixels that one
    // aligned step of the start byte never reaches.
    SyntheticWeave w;
    w.page = 8;
    w.build();
    w.ctx->options.no_hpos_rescale = 0;
    w.ctx->mode.vres = 1440;
    EXPECT_FALSE(one_pass(w, 2, 0));
    EXPECT_EQ(w.ctx->pass_state.error, WEAVE_ERR_PLAN);
    // A unit that rescales below one pixel.
    SyntheticWeave v;
    v.page = 8;
    v.build();
    v.ctx->options.no_hpos_rescale = 0;
    v.ctx->mode.vres = 5760;
    v.ctx->mode.bits_per_pixel = 1;
    EXPECT_FALSE(one_pass(v, 4, 0));
    EXPECT_EQ(v.ctx->pass_state.error, WEAVE_ERR_PLAN);
}


TEST(WeaveEmission, PlaneCheckTellsWhetherOnlyPlaneZeroPrints) {
    for (const uint8_t other_plane_empty : {1, 0}) {
        SyntheticWeave w;
        w.page = 8;
        w.build();
        w.ctx->head.head_word = 0x105;  // the low byte is sent
        w.ctx->mode.planes = 2;
        w.lines.assign(size_t(w.page), std::vector<uint8_t>(size_t(w.line_bytes), 0x77));
        w.store_all();
        for (auto& s : w.slots) s.empty[1] = other_plane_empty;
        ASSERT_TRUE(w.start());
        ASSERT_TRUE(weave_planner_step(w.ctx.get()));
        const std::vector<uint8_t> check{0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, other_plane_empty, 0x05};
        EXPECT_NE(std::search(w.stream.begin(), w.stream.end(), check.begin(), check.end()),
                  w.stream.end());
    }
}

TEST(WeaveEmission, PlaneWithoutDotsSendsNothing) {
    // Two planes; the second has no dot on any line of the pass.
    SyntheticWeave w;
    w.page = 8;
    w.build();
    w.ctx->mode.planes = 2;
    w.ctx->mode.plane_order[0] = 1;
    w.ctx->mode.plane_order[1] = 0;
    ASSERT_TRUE(one_pass(w, 4, 0x77));
    // Only plane 0's block: one header, one carriage return.
    size_t headers = 0, returns = 0;
    for (size_t i = 0; i + 1 < w.stream.size(); ++i)
        if (w.stream[i] == 0x1B && w.stream[i + 1] == 0x69) ++headers;
    for (uint8_t b : w.stream) returns += b == 0x0D;
    EXPECT_EQ(headers, 1u);
    EXPECT_EQ(returns, 1u);
}

TEST(WeaveDrain, WithoutPrintingOnlyMarksTheEnd) {
    SyntheticWeave w;
    w.build();
    w.random_page(6);
    w.store_all();
    ASSERT_TRUE(w.start());
    EXPECT_EQ(weave_drain_page(w.ctx.get(), 0), 1);
    EXPECT_EQ(w.ctx->head.end_flag, 1);
    EXPECT_TRUE(w.stream.empty());
}


TEST(WeaveDrain, ResetStartsTheNextPageFromPristineSequences) {
    // A two-stage bottom (the extra zone has a pass): rule -304 rotates the
    // bottom transition's feeds by the body pass count before using them.
    SyntheticWeave w;
    w.build();
    WEAVE_CONTEXT_STRUCT_tag* c = w.ctx.get();
    w.bottom_feeds = {4, 8};
    ZONE_STRUCT_tag& bottom = c->zones[ZONE_BOTTOM_TRANSITION];
    bottom.feeds = {2, 2, w.bottom_feeds.data()};
    bottom.pass_count = 2;
    bottom.rule_value = -304;
    ZONE_STRUCT_tag& extra = c->zones[ZONE_EXTRA];
    extra.pass_count = 1;
    extra.end_line = 0;
    c->head.reset_at_end = 1;
    std::vector<int16_t> pristine = w.bottom_feeds;
    for (int z = 0; z < kWeaveZones; ++z) c->saved.zones[z] = c->zones[z];
    c->saved.zones[ZONE_BOTTOM_TRANSITION].feeds.values = pristine.data();
    c->saved.nominal_page_lines = c->saved.page_lines = w.page;
    w.random_page(8);
    w.store_all();
    ASSERT_TRUE(w.start());
    // The body passes at 0, 8 and 16, then the bottom at 16 + 8 (the rotated
    // first feed) and 24 + 4.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(weave_planner_step(c)) << i;
    EXPECT_EQ(c->pass_state.zone, ZONE_BOTTOM_TRANSITION);
    EXPECT_EQ(c->pass->head_line, 24);
    EXPECT_EQ(w.bottom_feeds, (std::vector<int16_t>{8, 4}));
    ASSERT_EQ(weave_drain_page(c, 1), 1) << "error " << c->pass_state.error;
    const DecodedPage d = decode_stream(w.stream, w.page, w.line_bytes, w.pitch, w.top_offset, 2);
    EXPECT_FALSE(d.overlap);
    EXPECT_EQ(wrong_rows(d, w.lines), std::vector<int>{});
    // The next page starts over with the feeds the page started with.
    EXPECT_EQ(w.bottom_feeds, pristine);
    EXPECT_EQ(c->head.end_flag, 0);
    EXPECT_EQ(c->pass_state.pass_number, 0);
    EXPECT_EQ(c->pass_state.zone, ZONE_BODY);
    EXPECT_EQ(c->zones[ZONE_BOTTOM_TRANSITION].start_line, w.page - 8);
}

TEST(WeaveDrain, FailureAtTheBottomLeavesACode) {
    // A page-end rule the bottom planning does not know fails the step; the
    // failure is reported as a planning failure, never as error 0.
    SyntheticWeave w;
    w.build();
    w.random_page(8);
    w.store_all();
    w.ctx->zones[ZONE_BOTTOM_TRANSITION].rule_value = 150;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(weave_drain_page(w.ctx.get(), 1), 0);
    EXPECT_EQ(w.ctx->pass_state.error, WEAVE_ERR_PLAN);
}

TEST(WeaveDrain, MissingLineFailsTheDrain) {
    // A second plane two lines lower: the pass printing line 12 needs line 14
    // for it, and line 14 is not stored.
    SyntheticWeave w;
    w.build();
    w.random_page(7);
    w.store_all();
    w.ctx->mode.planes = 2;
    w.ctx->mode.vertical_offset[1] = 2;
    for (auto& s : w.slots) {
        s.empty[1] = 1;
        s.done[1] = 0;
    }
    ASSERT_TRUE(w.start());
    w.slot_of(14).flags |= SLOT_FREE;
    EXPECT_EQ(weave_drain_page(w.ctx.get(), 1), 0);
    EXPECT_EQ(w.ctx->pass_state.error, WEAVE_ERR_NOT_READY);
}

}  // namespace
}  // namespace inkdrv::test

// Zone loading, initialisers, body start, bounds, page window and the saved
// zone state, on small weave tables built here.
#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "driver/output/weave/plan/weave_planner.h"
#include "weave_test_tables.h"

namespace inkdrv::test {
namespace {

int32_t feed_of(WEAVE_CONTEXT_STRUCT_tag* ctx, int zone, int32_t k) {
    int32_t f = -1;
    EXPECT_EQ(weave_feed(ctx, zone, k, &f), 1) << "zone " << zone << " pass " << k;
    return f;
}

// The rows of weave ids 180 and 186 as the tables give them.
void add_given_rows(WeaveTables& t) {
    t.set_row(180, {90, 0, 0, 0, -12, -1, 86, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1});
    t.set_row(186, {90, 0, 0, 0, -12, -1, -1, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1});
    t.add_feeds(86, {268, 1, 1});
}

TEST(Zones, Weave186FeedsTheBodyByItsMainNozzles) {
    WeaveTables t;
    add_given_rows(t);
    ZoneContext z(t.provider(), 1, 1000);
    ASSERT_EQ(z.load(186), 0);
    WEAVE_CONTEXT_STRUCT_tag* c = z.ctx;
    EXPECT_EQ(c->zones[ZONE_BODY].feed_code, -4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(feed_of(c, ZONE_BODY, k), 90);
    EXPECT_EQ(c->layouts[ZONE_BODY].phases, 1);
    EXPECT_EQ(c->layouts[ZONE_BODY].packing, 1);
    EXPECT_EQ(c->head.window_mode, 1);
    // No top transition passes: the body starts where the top transition
    // would, and the bottom transition at the page end (feed code -7).
    EXPECT_EQ(c->zones[ZONE_TOP_TRANSITION].pass_count, 0);
    EXPECT_EQ(c->zones[ZONE_BODY].start_line, 0);
    EXPECT_EQ(c->zones[ZONE_BODY].pass_count, ZONE_PASSES_OPEN);
    EXPECT_EQ(c->zones[ZONE_BOTTOM_TRANSITION].start_line, 1000);
    EXPECT_EQ(c->zones[ZONE_BODY].end_line, 1000);
    EXPECT_EQ(c->zones[ZONE_BODY].limit_line, 1000);
    EXPECT_EQ(c->zones[ZONE_BODY].line_table_length, 2);
    EXPECT_EQ(c->zones[ZONE_BODY].line_table[1], 90);
}

TEST(Zones, Weave180TakesItsBodyFeedsFromSequence86) {
    WeaveTables t;
    add_given_rows(t);
    ZoneContext z(t.provider(), 3, 1000);
    ASSERT_EQ(z.load(180), 0);
    WEAVE_CONTEXT_STRUCT_tag* c = z.ctx;
    EXPECT_EQ(c->zones[ZONE_BODY].feed_code, -5);
    const int32_t expected[] = {268, 1, 1, 268, 1, 1};
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(feed_of(c, ZONE_BODY, k), expected[k]);
    // Line table: pitch 3 x 1 phase x 2 entries, from the body start by the
    // feeds of passes 1, 2, ...
    const ZONE_STRUCT_tag& body = c->zones[ZONE_BODY];
    ASSERT_EQ(body.line_table_length, 6);
    const int32_t lines[] = {0, 1, 2, 270, 271, 272};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(body.line_table[i], lines[i]) << i;
    // The bottom transition has phases x pitch passes and the body's masks.
    EXPECT_EQ(c->zones[ZONE_BOTTOM_TRANSITION].pass_count, 3);
    EXPECT_EQ(c->layouts[ZONE_TOP_TRANSITION].pitch, 3);
}

// A top transition of 3 passes one line apart with 2 leading nozzles at
// pitch 2 starts at 2 x 2 + 1 + 2 - 2 = 5 lines; the mode record's 32767
// puts it that far above the page.
TEST(Zones, DerivedTopStartLiesAboveThePage) {
    WeaveTables t;
    t.set_row(50, {10, 0, 2, 0, -1, -1, -1, -1, -7, -1, 100, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1});
    {
        ZoneContext z(t.provider(), 2, 1000);
        ASSERT_EQ(z.load(50), 0);
        EXPECT_EQ(z.ctx->zones[ZONE_TOP_TRANSITION].start_line, -5);
        // More top passes than pitch x phases: no search, base + first feed.
        EXPECT_EQ(z.ctx->zones[ZONE_BODY].start_line, -5 + 2 + 10);
    }
    {
        ZoneContext z(t.provider(), 2, 1000);
        z.ctx->mode.top_start_line = -34;
        ASSERT_EQ(z.load(50), 0);
        EXPECT_EQ(z.ctx->zones[ZONE_TOP_TRANSITION].start_line, -34);
    }
}

TEST(Zones, BodyStartSearchFindsTheFirstCoveringPosition) {
    WeaveTables t;
    // Pitch 1, 10 nozzles, one column phase: the line below the single top
    // pass (10) is met by nozzle 0 of the first body pass at 0 + 10, so the
    // body follows the top pass without a gap or an overlap.
    t.set_row(60, {10, 0, 0, 0, -1, -1, -1, -1, -7, -1, 100, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1});
    // Two column phases (5 main and 5 overlap nozzles), two top passes one
    // line apart, body feeds 9, 5, 9, 5, ...: the lines below the top passes
    // (10 and 11) need one and two body passes.  The first position, 1 + 9,
    // meets line 11 only once; moving up, 6 is the first that meets it twice
    // (nozzles 5 and 0 of body passes 0 and 1).
    t.set_row(62, {5, 5, 0, 0, -1, -1, 40, -1, -7, -1, 100, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
    t.add_feeds(40, {9, 5});
    for (const auto& [id, body] : {std::pair{60, 10}, std::pair{62, 6}}) {
        ZoneContext z(t.provider(), 1, 1000);
        z.ctx->mode.top_start_line = 0;
        ASSERT_EQ(z.load(id), 0) << id;
        EXPECT_EQ(z.ctx->zones[ZONE_BODY].start_line, body) << id;
    }
}

TEST(Zones, UnsolvableBodyStartFailsWithError10) {
    WeaveTables t;
    // Two column phases but a body that feeds by its whole head: no two body
    // passes ever reach the same line.
    t.set_row(61, {10, 0, 0, 0, -1, -1, -1, -1, -7, -1, 100, 2, -1, -1, -1, 1, -1, -1, -1, -1, -1});
    ZoneContext z(t.provider(), 1, 1000);
    z.ctx->mode.top_start_line = 0;
    EXPECT_EQ(z.load(61), 2);
    EXPECT_EQ(z.ctx->pass_state.error, WEAVE_ERR_PLAN);
}

TEST(Zones, RefusesSecondIdsWithoutMeaning) {
    WeaveTables t;
    for (int32_t second : {-2, -500, -1000, -1003, -30000}) {
        ZoneContext z(t.provider(), 1, 1000);
        EXPECT_EQ(zones_load(z.ctx, 0, second), 0) << second;
    }
}

TEST(Zones, SecondIdsOfALongPage) {
    WeaveTables t;
    auto long_page = [&](int32_t second) {
        auto z = std::make_unique<ZoneContext>(t.provider(), 1, 1000);
        z->ctx->mode.page_lines = 1200;
        z->ctx->head.long_page = 1;
        EXPECT_EQ(zones_load(z->ctx, 0, second), 1) << second;
        return z;
    };
    {
        // -1002: the whole page is the nominal page, the bottom transition
        // feeds like the body.
        auto z = long_page(-1002);
        EXPECT_EQ(z->ctx->mode.nominal_page_lines, 1200);
        EXPECT_EQ(z->ctx->head.long_page, 0);
        EXPECT_EQ(z->ctx->zones[ZONE_BOTTOM_TRANSITION].feed_code, -4);
        EXPECT_EQ(z->ctx->zones[ZONE_BOTTOM_EDGE].pass_count, 0);
    }
    {
        auto z = long_page(-1001);
        EXPECT_EQ(z->ctx->mode.nominal_page_lines, 1200);
        EXPECT_EQ(z->ctx->zones[ZONE_BOTTOM_TRANSITION].feed_code, -7);
    }
    {
        // A row of table 105: the bottom edge gets its layout and stays open.
        auto z = long_page(3);
        EXPECT_EQ(z->ctx->head.long_page, 1);
        EXPECT_EQ(z->ctx->mode.nominal_page_lines, 1000);
        EXPECT_EQ(z->ctx->layouts[ZONE_BOTTOM_EDGE].parts[0], 4);
        EXPECT_EQ(z->ctx->layouts[ZONE_BOTTOM_EDGE].weave_id, 3);
        EXPECT_EQ(z->ctx->zones[ZONE_BOTTOM_EDGE].pass_count, ZONE_PASSES_OPEN);
    }
    {
        // A page that is not long has no bottom edge, whatever the id.
        ZoneContext z(t.provider(), 1, 1000);
        ASSERT_EQ(zones_load(z.ctx, 0, 3), 1);
        EXPECT_EQ(z.ctx->head.long_page, 0);
        EXPECT_EQ(z.ctx->layouts[ZONE_BOTTOM_EDGE].parts[0], 0);
    }
}

TEST(Zones, SixZonePageFromTable106) {
    WeaveTables t;
    t.add_feeds(40, {3, 5});
    std::vector<std::vector<int16_t>> rows;
    for (int z = 0; z < 6; ++z) {
        const int16_t passes = z == 0 ? 0 : z == 2 || z == 5 ? -2 : -1;
        const int16_t base = static_cast<int16_t>(100 + z);
        rows.push_back({8, 0, 0, 0, 0, -1, 40, -1, -1, passes, -400, base, -1, 0, 0});
    }
    rows[4] = {0, 0, 0, 0, 0, -1, -1, -1, -1, 0, -400, 105, -1, 0, 0};
    t.add_zone_table(300, rows);
    ZoneContext z(t.provider(), 1, 1000);
    z.ctx->mode.zone8_page = 1;
    z.ctx->mode.top_start_line = 0;
    z.ctx->mode.first_printable_line = 20;
    ASSERT_EQ(z.load(300), 0);
    WEAVE_CONTEXT_STRUCT_tag* c = z.ctx;
    // The record's start line is a head line of the page: the top passes
    // start above the first printable line and reach it.
    EXPECT_EQ(c->zones[ZONE_TOP_EDGE].start_line, 0);
    EXPECT_EQ(c->zones[ZONE_TOP_TRANSITION].start_line, 0);
    EXPECT_EQ(c->zones[ZONE_TOP_EDGE].pass_count, 0);
    EXPECT_EQ(c->zones[ZONE_TOP_TRANSITION].pass_count, 1);  // derived: 1 phase x pitch 1
    EXPECT_EQ(c->zones[ZONE_BODY].pass_count, ZONE_PASSES_OPEN);
    EXPECT_EQ(c->zones[ZONE_EXTRA].pass_count, ZONE_PASSES_OPEN);
    EXPECT_EQ(c->zones[ZONE_BODY].feed_code, -5);
    EXPECT_EQ(feed_of(c, ZONE_BODY, 1), 5);
    // The last row's base override stands; its margin of -1 reads 0.
    EXPECT_EQ(c->mode.vertical_base, 105);
    EXPECT_EQ(c->mode.bottom_margin, 0);
    // The bottom transition's limit is the page on six-zone pages.
    EXPECT_EQ(c->zones[ZONE_BOTTOM_TRANSITION].limit_line, 1000);

    // A start derived from the feeds (here 0) counts from the first
    // printable line.
    ZoneContext derived(t.provider(), 1, 1000);
    derived.ctx->mode.zone8_page = 1;
    derived.ctx->mode.first_printable_line = 20;
    ASSERT_EQ(derived.load(300), 0);
    EXPECT_EQ(derived.ctx->zones[ZONE_TOP_TRANSITION].start_line, 20);

    ZoneContext missing(t.provider(), 1, 1000);
    missing.ctx->mode.zone8_page = 1;
    EXPECT_EQ(zones_load(missing.ctx, 301, -1), 0);
}

TEST(Zones, RestoreCopiesSavedValuesIntoTheLiveSequences) {
    WeaveTables t;
    add_given_rows(t);
    ZoneContext z(t.provider(), 3, 1000);
    ASSERT_EQ(z.load(180), 0);
    WEAVE_CONTEXT_STRUCT_tag* c = z.ctx;
    ASSERT_EQ(zones_save(c), 1);
    int16_t* live = c->zones[ZONE_BODY].feeds.values;
    ASSERT_NE(live, nullptr);
    EXPECT_NE(live, c->saved.zones[ZONE_BODY].feeds.values);
    live[0] = 7;
    c->zones[ZONE_BODY].start_line = 99;
    c->mode.page_lines = 5;
    ASSERT_EQ(zones_restore(c), 1);
    EXPECT_EQ(c->zones[ZONE_BODY].feeds.values, live);
    EXPECT_EQ(live[0], 268);
    EXPECT_EQ(c->saved.zones[ZONE_BODY].feeds.values[0], 268);
    EXPECT_EQ(c->zones[ZONE_BODY].start_line, 0);
    EXPECT_EQ(c->mode.page_lines, 1000);
}

TEST(Zones, PageWindowMovesEveryZoneBound) {
    WeaveTables t;
    add_given_rows(t);
    ZoneContext z(t.provider(), 1, 1000);
    ASSERT_EQ(z.load(186), 0);
    WEAVE_CONTEXT_STRUCT_tag* c = z.ctx;
    ASSERT_EQ(zones_move_window(c, 1000), 1);
    EXPECT_EQ(c->mode.page_lines, 2000);
    EXPECT_EQ(c->mode.nominal_page_lines, 2000);
    EXPECT_EQ(c->zones[ZONE_BOTTOM_TRANSITION].start_line, 2000);
    EXPECT_EQ(c->zones[ZONE_BODY].end_line, 2000);
    EXPECT_EQ(c->zones[ZONE_BODY].limit_line, 2000);
    // A move beyond 32 bits changes nothing and fails with error 8.
    EXPECT_EQ(zones_move_window(c, INT32_MAX), 0);
    EXPECT_EQ(c->pass_state.error, WEAVE_ERR_RULE);
    EXPECT_EQ(c->mode.page_lines, 2000);
}

}  // namespace
}  // namespace inkdrv::test

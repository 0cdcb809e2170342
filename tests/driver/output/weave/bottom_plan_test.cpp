// The bottom planning on every page-end rule it knows: a small synthetic
// context is planned for each rule value, each weave with rules of its own,
// several body pass counts and page lengths, and the outcome (head line,
// pass count, zone starts and ends, remainder, rotated feeds and masks,
// error word) is pinned, so that a rewrite of the rules keeps every one of
// them.  The shipped tables reach only a few of these rules; the rest are
// pinned here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/plan/weave_planner_internal.h"
#include "planner_fixture.h"

namespace inkdrv::test {
namespace {

struct BottomCase {
    int32_t rule;       // bottom transition's rule value
    int32_t extra_rule; // extra zone's rule value; with `extra` the second form
    bool extra;
    int32_t weave_id;
    int32_t fit_override;
    int32_t k0;
    int32_t page;
    int32_t top_sequence;  // top transition fed from a sequence (shifts the index)
};

// Plans the bottom of one case and describes everything it set.
std::string plan(const BottomCase& bc) {
    SyntheticWeave w;
    w.pitch = 2;
    w.nozzles = 8;
    w.page = bc.page;
    w.build();
    WEAVE_CONTEXT_STRUCT_tag* c = w.ctx.get();
    std::vector<int16_t> body_feeds{8, 7, 9, 8, 6, 10};
    std::vector<int16_t> bottom_feeds{3, 5, 2, 6, 4, 1, 7};
    std::vector<int16_t> extra_feeds{2, 3, 4, 5};
    std::vector<uint16_t> body_masks{0xCCCC, 0x3333, 0xC0C0, 0x0C0C};
    std::vector<uint16_t> bottom_masks{0x3333, 0xCCCC, 0x3030, 0x0303, 0xCCCC};
    std::vector<uint16_t> extra_masks{0xCCCC, 0x3333, 0x0303, 0x3030};
    ZONE_STRUCT_tag& top = c->zones[ZONE_TOP_TRANSITION];
    ZONE_STRUCT_tag& body = c->zones[ZONE_BODY];
    ZONE_STRUCT_tag& z3 = c->zones[ZONE_BOTTOM_TRANSITION];
    ZONE_STRUCT_tag& z5 = c->zones[ZONE_EXTRA];
    for (int z = 0; z < kWeaveZones; ++z) {
        c->layouts[z].phases = 2;
        c->layouts[z].weave_id = bc.weave_id;
    }
    top.feed_code = bc.top_sequence ? -5 : -12;
    top.pass_count = 3;
    top.feeds = {1, 6, body_feeds.data()};
    body.feed_code = -5;
    body.feeds = {1, 6, body_feeds.data()};
    body.masks = {1, 4, body_masks.data()};
    body.start_line = -4;
    z3.feed_code = -5;
    z3.feeds = {2, 7, bottom_feeds.data()};
    z3.masks = {2, 5, bottom_masks.data()};
    z3.pass_count = 4;
    z3.rule_value = bc.rule;
    z3.start_line = bc.page - 16;
    z3.end_line = bc.page;
    z3.limit_line = bc.page;
    z5.feed_code = -5;
    z5.feeds = {3, 4, extra_feeds.data()};
    z5.masks = {3, 4, extra_masks.data()};
    z5.pass_count = bc.extra ? 3 : 0;
    z5.rule_value = bc.extra_rule;
    c->mode.bottom_fit_override = bc.fit_override;
    c->mode.bottom_margin = 3;
    c->pass_state.pass_number = 2 * bc.k0 + 1;
    c->pass_state.last_stored_line = bc.page - 1;
    for (int z = 0; z < kWeaveZones; ++z) planner::build_line_table(c, z, 1);
    const int32_t head = bc.page - 30 + bc.k0;
    const int32_t f = body_feeds[static_cast<size_t>(bc.k0 % 6)];
    const int ok = planner::plan_bottom(c, head, f, bc.k0);

    std::string out = std::to_string(ok) + " e" + std::to_string(c->pass_state.error);
    auto add = [&](const char* name, int64_t v) { out += std::string(" ") + name + std::to_string(v); };
    add("z", c->pass_state.zone);
    add("k", c->pass_state.pass_in_zone);
    add("h", c->pass_state.current_head_line);
    add("r", c->mode.bottom_remainder);
    add("q", z3.pass_count);
    add("s3", z3.start_line);
    add("e3", z3.end_line);
    add("l3", z3.limit_line);
    add("s5", z5.start_line);
    for (int16_t v : bottom_feeds) add("f3", v);
    for (int16_t v : extra_feeds) add("f5", v);
    for (uint16_t v : bottom_masks) add("m3", v);
    for (uint16_t v : extra_masks) add("m5", v);
    for (int i = 0; i < z3.line_table_length; ++i) add("t3", z3.line_table[i]);
    for (int i = 0; i < z5.line_table_length; ++i) add("t5", z5.line_table[i]);
    return out;
}

uint64_t fnv1a(const std::string& s, uint64_t h) {
    for (unsigned char b : s) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

// Every first-form rule: the fit and its two variants of rule 100, the
// weaves with rules of their own below 101, rules 101 to 110 and an unknown
// rule; every second-form rule of the bottom transition and of the extra
// zone, with the weaves of rule -500.
std::vector<BottomCase> cases() {
    std::vector<BottomCase> list;
    const int32_t first_ids[] = {3,  74, 4,  28, 72, 75, 8,  76, 10, 29, 52, 53, 70, 30,
                                 47, 55, 56, 27, 58, 59, 63, 68, 86, 62, 69, 81, 83, 999};
    const int32_t second_ids[] = {203, 204, 205, 208, 209, 210, 211, 212, 215, 216, 218, 999};
    for (const int32_t page : {40, 61, 95}) {
        for (int32_t k0 = 0; k0 < 7; ++k0) {
            const int32_t top = k0 % 2;
            for (const int32_t p13 : {0, 1, 2}) list.push_back({100, 0, false, 0, p13, k0, page, top});
            for (const int32_t id : first_ids) list.push_back({50, 0, false, id, 0, k0, page, top});
            for (int32_t r = 101; r <= 111; ++r) list.push_back({r, 0, false, 0, 0, k0, page, top});
            for (const int32_t r : {-303, -301, -302, -300, -200, -400, -304, 7, -999})
                for (const int32_t r5 : {-304, -400, -301, 0})
                    list.push_back({r, r5, true, 0, 0, k0, page, top});
            for (const int32_t id : second_ids) {
                list.push_back({-500, -500, true, id, 0, k0, page, top});
                list.push_back({-301, -500, true, id, 0, k0, page, top});
                list.push_back({-500, -400, true, id, 0, k0, page, top});
            }
        }
    }
    return list;
}

TEST(BottomPlan, EveryRuleKeepsItsOutcome) {
    uint64_t h = 0xCBF29CE484222325ull;
    size_t planned = 0;
    const std::vector<BottomCase> all = cases();
    for (const BottomCase& bc : all) {
        const std::string out = plan(bc);
        planned += out[0] == '1';
        h = fnv1a(out + "\n", h);
    }
    // Most rules plan a bottom; the unknown ones fail.
    EXPECT_GT(planned, all.size() / 2);
    EXPECT_EQ(h, 0xa8393da52b01ab86ull) << std::hex << "0x" << h << "ull, " << std::dec << planned << " of "
                       << all.size() << " planned";
}

}  // namespace
}  // namespace inkdrv::test

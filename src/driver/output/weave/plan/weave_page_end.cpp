// Page end of the weave engine: plans the bottom zones when the body of the
// page ends, places the bottom edge, and drains the remaining passes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/output/weave/emit/raster_commands.h"
#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/plan/weave_planner_internal.h"

namespace inkdrv {

using weave::fail;
using weave::mod_floor;
using weave::feed;
using weave::feed_sum;
using weave::layout_nozzles;

namespace {

// Steps in a row that leave the head where it is before the drain gives up:
// real weaves hold the head for at most a few passes (one per column phase).
constexpr int kMaxStalledSteps = 4096;

ZONE_STRUCT_tag& zone_of(WEAVE_CONTEXT_STRUCT_tag* c, int z) { return c->zones[z]; }

// Rotates a sequence by r: value i becomes the old value (r + i) mod count.
template <typename T>
void rotate_values(T* values, int32_t count, int64_t r) {
    if (values == nullptr || count < 2) return;
    const int64_t shift = mod_floor(r, count);
    if (shift == 0) return;
    std::rotate(values, values + shift, values + count);
}

void rotate_feeds(ZONE_STRUCT_tag& z, int64_t r) { rotate_values(z.feeds.values, z.feeds.count, r); }
void rotate_masks(ZONE_STRUCT_tag& z, int64_t r) { rotate_values(z.masks.values, z.masks.count, r); }

// A line the bottom planning computed, stored in a 32-bit field.
int to_line(WEAVE_CONTEXT_STRUCT_tag* c, int64_t v, int32_t* out) {
    return weave::store_int32(c, v, out, WEAVE_ERR_PLAN);
}

// Resequences the masks of zone a into zone b with offset o: mask i of zone b
// takes the next unused mask of zone a, in cyclic order from o, whose pass
// lies on the same line phase as zone b's pass i.
int resequence_masks(WEAVE_CONTEXT_STRUCT_tag* c, int a, int b, int64_t o) {
    ZONE_STRUCT_tag& za = zone_of(c, a);
    ZONE_STRUCT_tag& zb = zone_of(c, b);
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t m = pitch * c->layouts[a].phases;
    if (pitch < 1) return fail(c, WEAVE_ERR_PLAN);
    if (m < 1 || za.masks.values == nullptr || za.masks.count < m) return 1;
    if (zb.masks.values == nullptr || zb.masks.count < m) return 0;
    if (za.line_table_length < m || zb.line_table_length < m) return 0;
    const std::vector<uint16_t> source(za.masks.values, za.masks.values + m);
    std::vector<bool> used(static_cast<size_t>(m), false);
    for (int64_t i = 0; i < m; ++i) {
        const int64_t phase = mod_floor(zb.line_table[i], pitch);
        uint16_t value = 0;
        for (int64_t j = 0; j < m; ++j) {
            const int64_t idx = mod_floor(o + j, m);
            if (!used[static_cast<size_t>(idx)] && mod_floor(za.line_table[idx], pitch) == phase) {
                used[static_cast<size_t>(idx)] = true;
                value = source[static_cast<size_t>(idx)];
                break;
            }
        }
        zb.masks.values[i] = value;
    }
    return 1;
}

// Fits the bottom transition below the last body pass (rule 100): moves its
// start down line by line until its passes cover the lines the body would
// still have printed.  Returns the fitted start line E.
int fit_bottom(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0, int64_t* e_out) {
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    const ZONE_LAYOUT_STRUCT_tag& body = c->layouts[ZONE_BODY];
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t n = pitch * body.phases;
    if (pitch < 1 || n < 1 || n >= kWeaveLineTable) return fail(c, WEAVE_ERR_PLAN);
    const int64_t first_body = int64_t{body.parts[2]} * pitch + head + f;
    std::vector<int64_t> a(static_cast<size_t>(n));
    int64_t line = first_body;
    for (int64_t i = 0; i < n; ++i) {
        int64_t placed = line;
        while (placed >= c->mode.nominal_page_lines) placed -= pitch;
        a[static_cast<size_t>(i)] = placed;
        int32_t step = 0;
        if (!feed(c, ZONE_BODY, int64_t{k0} + i + 1, &step)) return 0;
        line += step;
    }
    // The bottom passes' head lines, the first at E itself, so that the
    // position found is the one the passes are printed from.
    int64_t e = z3.start_line;
    std::vector<int64_t> b(static_cast<size_t>(n));
    int64_t bl = e;
    for (int64_t k = 0; k < n; ++k) {
        b[static_cast<size_t>(k)] = bl;
        int32_t step = 0;
        if (!feed(c, ZONE_BOTTOM_TRANSITION, k + 1, &step)) return 0;
        bl += step;
    }
    const int64_t nozzles = weave::layout_nozzles(c->layouts[ZONE_BOTTOM_TRANSITION]);
    int64_t moves = 0;
    while (e <= first_body) {
        if (planner::lines_covered(a.data(), n, b.data(), n, 0, body.phases, pitch,
                                   c->layouts[ZONE_BOTTOM_TRANSITION].parts[2], nozzles)) {
            int32_t v = 0;
            if (!to_line(c, int64_t{z3.limit_line} + moves, &z3.limit_line)) return 0;
            if (!c->head.long_page && !to_line(c, int64_t{z3.start_line} + moves, &v)) return 0;
            if (!c->head.long_page) z3.start_line = v;
            *e_out = e;
            return 1;
        }
        ++e;
        ++moves;
        for (int64_t& x : b) ++x;
    }
    *e_out = first_body + 1;
    return 1;
}

// Page-end rules of the bottom transition on a page without an extra zone.
// Rules below the fit are the body weave's own (kFirstFormWeaves).
enum : int32_t {
    kBottomFit = 100,                   // fit below the last body pass (mode parameter 13: 0)
    kBottomRemainderPerFeedLess1 = 101, // remainder per bottom feed, plus a cycle less one pass
    kBottomRemainderPerFeed = 102,      // remainder per bottom feed, plus a cycle
    kBottomCycleAtPassNumber = 103,     // a cycle, first feed at the pass number's place
    kBottomFirstFeed = 104,             // the first bottom feed
    kBottomFeedLessPitch = 105,         // the body feed less one nozzle pitch
    kBottomFirstFeedPlus1 = 106,        // the first bottom feed plus one line
    kBottomEndsAtMargin = 107,          // the last pass ends the bottom margin above the page end
    kBottomRemainderParity = 108,       // a cycle, first feed from the remainder's parity
    kBottomRemainderLess1 = 109,        // a cycle, first feed the remainder less one
    kBottomRemainderLess2 = 110,        // a cycle, first feed the remainder less two
};

// Mode parameter 13 of the fit rule: 0 fits, 1 feeds by the first bottom
// feed (or up to the remainder) over one cycle; other values leave the page
// unplanned.
constexpr int32_t kFitByFirstFeed = 1;

// A weave's own first-form rule: where the first bottom pass lies, how the
// remainder is adjusted and how many bottom passes follow.
enum class FirstFeed : uint8_t {
    kConstant,      // value
    kBodyFeed,      // the body's feed at the bottom index, plus value
    kBottomFeed,    // the bottom transition's feed at the bottom index, plus value
    kFeedLessPitch, // the last body feed less one nozzle pitch
};
enum class RemainderRule : uint8_t {
    kKeep,
    kCut,      // below a: 0, else less b
    kAtLeast,  // at least a
};
enum class PassRule : uint8_t {
    kKeep,
    kConstant,       // value
    kRemainderPlus,  // remainder plus value
    kPerFeedPlus,    // (remainder - 1) / first feed plus value; the feed must be positive
};
struct FirstFormWeave {
    int32_t ids[6];  // weave ids of the body; unused places 0
    FirstFeed feed;
    int32_t feed_value;
    RemainderRule remainder;
    int32_t remainder_a, remainder_b;
    PassRule passes;
    int32_t passes_value;
};
constexpr FirstFormWeave kFirstFormWeaves[] = {
    {{3, 74}, FirstFeed::kBodyFeed, -6, RemainderRule::kKeep, 0, 0, PassRule::kKeep, 0},
    {{4, 28, 72, 75}, FirstFeed::kBottomFeed, 0, RemainderRule::kCut, 7, 7, PassRule::kRemainderPlus, 31},
    {{8, 76}, FirstFeed::kConstant, 11, RemainderRule::kKeep, 0, 0, PassRule::kConstant, 16},
    {{10}, FirstFeed::kBottomFeed, 0, RemainderRule::kAtLeast, 1, 0, PassRule::kPerFeedPlus, 16},
    {{29, 52, 53, 70}, FirstFeed::kBottomFeed, 0, RemainderRule::kAtLeast, 1, 0, PassRule::kPerFeedPlus, 27},
    {{30}, FirstFeed::kBottomFeed, 0, RemainderRule::kCut, 6, 5, PassRule::kRemainderPlus, 23},
    {{47}, FirstFeed::kConstant, 13, RemainderRule::kKeep, 0, 0, PassRule::kConstant, 16},
    {{55, 56}, FirstFeed::kBottomFeed, 0, RemainderRule::kAtLeast, 6, 0, PassRule::kPerFeedPlus, 5},
    {{27, 58, 59, 63, 68, 86}, FirstFeed::kBodyFeed, 0, RemainderRule::kKeep, 0, 0, PassRule::kKeep, 0},
    {{62, 69}, FirstFeed::kConstant, 45, RemainderRule::kKeep, 0, 0, PassRule::kKeep, 0},
    {{81, 83}, FirstFeed::kFeedLessPitch, 0, RemainderRule::kKeep, 0, 0, PassRule::kKeep, 0},
};

// The rule of a weave id in a table of per-weave rules, or null.
template <typename Rule, size_t N>
const Rule* weave_rule(const Rule (&table)[N], int32_t weave_id) {
    for (const Rule& w : table)
        for (int32_t id : w.ids)
            if (id != 0 && id == weave_id) return &w;
    return nullptr;
}

// What the first form decides: the feed to the first bottom pass, the bottom
// pass count and the remainder.
struct FirstFormPlan {
    int64_t feed;
    int64_t passes;
    int64_t remainder;
};

// A weave's own rule; `i0` indexes the bottom feeds.
int apply_weave_rule(WEAVE_CONTEXT_STRUCT_tag* c, const FirstFormWeave& w, int32_t f, int64_t i0,
                     FirstFormPlan* plan) {
    int32_t v = 0;
    switch (w.feed) {
        case FirstFeed::kConstant: plan->feed = w.feed_value; break;
        case FirstFeed::kBodyFeed:
            if (!feed(c, ZONE_BODY, i0, &v)) return 0;
            plan->feed = int64_t{v} + w.feed_value;
            break;
        case FirstFeed::kBottomFeed:
            if (!feed(c, ZONE_BOTTOM_TRANSITION, i0, &v)) return 0;
            plan->feed = int64_t{v} + w.feed_value;
            break;
        case FirstFeed::kFeedLessPitch: plan->feed = int64_t{f} - c->mode.nozzle_pitch; break;
    }
    if (w.passes == PassRule::kPerFeedPlus && plan->feed < 1) return fail(c, WEAVE_ERR_RULE);
    int64_t& rem = plan->remainder;
    switch (w.remainder) {
        case RemainderRule::kKeep: break;
        case RemainderRule::kCut: rem = rem < w.remainder_a ? 0 : rem - w.remainder_b; break;
        case RemainderRule::kAtLeast: rem = std::max<int64_t>(rem, w.remainder_a); break;
    }
    switch (w.passes) {
        case PassRule::kKeep: break;
        case PassRule::kConstant: plan->passes = w.passes_value; break;
        case PassRule::kRemainderPlus: plan->passes = rem + w.passes_value; break;
        case PassRule::kPerFeedPlus: plan->passes = (rem - 1) / plan->feed + w.passes_value; break;
    }
    return 1;
}

// Rules 101 to 110; the remainder first loses one nozzle pitch.
int apply_numbered_rule(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t k0, int64_t i0,
                        FirstFormPlan* plan) {
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t cycle = int64_t{c->layouts[ZONE_BODY].phases} * pitch;
    int64_t& rem = plan->remainder;
    rem = rem < pitch ? 0 : rem - pitch + 1;
    const int32_t rule = c->zones[ZONE_BOTTOM_TRANSITION].rule_value;
    int32_t v = 0;
    switch (rule) {
        case kBottomRemainderPerFeedLess1:
        case kBottomRemainderPerFeed:
            if (!feed(c, ZONE_BOTTOM_TRANSITION, i0, &v)) return 0;
            if (v < 1) return fail(c, WEAVE_ERR_RULE);
            plan->passes = rem / v + cycle - (rule == kBottomRemainderPerFeedLess1 ? 1 : 0);
            plan->feed = v;
            return 1;
        case kBottomCycleAtPassNumber:
            plan->passes = cycle;
            if (cycle < 1 ||
                !feed(c, ZONE_BOTTOM_TRANSITION, mod_floor(c->pass_state.pass_number, cycle), &v))
                return 0;
            plan->feed = v;
            return 1;
        case kBottomFirstFeed:
        case kBottomFirstFeedPlus1:
            if (!feed(c, ZONE_BOTTOM_TRANSITION, 0, &v)) return 0;
            plan->feed = int64_t{v} + (rule == kBottomFirstFeedPlus1 ? 1 : 0);
            return 1;
        case kBottomFeedLessPitch:
            plan->feed -= pitch;
            return 1;
        case kBottomEndsAtMargin: {
            int32_t s = 0;
            if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, plan->passes - 1, &s)) return 0;
            plan->feed = int64_t{c->mode.nominal_page_lines} - (int64_t{s} + c->mode.bottom_margin) +
                         pitch - head - 1;
            if (plan->feed < 1) return fail(c, WEAVE_OK);
            return 1;
        }
        case kBottomRemainderParity: {
            int32_t g = 0;
            if (!feed(c, ZONE_BODY, int64_t{k0} - 1, &g)) return 0;
            if (g % 2 == 0)
                plan->feed = (rem % 2 != 0) ? rem : (rem > 0 ? rem - 1 : 1);
            else
                plan->feed = rem < 2 ? 1 : (rem % 2 != 0 ? rem - 1 : rem);
            plan->passes = cycle;
            return 1;
        }
        case kBottomRemainderLess1:
            plan->feed = rem < 2 ? 1 : rem - 1;
            plan->passes = cycle;
            return 1;
        case kBottomRemainderLess2:
            plan->feed = rem < 3 ? 1 : rem == 82 ? 79 : rem == 83 ? 82 : rem - 2;
            plan->passes = cycle;
            return 1;
        default:
            return fail(c, WEAVE_OK);
    }
}

// The fit: the bottom transition moves down below the last body pass until
// it covers what the body would still have printed.  When the body's next
// pass lies above the fitted start, the body prints it first.  Places the
// head.
int apply_fit(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0) {
    PASS_STATE_STRUCT_tag& st = c->pass_state;
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    int64_t e = 0;
    if (!fit_bottom(c, head, f, k0, &e)) return 0;
    if (int64_t{head} + f >= e) return to_line(c, e, &st.current_head_line);
    const int64_t d = int64_t{head} + f - z3.start_line + 2;
    if (!c->head.long_page && !to_line(c, z3.start_line + d, &z3.start_line)) return 0;
    if (!to_line(c, z3.limit_line + d, &z3.limit_line)) return 0;
    if (!to_line(c, z3.end_line + d, &z3.end_line)) return 0;
    if (!to_line(c, int64_t{head} + f, &st.current_head_line)) return 0;
    st.zone = ZONE_BODY;
    st.pass_in_zone = k0;
    return 1;
}

// First form of the bottom plan: the page has no extra zone.
int plan_first_form(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0,
                    int64_t i0) {
    PASS_STATE_STRUCT_tag& st = c->pass_state;
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    ZONE_STRUCT_tag& z5 = zone_of(c, ZONE_EXTRA);
    const int32_t rule = z3.rule_value;
    const int64_t cycle = int64_t{c->layouts[ZONE_BODY].phases} * c->mode.nozzle_pitch;
    FirstFormPlan plan{f, z3.pass_count, c->mode.bottom_remainder};
    const bool fitted = rule == kBottomFit && c->mode.bottom_fit_override == 0;
    if (fitted) {
        if (!apply_fit(c, head, f, k0)) return 0;
    } else if (rule == kBottomFit) {
        if (c->mode.bottom_fit_override != kFitByFirstFeed) return fail(c, WEAVE_OK);
        int32_t v = 0;
        if (!feed(c, ZONE_BOTTOM_TRANSITION, 0, &v)) return 0;
        plan.feed = (int64_t{v} + 1 < plan.remainder) ? plan.remainder - 1 : v;
        plan.passes = cycle;
    } else if (rule < kBottomFit) {
        const FirstFormWeave* w = weave_rule(kFirstFormWeaves, c->layouts[ZONE_BODY].weave_id);
        if (w == nullptr) return fail(c, WEAVE_ERR_RULE);
        if (!apply_weave_rule(c, *w, f, i0, &plan)) return 0;
    } else if (!apply_numbered_rule(c, head, k0, i0, &plan)) {
        return 0;
    }
    if (!weave::fits_int32(plan.remainder) || plan.passes < 0 || plan.passes > ZONE_PASSES_OPEN)
        return fail(c, WEAVE_ERR_PLAN);
    c->mode.bottom_remainder = static_cast<int32_t>(plan.remainder);
    z3.pass_count = static_cast<int32_t>(plan.passes);
    const int64_t q = plan.passes;

    int32_t s = 0;
    if (!fitted) {
        if (plan.feed < 0) return fail(c, WEAVE_ERR_RULE);
        if (!to_line(c, int64_t{head} + plan.feed, &st.current_head_line)) return 0;
        z3.start_line = st.current_head_line;
        if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q, &s)) return 0;
        if (!to_line(c, int64_t{z3.start_line} + s, &z3.end_line)) return 0;
    }
    if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q, &s)) return 0;
    if (!to_line(c, int64_t{z3.start_line} + s, &z5.start_line)) return 0;
    if (!planner::build_line_table(c, ZONE_BOTTOM_TRANSITION, 1)) return 0;
    const bool extra = z5.pass_count >= 1;
    if (extra && !planner::build_line_table(c, ZONE_EXTRA,
                                            static_cast<int32_t>(q + st.pass_number + 1)))
        return 0;
    if (!resequence_masks(c, ZONE_BODY, ZONE_BOTTOM_TRANSITION, k0)) return 0;
    if (extra && !resequence_masks(c, ZONE_BOTTOM_TRANSITION, ZONE_EXTRA, q)) return 0;
    return 1;
}

// Page-end rules of the bottom transition and of the extra zone on a page
// with an extra zone.  Positive values are the feed to the first bottom pass.
enum : int32_t {
    kSecondAtBodyPass = -303,    // first feed: the bottom feed at the body pass count
    kSecondAtPassNumber = -301,  // first feed: the bottom feed at the pass number
    kSecondFirstFeed = -302,     // first feed: the first bottom feed
    kSecondFeedLessPitch = -300, // first feed: the body feed less one nozzle pitch
    kSecondBodyFeed = -200,      // first feed: the body feed
    kSecondAtStart = -400,       // the bottom transition starts where the zones put it
    kSecondRotated = -304,       // the bottom feeds rotated by the body pass count
    kSecondPerWeave = -500,      // the weave's own rule (kSecondFormWeaves)
};
// The extra zone's start: -304 rotates the bottom feeds, -500 follows the
// weave, -400 starts at the end of the bottom transition, -301 one extra feed
// after the bottom transition's start; any other value keeps it.

// State the weaves' second-form rules work on.
struct SecondForm {
    WEAVE_CONTEXT_STRUCT_tag* c;
    int32_t k0;         // body passes printed
    int64_t passes;     // bottom passes
    int64_t next;       // feed to the first bottom pass
    int64_t bottom_count;  // values of the bottom feed sequence
    int64_t body_count;    // values of the body feed sequence
    ZONE_STRUCT_tag& z3() const { return c->zones[ZONE_BOTTOM_TRANSITION]; }
    ZONE_STRUCT_tag& z5() const { return c->zones[ZONE_EXTRA]; }
    bool odd() const { return k0 % 2 != 0; }
    void rotate_both(int64_t r) const {
        rotate_feeds(z3(), r);
        rotate_feeds(z5(), r);
    }
    int bottom_feed(int64_t k) {
        int32_t v = 0;
        if (!feed(c, ZONE_BOTTOM_TRANSITION, k, &v)) return 0;
        next = v;
        return 1;
    }
    int body_feed() {
        int32_t v = 0;
        if (!feed(c, ZONE_BODY, k0, &v)) return 0;
        next = v;
        return 1;
    }
};

// How the extra zone of a weave starts after its bottom transition.
enum class ExtraStart : uint8_t {
    kAtBottomEnd,       // at the bottom transition's end
    kAtLineTable,       // at the bottom transition's line of pass q (and so ends it)
    kAtLineTableTurned, // the same, with the extra zone's feeds and masks rotated
    kAfterBottomFeeds,  // after the bottom feeds of passes 1 to q (and so ends it)
};

struct SecondFormWeave {
    int32_t ids[3];  // weave ids of the bottom transition; unused places 0
    int (*bottom)(SecondForm&);
    ExtraStart extra;
};

constexpr SecondFormWeave kSecondFormWeaves[] = {
    {{203},
     [](SecondForm& s) {
         if (!s.body_feed()) return 0;
         if (mod_floor(s.k0, 4) == 1) s.passes = 31;
         if (mod_floor(s.k0, 4) == 3) s.passes = 29;
         rotate_feeds(s.z3(), mod_floor(s.k0, 4));
         rotate_masks(s.z3(), mod_floor(s.k0, 8));
         rotate_masks(s.z5(), mod_floor(s.k0, 8));
         return 1;
     },
     ExtraStart::kAtLineTableTurned},
    {{204},
     [](SecondForm& s) {
         if (!s.body_feed()) return 0;
         if (s.next % 2 == 0) rotate_feeds(s.z3(), 1);
         if (s.next == 9 || s.next == 15) rotate_feeds(s.z5(), 1);
         if (s.next == 15) s.passes = 63;
         return 1;
     },
     ExtraStart::kAtLineTable},
    {{205},
     [](SecondForm& s) {
         if (s.odd()) {
             --s.passes;
             s.rotate_both(1);
         }
         return s.bottom_feed(0);
     },
     ExtraStart::kAfterBottomFeeds},
    {{208},
     [](SecondForm& s) {
         if (s.odd()) s.rotate_both(1);
         return s.bottom_feed(0);
     },
     ExtraStart::kAtBottomEnd},
    {{210, 211},
     [](SecondForm& s) {
         if (s.odd()) s.rotate_both(1);
         return s.bottom_feed(0);
     },
     ExtraStart::kAfterBottomFeeds},
    {{209},
     [](SecondForm& s) {
         if (s.odd()) s.passes = 31;
         rotate_feeds(s.z3(), mod_floor(s.k0, 4));
         return s.bottom_feed(0);
     },
     ExtraStart::kAtLineTableTurned},
    {{212},
     [](SecondForm& s) {
         if (!s.body_feed()) return 0;
         if (s.body_count > 0 &&
             (mod_floor(s.k0, s.body_count) == 4 || mod_floor(s.k0, s.body_count) == 5))
             ++s.passes;
         if (s.bottom_count > 0) {
             rotate_feeds(s.z3(), mod_floor(s.k0, s.bottom_count));
             rotate_feeds(s.z5(), mod_floor(int64_t{s.k0} + s.body_count, s.bottom_count));
         }
         return 1;
     },
     ExtraStart::kAfterBottomFeeds},
    {{215},
     [](SecondForm& s) {
         if (s.bottom_count > 0 && mod_floor(s.k0, s.bottom_count) == 1) s.rotate_both(1);
         return 1;
     },
     ExtraStart::kAfterBottomFeeds},
    {{216},
     [](SecondForm& s) {
         if (mod_floor(s.k0, 3) == 2) {
             s.rotate_both(2);
             ++s.passes;
         }
         return 1;
     },
     ExtraStart::kAfterBottomFeeds},
    {{218},
     [](SecondForm& s) {
         if (mod_floor(s.k0, 3) != 0) {
             s.rotate_both(1);
             ++s.passes;
         }
         return s.bottom_feed(0);
     },
     ExtraStart::kAfterBottomFeeds},
};

// The first feed, pass count and rotations of the bottom transition; `first`
// is the bottom pass the line table starts from.
int second_form_bottom(SecondForm& s, int32_t head, int32_t f, int64_t* first) {
    WEAVE_CONTEXT_STRUCT_tag* c = s.c;
    ZONE_STRUCT_tag& z3 = s.z3();
    switch (z3.rule_value) {
        case kSecondAtBodyPass:
            *first = mod_floor(s.k0, s.passes);
            return s.bottom_feed(*first);
        case kSecondAtPassNumber:
            *first = mod_floor(c->pass_state.pass_number, s.passes);
            return s.bottom_feed(*first);
        case kSecondFirstFeed:
            return s.bottom_feed(0);
        case kSecondFeedLessPitch:
            s.next = int64_t{f} - c->mode.nozzle_pitch;
            return 1;
        case kSecondBodyFeed:
            return 1;
        case kSecondAtStart:
            s.next = int64_t{z3.start_line} - head;
            return 1;
        case kSecondRotated:
            *first = mod_floor(s.k0, s.passes);
            rotate_feeds(z3, *first);
            return s.bottom_feed(0);
        case kSecondPerWeave: {
            const SecondFormWeave* w = weave_rule(kSecondFormWeaves, c->layouts[ZONE_BOTTOM_TRANSITION].weave_id);
            return w == nullptr || w->bottom(s);
        }
        default:
            if (z3.rule_value > 0) s.next = z3.rule_value;
            return 1;
    }
}

// The extra zone's start line; `first` is the extra pass its line table
// starts from.
int second_form_extra(SecondForm& s, int64_t* first) {
    WEAVE_CONTEXT_STRUCT_tag* c = s.c;
    ZONE_STRUCT_tag& z3 = s.z3();
    ZONE_STRUCT_tag& z5 = s.z5();
    const int64_t q = s.passes;
    ExtraStart start = ExtraStart::kAtBottomEnd;
    switch (z5.rule_value) {
        case kSecondRotated:
            *first = mod_floor(s.k0, q);
            rotate_feeds(z3, *first);
            return 1;
        case kSecondPerWeave: {
            const SecondFormWeave* w = weave_rule(kSecondFormWeaves, c->layouts[ZONE_BOTTOM_TRANSITION].weave_id);
            if (w != nullptr) start = w->extra;
            break;
        }
        case kSecondAtStart:
            break;
        case kSecondAtPassNumber: {
            int32_t v = 0;
            if (!feed(c, ZONE_EXTRA, 0, &v)) return 0;
            return to_line(c, int64_t{v} + z3.start_line, &z5.start_line);
        }
        default:
            return 1;
    }
    int32_t line = 0;
    switch (start) {
        case ExtraStart::kAtBottomEnd:
            z5.start_line = z3.end_line;
            return 1;
        case ExtraStart::kAtLineTable:
        case ExtraStart::kAtLineTableTurned:
            if (q >= z3.line_table_length) return fail(c, WEAVE_ERR_PLAN);
            line = z3.line_table[q];
            break;
        case ExtraStart::kAfterBottomFeeds: {
            int32_t sum = 0;
            if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 1, q + 1, &sum)) return 0;
            if (!to_line(c, int64_t{z3.start_line} + sum, &line)) return 0;
            break;
        }
    }
    z3.end_line = line;
    z5.start_line = line;
    if (start == ExtraStart::kAtLineTableTurned) {
        if (z5.feeds.count > 0) rotate_feeds(z5, mod_floor(s.k0, z5.feeds.count));
        if (z5.masks.count > 0) rotate_masks(z5, mod_floor(q, z5.masks.count));
    }
    return 1;
}

// Second form of the bottom plan: the page has an extra zone after the
// bottom edge, planned with the bottom transition.
int plan_second_form(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0) {
    PASS_STATE_STRUCT_tag& st = c->pass_state;
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    const int64_t cycle = int64_t{c->layouts[ZONE_BODY].phases} * c->mode.nozzle_pitch;
    if (z3.pass_count < 1 || cycle < 1) return fail(c, WEAVE_ERR_PLAN);
    SecondForm s{c, k0, z3.pass_count, f, z3.feeds.count, zone_of(c, ZONE_BODY).feeds.count};
    int64_t first = 0;
    if (!second_form_bottom(s, head, f, &first)) return 0;
    if (s.next < 0 || s.passes < 1 || s.passes > ZONE_PASSES_OPEN) return fail(c, WEAVE_ERR_PLAN);
    const int64_t q = s.passes;
    z3.pass_count = static_cast<int32_t>(q);
    if (!to_line(c, int64_t{head} + s.next, &st.current_head_line)) return 0;
    z3.start_line = st.current_head_line;
    if (!planner::build_line_table(c, ZONE_BOTTOM_TRANSITION, static_cast<int32_t>(first + 1)))
        return 0;
    if (!resequence_masks(c, ZONE_BODY, ZONE_BOTTOM_TRANSITION, mod_floor(k0, cycle))) return 0;
    int32_t sum = 0;
    if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q, &sum)) return 0;
    if (!to_line(c, int64_t{z3.start_line} + sum, &z3.end_line)) return 0;

    int64_t extra_first = mod_floor(q, cycle);
    if (!second_form_extra(s, &extra_first)) return 0;
    if (!planner::build_line_table(c, ZONE_EXTRA, static_cast<int32_t>(extra_first + 1))) return 0;
    if (!resequence_masks(c, ZONE_BOTTOM_TRANSITION, ZONE_EXTRA, mod_floor(q, cycle))) return 0;
    return 1;
}

// True when a stored line still holds dots that no pass printed: the
// zones ran out before the page was covered.
bool unprinted_dots(const WEAVE_CONTEXT_STRUCT_tag* c) {
    const int planes = std::min<int32_t>(c->mode.planes, kWeaveMaxPlanes);
    for (int32_t i = 0; c->pool.slots != nullptr && i < c->pool.slot_count; ++i) {
        const LINE_SLOT_STRUCT_tag& s = c->pool.slots[i];
        if (s.flags & SLOT_FREE) continue;
        for (int p = 0; p < planes; ++p)
            if (!s.empty[p] && !s.done[p]) return true;
    }
    return false;
}

}  // namespace

namespace planner {

bool body_reaches_end(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0) {
    const int64_t extra = c->mode.extra_bottom_lines;
    if (extra == 0 || !c->head.end_flag) return true;
    const ZONE_LAYOUT_STRUCT_tag& body = c->layouts[ZONE_BODY];
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t p = int64_t{c->mode.page_lines} - extra;
    const int64_t n = pitch * layout_nozzles(body);
    const int64_t d = pitch * body.parts[3] + n;
    int64_t line = int64_t{head} + f;
    int64_t k = k0;
    for (int guard = 0; line < p - d && guard < 1 << 20; ++guard) {
        int32_t step = 0;
        if (!feed(c, ZONE_BODY, ++k, &step) || step <= 0) break;
        line += step;
    }
    const int64_t last = c->pass_state.last_stored_line;
    if (int64_t{c->zones[ZONE_BOTTOM_TRANSITION].start_line} + n <= last || last <= line)
        return false;
    return true;
}

int plan_bottom(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0) {
    PASS_STATE_STRUCT_tag& st = c->pass_state;
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    if (z3.pass_count < 1) return fail(c, WEAVE_ERR_PAGE_DONE);
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t rem = pitch - (int64_t{c->pass->entry_count} * pitch + head) +
                        c->mode.nominal_page_lines - 1;
    if (rem < INT32_MIN || rem > INT32_MAX) return fail(c, WEAVE_ERR_PLAN);
    c->mode.bottom_remainder = static_cast<int32_t>(rem);
    st.zone = ZONE_BOTTOM_TRANSITION;
    st.pass_in_zone = 0;
    int64_t i0 = 0;
    if (zone_of(c, ZONE_TOP_TRANSITION).feed_code == -5)
        i0 += int64_t{zone_of(c, ZONE_TOP_TRANSITION).pass_count} - 1;
    if (zone_of(c, ZONE_BODY).feed_code == -5) i0 += k0;
    if (zone_of(c, ZONE_EXTRA).pass_count < 1) return plan_first_form(c, head, f, k0, i0);
    return plan_second_form(c, head, f, k0);
}

int bottom_feed_rule(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head) {
    ZONE_STRUCT_tag& z4 = zone_of(c, ZONE_BOTTOM_EDGE);
    const int64_t r = c->mode.bottom_remainder;
    int64_t f = 0;
    if (z4.rule_value == -200) {
        switch (c->layouts[ZONE_BOTTOM_EDGE].weave_id) {
            case 1:
                f = std::min<int64_t>(6, r + 1);
                break;
            case 18:
                f = r;
                break;
            case 24:
            case 25:
            case 44:
            case 48:
                f = (r == 0) ? 5 : mod_floor(r - 1, 5) + 6;
                break;
            case 26:
            case 46:
                f = (r <= 5) ? r : mod_floor(r - 1, 5) + 6;
                break;
            case 29:
            case 30:
            case 39:
                f = r + 2;
                break;
            case 41: {
                // The last feed of the body, walking its passes from its start.
                int64_t line = zone_of(c, ZONE_BODY).start_line;
                int32_t last = 0;
                for (int64_t k = 1; k < (1 << 20); ++k) {
                    int32_t step = 0;
                    if (!feed(c, ZONE_BODY, k, &step)) return 0;
                    if (line + step >= zone_of(c, ZONE_BOTTOM_TRANSITION).start_line || step <= 0)
                        break;
                    line += step;
                    last = step;
                }
                f = (last == 13) ? r + 12 : r + 4;
                break;
            }
            default:
                return fail(c, WEAVE_ERR_RULE);
        }
    } else {
        const int64_t v = z4.rule_value;
        f = v >= 0 ? v : std::min(r, -v);
    }
    f += c->layouts[ZONE_BOTTOM_EDGE].parts[0];
    if (f < 0) return fail(c, WEAVE_ERR_RULE);
    if (!to_line(c, int64_t{head} + f, &c->pass_state.current_head_line)) return 0;
    z4.start_line = c->pass_state.current_head_line;
    return build_line_table(c, ZONE_BOTTOM_EDGE, 1);
}

}  // namespace planner

int weave_drain_page(WEAVE_CONTEXT_STRUCT_tag* context, int may_print) {
    if (context == nullptr) return 0;
    context->head.end_flag = 1;
    if (!may_print) return 1;
    int stalled = 0;
    int32_t last_head = context->pass_state.current_head_line;
    while (weave_planner_step(context)) {
        const int32_t now = context->pass_state.current_head_line;
        stalled = (now == last_head) ? stalled + 1 : 0;
        last_head = now;
        if (stalled > kMaxStalledSteps) return fail(context, WEAVE_ERR_PLAN);
    }
    if (context->pass_state.error != WEAVE_ERR_PAGE_DONE) return 0;
    if (!all_slots_free(context) && unprinted_dots(context))
        return fail(context, WEAVE_ERR_PLAN);
    const int form_feed = context->head.form_feed_at_end;
    if (context->head.reset_at_end && !planner::restart_page(context)) return 0;
    // The output layer drops the form feed; its answer does not matter.
    if (form_feed) put_command(context, CMD_FORM_FEED, nullptr);
    return 1;
}

}  // namespace inkdrv

// Page end of the weave engine: plans the bottom zones when the body of the
// page ends, places the bottom edge, and drains the remaining passes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/output/weave/raster_commands.h"
#include "driver/output/weave/weave_planner.h"
#include "driver/output/weave/weave_planner_internal.h"

namespace inkdrv {

using planner::fail;
using planner::mod_floor;

namespace {

// Steps in a row that leave the head where it is before the drain gives up:
// real weaves hold the head for at most a few passes (one per column phase).
constexpr int kMaxStalledSteps = 4096;

ZONE_STRUCT_tag& zone_of(WEAVE_CONTEXT_STRUCT_tag* c, int z) { return c->zones[z]; }

// Rotates a sequence by r: value i becomes the old value (r + i) mod count.
template <typename T>
void rotate_values(T* values, int32_t count, int64_t r) {
    // Null or one-value sequences are left alone, which also keeps a count of 0 away from the
    // modulus. Any r is accepted: with 4 values a b c d, r = 5 gives shift 1 and the order b c d
    // a.
    if (values == nullptr || count < 2) return;
    const int64_t shift = mod_floor(r, count);
    if (shift == 0) return;
    std::rotate(values, values + shift, values + count);
}

void rotate_feeds(ZONE_STRUCT_tag& z, int64_t r) { rotate_values(z.feeds.values, z.feeds.count, r); }
void rotate_masks(ZONE_STRUCT_tag& z, int64_t r) { rotate_values(z.masks.values, z.masks.count, r); }

// Callers work out pass indices in 64 bits, as in k0 + i + 1, so the range is checked before the
// cast; an index outside 32 bits fails instead of wrapping to a different feed.
int feed(WEAVE_CONTEXT_STRUCT_tag* c, int z, int64_t k, int32_t* f) {
    if (k < INT32_MIN || k > INT32_MAX) return fail(c, WEAVE_ERR_RULE);
    return weave_feed(c, z, static_cast<int32_t>(k), f);
}

int feed_sum(WEAVE_CONTEXT_STRUCT_tag* c, int z, int64_t k1, int64_t k2, int32_t* s) {
    if (k1 < INT32_MIN || k1 > INT32_MAX || k2 < INT32_MIN || k2 > INT32_MAX)
        return fail(c, WEAVE_ERR_RULE);
    return weave_feed_sum(c, z, static_cast<int32_t>(k1), static_cast<int32_t>(k2), s);
}

int to_line(WEAVE_CONTEXT_STRUCT_tag* c, int64_t v, int32_t* out) {
    // The target is written after the range check, so a failed call leaves it untouched. That lets
    // callers pass a zone field both as part of v and as the target.
    if (v < INT32_MIN || v > INT32_MAX) return fail(c, WEAVE_ERR_PLAN);
    *out = static_cast<int32_t>(v);
    return 1;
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
    // A source zone with fewer than m masks has nothing to pass on and counts as success. From
    // here on the target must hold m masks and both tables m lines, or the plan fails.
    if (m < 1 || za.masks.values == nullptr || za.masks.count < m) return 1;
    if (zb.masks.values == nullptr || zb.masks.count < m) return 0;
    if (za.line_table_length < m || zb.line_table_length < m) return 0;
    // The masks are copied before zone b is written, so the result stays right even if both zones
    // point at the same mask array.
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
        // The value is still 0 here when no unused pass of zone a lies on this phase.
        zb.masks.values[i] = value;
    }
    return 1;
}

// Coverage test shared with the body-start search: every line A[i] must be
// reached by at least (phases - (n - i - 1) / pitch) of the passes B from
// their nozzles of part 3 onward.
bool lines_covered(const std::vector<int64_t>& a, const std::vector<int64_t>& b, int64_t phases,
                   int64_t pitch, int64_t first_nozzle, int64_t nozzles) {
    const int64_t n = static_cast<int64_t>(a.size());
    for (int64_t i = 0; i < n; ++i) {
        const int64_t need = phases - (n - i - 1) / pitch;
        if (need <= 0) continue;
        int64_t met = 0;
        for (const int64_t head : b) {
            // A pass reaches the line when the distance is a whole number of pitches and the
            // nozzle number lies from first_nozzle to nozzles - 1. With pitch 3, first nozzle 2
            // and 10 nozzles, a distance of 15 is nozzle 5 and counts; 3 is nozzle 1 and 16 falls
            // between nozzles, so neither does.
            const int64_t d = a[static_cast<size_t>(i)] - head;
            if (d >= first_nozzle * pitch && d % pitch == 0 && d / pitch < nozzles) ++met;
        }
        if (met < need) return false;
    }
    return true;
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
    // This is the line under nozzle parts[2] of the body pass that would come next. With parts[2]
    // = 4, pitch 3, head 100 and feed 5 it is 117. It is also the last start line the search below
    // tries.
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
    const int64_t nozzles = planner::pass_nozzles(c->layouts[ZONE_BOTTOM_TRANSITION]);
    int64_t moves = 0;
    // Each turn moves the start and all bottom heads down by one line, so the spacing between
    // passes is unchanged. If no position up to first_body covers the lines, or the search starts
    // below it, the answer is first_body + 1 and the zone's own lines stay as they were.
    while (e <= first_body) {
        if (lines_covered(a, b, body.phases, pitch, c->layouts[ZONE_BOTTOM_TRANSITION].parts[2],
                          nozzles)) {
            int32_t v = 0;
            // The limit line follows the moves in every case, but on a long page the start line
            // keeps its planned value and the fitted position is handed back through e_out alone.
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

// First form of the bottom plan: the page has no extra zone.
int plan_first_form(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0,
                    int64_t i0) {
    PASS_STATE_STRUCT_tag& st = c->pass_state;
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    ZONE_STRUCT_tag& z5 = zone_of(c, ZONE_EXTRA);
    const int64_t pitch = c->mode.nozzle_pitch;
    const int32_t r = z3.rule_value;
    int64_t rem = c->mode.bottom_remainder;
    int64_t nf = f;              // feed to the first bottom pass
    int64_t q = z3.pass_count;   // bottom passes
    bool fitted = false;         // rule 100 with the fit: the head is placed already
    const int64_t m = int64_t{c->layouts[ZONE_BODY].phases} * pitch;
    // Reads the bottom transition feed at i0, the running index plan_bottom works out for zones
    // with feed code -5. It shares v with the other feed reads of this function, so a value must
    // be used before the next read.
    auto f3 = [&](int32_t* v) { return feed(c, ZONE_BOTTOM_TRANSITION, i0, v); };
    int32_t v = 0;

    if (r == 100 && c->mode.mode_param13 == 0) {
        int64_t e = 0;
        if (!fit_bottom(c, head, f, k0, &e)) return 0;
        fitted = true;
        // There is still room above the fitted start, so the next pass is a body pass. plan_bottom
        // has already switched the state to the bottom transition; zone and pass number are put
        // back to the body here.
        if (int64_t{head} + f < e) {
            // The body gets one more pass before the bottom transition.
            const int64_t d = int64_t{head} + f - z3.start_line + 2;
            // Start, limit and end move by the same d, which sets the start two lines below the
            // extra body pass. With start 500, head 480 and feed 10, d is -8 and the start becomes
            // 492.
            if (!c->head.long_page && !to_line(c, z3.start_line + d, &z3.start_line)) return 0;
            if (!to_line(c, z3.limit_line + d, &z3.limit_line)) return 0;
            if (!to_line(c, z3.end_line + d, &z3.end_line)) return 0;
            e = int64_t{head} + f;
            if (!to_line(c, e, &st.current_head_line)) return 0;
            st.zone = ZONE_BODY;
            st.pass_in_zone = k0;
        } else if (!to_line(c, e, &st.current_head_line)) {
            return 0;
        }
    } else if (r == 100) {
        if (c->mode.mode_param13 != 1) return fail(c, WEAVE_OK);
        if (!feed(c, ZONE_BOTTOM_TRANSITION, 0, &v)) return 0;
        // Takes the larger of the zone's first feed and rem - 1: with a feed of 6, a remainder of
        // 10 gives 9 and a remainder of 6 gives 6.
        nf = (int64_t{v} + 1 < rem) ? rem - 1 : v;
        q = m;
    } else if (r < 101) {
        // Rules below 100 have no formula of their own; the weave id of the body picks the feed
        // nf, the pass count q and any change to the remainder. Cases that leave q alone keep the
        // zone's planned pass count, and an unlisted id fails.
        switch (c->layouts[ZONE_BODY].weave_id) {
            case 3:
            case 74:
                if (!feed(c, ZONE_BODY, i0, &v)) return 0;
                nf = int64_t{v} - 6;
                break;
            case 4:
            case 28:
            case 72:
            case 75:
                if (!f3(&v)) return 0;
                nf = v;
                // The pass count is built from the reduced remainder, so the order matters: 12
                // becomes 5 and gives 36 passes, while anything up to 7 becomes 0 and gives 31.
                rem = rem < 7 ? 0 : rem - 7;
                q = rem + 31;
                break;
            case 8:
            case 76:
                nf = 11;
                q = 16;
                break;
            case 10:
            case 29:
            case 52:
            case 53:
            case 70: {
                if (!f3(&v)) return 0;
                // The feed divides the remainder below, so a feed under 1 has to fail first. With
                // remainder 21 and feed 5, q is 20 / 5 + 16 = 20 for weave id 10 and 31 for the
                // other ids of this group.
                if (v < 1) return fail(c, WEAVE_ERR_RULE);
                nf = v;
                rem = std::max<int64_t>(rem, 1);
                const int64_t extra = (c->layouts[ZONE_BODY].weave_id == 10) ? 16 : 16 + 11;
                q = (rem - 1) / v + extra;
                break;
            }
            case 30:
                if (!f3(&v)) return 0;
                nf = v;
                rem = rem < 6 ? 0 : rem - 5;
                q = rem + 23;
                break;
            case 47:
                nf = 13;
                q = 16;
                break;
            case 55:
            case 56:
                if (!f3(&v)) return 0;
                if (v < 1) return fail(c, WEAVE_ERR_RULE);
                nf = v;
                rem = std::max<int64_t>(rem, 6);
                q = (rem - 1) / v + 5;
                break;
            case 27:
            case 58:
            case 59:
            case 63:
            case 68:
            case 86:
                if (!feed(c, ZONE_BODY, i0, &v)) return 0;
                nf = v;
                break;
            case 62:
            case 69:
                nf = 45;
                break;
            case 81:
            case 83:
                nf = int64_t{f} - pitch;
                break;
            default:
                return fail(c, WEAVE_ERR_RULE);
        }
    } else {
        // Rules from 101 up work on a remainder shortened by pitch - 1 and never below 0. With
        // pitch 6, a remainder of 5 becomes 0 and one of 6 becomes 1.
        rem = rem < pitch ? 0 : rem - pitch + 1;
        switch (r) {
            case 101:
            case 102:
                if (!f3(&v)) return 0;
                if (v < 1) return fail(c, WEAVE_ERR_RULE);
                // One bottom pass is added for each whole feed left in the remainder. With rem 25,
                // feed 8 and m 12, rule 102 gives 15 passes and rule 101 gives 14.
                q = rem / v + m - (r == 101 ? 1 : 0);
                nf = v;
                break;
            case 103:
                q = m;
                if (m < 1 || !feed(c, ZONE_BOTTOM_TRANSITION, mod_floor(st.pass_number, m), &v))
                    return 0;
                nf = v;
                break;
            case 104:
                if (!feed(c, ZONE_BOTTOM_TRANSITION, 0, &v)) return 0;
                nf = v;
                break;
            case 105:
                nf = int64_t{f} - pitch;
                break;
            case 106:
                if (!feed(c, ZONE_BOTTOM_TRANSITION, 0, &v)) return 0;
                nf = int64_t{v} + 1;
                break;
            case 107: {
                int32_t s = 0;
                if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q - 1, &s)) return 0;
                // Solves for the feed that puts the new head plus the feed sum s on nominal lines
                // - bottom margin + pitch - 1. With 1000 lines, margin 20, pitch 4, s 60 and head
                // 900 the feed is 23: the head goes to 923, and 923 + 60 = 983.
                nf = int64_t{c->mode.nominal_page_lines} - (int64_t{s} + c->mode.bottom_margin) +
                     pitch - head - 1;
                if (nf < 1) return fail(c, WEAVE_OK);
                break;
            }
            case 108: {
                int32_t g = 0;
                // The parity of the previous body feed decides that of the new one. An even feed
                // is followed by an odd one, so a remainder of 10 gives 9; an odd feed by an even
                // one, so a remainder of 9 gives 8. A remainder below 2 gives 1 in both cases.
                if (!feed(c, ZONE_BODY, int64_t{k0} - 1, &g)) return 0;
                if (g % 2 == 0)
                    nf = (rem % 2 != 0) ? rem : (rem > 0 ? rem - 1 : 1);
                else
                    nf = rem < 2 ? 1 : (rem % 2 != 0 ? rem - 1 : rem);
                q = m;
                break;
            }
            case 109:
                nf = rem < 2 ? 1 : rem - 1;
                q = m;
                break;
            case 110:
                // The usual result is rem - 2, but at least 1. Remainders 82 and 83 are exceptions
                // and give 79 and 82, not 80 and 81.
                nf = rem < 3 ? 1 : rem == 82 ? 79 : rem == 83 ? 82 : rem - 2;
                q = m;
                break;
            default:
                return fail(c, WEAVE_OK);
        }
    }
    // Both values are checked before they are narrowed. The adjusted remainder goes back into the
    // mode record because bottom_feed_rule reads it later to place the bottom edge.
    if (rem < INT32_MIN || rem > INT32_MAX || q < 0 || q > ZONE_PASSES_OPEN)
        return fail(c, WEAVE_ERR_PLAN);
    c->mode.bottom_remainder = static_cast<int32_t>(rem);
    z3.pass_count = static_cast<int32_t>(q);

    int32_t s = 0;
    // The fit has already set the head and zone lines, so only the other rules place them here,
    // with the zone starting at the new head line.
    if (!fitted) {
        if (nf < 0) return fail(c, WEAVE_ERR_RULE);
        if (!to_line(c, int64_t{head} + nf, &st.current_head_line)) return 0;
        z3.start_line = st.current_head_line;
        if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q, &s)) return 0;
        if (!to_line(c, int64_t{z3.start_line} + s, &z3.end_line)) return 0;
    }
    if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q, &s)) return 0;
    if (!to_line(c, int64_t{z3.start_line} + s, &z5.start_line)) return 0;
    // The line table has to exist before the masks are resequenced, because resequence_masks
    // matches passes by the phases of that table. The offset k0 makes the bottom zone go on in the
    // body's mask cycle from the next body pass.
    if (!planner::build_line_table(c, ZONE_BOTTOM_TRANSITION, 1)) return 0;
    const bool extra = z5.pass_count >= 1;
    if (extra && !planner::build_line_table(c, ZONE_EXTRA,
                                            static_cast<int32_t>(q + st.pass_number + 1)))
        return 0;
    if (!resequence_masks(c, ZONE_BODY, ZONE_BOTTOM_TRANSITION, k0)) return 0;
    if (extra && !resequence_masks(c, ZONE_BOTTOM_TRANSITION, ZONE_EXTRA, q)) return 0;
    return 1;
}

// Second form of the bottom plan: the page has an extra zone after the
// bottom edge, planned with the bottom transition.
int plan_second_form(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0) {
    PASS_STATE_STRUCT_tag& st = c->pass_state;
    ZONE_STRUCT_tag& z3 = zone_of(c, ZONE_BOTTOM_TRANSITION);
    ZONE_STRUCT_tag& z5 = zone_of(c, ZONE_EXTRA);
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t cnt = z3.feeds.count;
    int64_t q = z3.pass_count;
    int64_t s = 0;
    int64_t nf = f;
    const int64_t m = int64_t{c->layouts[ZONE_BODY].phases} * pitch;
    // From here q and m are at least 1, so they can serve as moduli below.
    if (q < 1 || m < 1) return fail(c, WEAVE_ERR_PLAN);
    const int64_t body_feeds = zone_of(c, ZONE_BODY).feeds.count;
    int32_t v = 0;
    // This helper and body_feed replace nf, which starts as the caller's feed f. A rule that calls
    // neither and sets nothing itself keeps f.
    auto bottom_feed = [&](int64_t k) -> int {
        if (!feed(c, ZONE_BOTTOM_TRANSITION, k, &v)) return 0;
        nf = v;
        return 1;
    };
    auto body_feed = [&]() -> int {
        if (!feed(c, ZONE_BODY, k0, &v)) return 0;
        nf = v;
        return 1;
    };
    const int32_t weave_id = c->layouts[ZONE_BOTTOM_TRANSITION].weave_id;
    const bool k0_odd = (k0 % 2) != 0;
    switch (z3.rule_value) {
        case -303:
            // The bottom feeds are entered at the position the body count has reached. With k0 =
            // 10 and q = 4, s is 2: feed 2 leads to the first bottom pass and the line table is
            // then built from index 3.
            s = mod_floor(k0, q);
            if (!bottom_feed(s)) return 0;
            break;
        case -301:
            s = mod_floor(st.pass_number, q);
            if (!bottom_feed(s)) return 0;
            break;
        case -302:
            if (!bottom_feed(0)) return 0;
            break;
        case -300:
            nf = int64_t{f} - pitch;
            break;
        case -200:
            break;
        case -400:
            // The feed is chosen so that the head lands exactly on the planned start line; if the
            // head is already below it, nf is negative and the check after the switch fails the
            // plan.
            nf = int64_t{z3.start_line} - head;
            break;
        case -304:
            s = mod_floor(k0, q);
            rotate_feeds(z3, s);
            if (!bottom_feed(0)) return 0;
            break;
        // Under this rule the weave id decides how the stored sequences are turned to match the
        // point where the body stopped, mostly by k0 modulo a small cycle. The rotations change
        // the zones' arrays in place, and a bottom_feed(0) after them reads the rotated order, so
        // these steps must not be swapped.
        case -500:
            switch (weave_id) {
                case 203:
                    if (!body_feed()) return 0;
                    if (mod_floor(k0, 4) == 1) q = 31;
                    if (mod_floor(k0, 4) == 3) q = 29;
                    rotate_feeds(z3, mod_floor(k0, 4));
                    rotate_masks(z3, mod_floor(k0, 8));
                    rotate_masks(z5, mod_floor(k0, 8));
                    break;
                case 204:
                    if (!body_feed()) return 0;
                    if (nf % 2 == 0) rotate_feeds(z3, 1);
                    if (nf == 9) rotate_feeds(z5, 1);
                    if (nf == 15) {
                        rotate_feeds(z5, 1);
                        q = 63;
                    }
                    break;
                case 205:
                    if (k0_odd) {
                        // After an odd k0 the bottom zone has one pass fewer, and both it and the
                        // extra zone start one feed later in their sequences.
                        --q;
                        rotate_feeds(z3, 1);
                        rotate_feeds(z5, 1);
                    }
                    if (!bottom_feed(0)) return 0;
                    break;
                case 208:
                case 210:
                case 211:
                    if (k0_odd) {
                        rotate_feeds(z3, 1);
                        rotate_feeds(z5, 1);
                    }
                    if (!bottom_feed(0)) return 0;
                    break;
                case 209:
                    if (k0_odd) q = 31;
                    rotate_feeds(z3, mod_floor(k0, 4));
                    if (!bottom_feed(0)) return 0;
                    break;
                case 212:
                    if (!body_feed()) return 0;
                    // The count is tested first because it is the modulus. Stopping at position 4
                    // or 5 of the body's feed cycle costs one more bottom pass.
                    if (body_feeds > 0 && (mod_floor(k0, body_feeds) == 4 || mod_floor(k0, body_feeds) == 5))
                        ++q;
                    if (cnt > 0) {
                        rotate_feeds(z3, mod_floor(k0, cnt));
                        rotate_feeds(z5, mod_floor(int64_t{k0} + body_feeds, cnt));
                    }
                    break;
                case 215:
                    if (cnt > 0 && mod_floor(k0, cnt) == 1) {
                        rotate_feeds(z3, 1);
                        rotate_feeds(z5, 1);
                    }
                    break;
                case 216:
                    if (mod_floor(k0, 3) == 2) {
                        rotate_feeds(z3, 2);
                        rotate_feeds(z5, 2);
                        ++q;
                    }
                    break;
                case 218:
                    // Positions 1 and 2 of the three-pass cycle are treated alike: rotation by one
                    // and one more pass. Weave id 216 above reacts to position 2 alone and rotates
                    // by two.
                    if (mod_floor(k0, 3) != 0) {
                        rotate_feeds(z3, 1);
                        rotate_feeds(z5, 1);
                        ++q;
                    }
                    if (!bottom_feed(0)) return 0;
                    break;
                default:
                    break;
            }
            break;
        default:
            // A positive rule value is itself the feed; zero and unlisted negative values keep f.
            if (z3.rule_value > 0) nf = z3.rule_value;
            break;
    }
    if (nf < 0 || q < 1 || q > ZONE_PASSES_OPEN) return fail(c, WEAVE_ERR_PLAN);
    z3.pass_count = static_cast<int32_t>(q);
    if (!to_line(c, int64_t{head} + nf, &st.current_head_line)) return 0;
    z3.start_line = st.current_head_line;
    // The table starts one index after s, since feed s is the one that led to the start line under
    // the rules that set it.
    if (!planner::build_line_table(c, ZONE_BOTTOM_TRANSITION, static_cast<int32_t>(s + 1)))
        return 0;
    if (!resequence_masks(c, ZONE_BODY, ZONE_BOTTOM_TRANSITION, mod_floor(k0, m))) return 0;
    int32_t sum = 0;
    if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 0, q, &sum)) return 0;
    if (!to_line(c, int64_t{z3.start_line} + sum, &z3.end_line)) return 0;

    // Start of the extra zone.
    int64_t s2 = mod_floor(q, m);
    auto table_entry_q = [&](int32_t* out) -> int {
        // Only the upper bound needs a test because q was checked to be at least 1. Entry q
        // follows the entries 0 to q - 1 of the zone's own passes, so its line serves as both the
        // end of this zone and the start of the extra one.
        if (q >= z3.line_table_length) return fail(c, WEAVE_ERR_PLAN);
        *out = z3.line_table[q];
        return 1;
    };
    switch (z5.rule_value) {
        case -304:
            s2 = mod_floor(k0, q);
            rotate_feeds(z3, s2);
            break;
        case -500:
            switch (weave_id) {
                case 203:
                case 209: {
                    int32_t line = 0;
                    if (!table_entry_q(&line)) return 0;
                    z3.end_line = line;
                    z5.start_line = line;
                    // A count of 0 would be a zero modulus, so the extra zone's feeds and masks
                    // are rotated only when it has some.
                    if (z5.feeds.count > 0) rotate_feeds(z5, mod_floor(k0, z5.feeds.count));
                    if (z5.masks.count > 0) rotate_masks(z5, mod_floor(q, z5.masks.count));
                    break;
                }
                case 204: {
                    int32_t line = 0;
                    if (!table_entry_q(&line)) return 0;
                    z3.end_line = line;
                    z5.start_line = line;
                    break;
                }
                case 205:
                case 210:
                case 211:
                case 212:
                case 215:
                case 216:
                case 218: {
                    int32_t bsum = 0;
                    // The bounds are shifted by one against the sum taken above, 1 to q + 1 in
                    // place of 0 to q. For the ids that used feed 0 to reach the start line, this
                    // keeps that feed from being counted again.
                    if (!feed_sum(c, ZONE_BOTTOM_TRANSITION, 1, q + 1, &bsum)) return 0;
                    int32_t line = 0;
                    if (!to_line(c, int64_t{z3.start_line} + bsum, &line)) return 0;
                    z3.end_line = line;
                    z5.start_line = line;
                    break;
                }
                default:
                    z5.start_line = z3.end_line;
                    break;
            }
            break;
        case -400:
            z5.start_line = z3.end_line;
            break;
        case -301: {
            int32_t first = 0;
            if (!feed(c, ZONE_EXTRA, 0, &first)) return 0;
            // Here the extra zone is placed from the start of the bottom transition plus its own
            // first feed, not from the end of that zone.
            if (!to_line(c, int64_t{first} + z3.start_line, &z5.start_line)) return 0;
            break;
        }
        default:
            break;
    }
    // This must follow the switch, which settles the start line, the rotations and s2. Unless rule
    // -304 changed it, s2 is q modulo m, so the feeds go on where the q bottom passes left off.
    if (!planner::build_line_table(c, ZONE_EXTRA, static_cast<int32_t>(s2 + 1))) return 0;
    if (!resequence_masks(c, ZONE_BOTTOM_TRANSITION, ZONE_EXTRA, mod_floor(q, m))) return 0;
    return 1;
}

// True when a stored line still holds dots that no pass printed: the
// zones ran out before the page was covered.
bool unprinted_dots(const WEAVE_CONTEXT_STRUCT_tag* c) {
    const int planes = std::min<int32_t>(c->mode.planes, kWeaveMaxPlanes);
    for (int32_t i = 0; c->pool.slots != nullptr && i < c->pool.slot_count; ++i) {
        const LINE_SLOT_STRUCT_tag& s = c->pool.slots[i];
        // Free slots are skipped, so whatever their plane flags still hold has no effect. In a
        // used slot a plane counts as unprinted when it is neither empty nor done.
        if (s.flags & SLOT_FREE) continue;
        for (int p = 0; p < planes; ++p)
            if (!s.empty[p] && !s.done[p]) return true;
    }
    return false;
}

}  // namespace

namespace planner {

bool body_reaches_end(WEAVE_CONTEXT_STRUCT_tag* c, int32_t head, int32_t f, int32_t k0) {
    const int64_t extra = c->mode.mode_param16;
    // Without mode parameter 16, or before the end flag is set, the answer is true and no passes
    // are walked.
    if (extra == 0 || !c->head.end_flag) return true;
    const ZONE_LAYOUT_STRUCT_tag& body = c->layouts[ZONE_BODY];
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t p = int64_t{c->mode.page_lines} - extra;
    const int64_t n = pitch * pass_nozzles(body);
    const int64_t d = pitch * body.parts[3] + n;
    int64_t line = int64_t{head} + f;
    int64_t k = k0;
    // Walks the coming body passes from the next head line until one is within d lines of p. The
    // feed f already covers index k0, so the first feed read is k0 + 1. A failed or non-positive
    // feed ends the walk, and the guard bounds it at 2^20 passes.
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
    // No bottom transition means there is nothing left to plan. weave_drain_page takes this code
    // as the normal end of the page.
    if (z3.pass_count < 1) return fail(c, WEAVE_ERR_PAGE_DONE);
    const int64_t pitch = c->mode.nozzle_pitch;
    const int64_t rem = pitch - (int64_t{c->pass->entry_count} * pitch + head) +
                        c->mode.nominal_page_lines - 1;
    if (rem < INT32_MIN || rem > INT32_MAX) return fail(c, WEAVE_ERR_PLAN);
    c->mode.bottom_remainder = static_cast<int32_t>(rem);
    st.zone = ZONE_BOTTOM_TRANSITION;
    st.pass_in_zone = 0;
    int64_t i0 = 0;
    // Feed code -5 makes the feed index run on across zones instead of starting again at 0. With
    // 12 top passes and k0 = 30, and the code set in both zones, i0 is 11 + 30 = 41.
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
                // The feed stays between 5 and 10: a remainder of 0 gives 5, 1 gives 6, 5 gives 10
                // and 12 gives 7. The next group differs by using a remainder up to 5 as it is.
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
                    // Stops at the pass that would reach the bottom transition, so last keeps the
                    // feed before it, or 0 when the body has no further pass. The test for a step
                    // of 0 or less prevents an endless walk.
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
        // A value of 0 or more is the feed itself; a negative one is a cap on the remainder. With
        // -8, a remainder of 12 gives 8 and one of 5 gives 5.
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
    // The end flag is set even when nothing may be printed; in that case the call succeeds without
    // taking a step.
    context->head.end_flag = 1;
    if (!may_print) return 1;
    int stalled = 0;
    int32_t last_head = context->pass_state.current_head_line;
    while (weave_planner_step(context)) {
        const int32_t now = context->pass_state.current_head_line;
        // Counts steps in a row without head movement and starts again at 0 as soon as the head
        // moves, so a long page cannot trip the limit but a plan that no longer advances does.
        stalled = (now == last_head) ? stalled + 1 : 0;
        last_head = now;
        if (stalled > kMaxStalledSteps) return fail(context, WEAVE_ERR_PLAN);
    }
    // The loop ends on any failed step, so the error code tells a finished page from a real
    // failure. Even a finished page fails if a used slot still holds dots that were not printed.
    if (context->pass_state.error != WEAVE_ERR_PAGE_DONE) return 0;
    if (!planner::all_slots_free(context) && unprinted_dots(context))
        return fail(context, WEAVE_ERR_PLAN);
    // The flag is read before restart_page runs, so the form feed below depends on the setting of
    // the page just finished.
    const int form_feed = context->head.form_feed_at_end;
    if (context->head.reset_at_end && !planner::restart_page(context)) return 0;
    // The output layer drops the form feed; its answer does not matter.
    if (form_feed) put_command(context, CMD_FORM_FEED, nullptr);
    return 1;
}

}  // namespace inkdrv

// Pass planner of the weave engine: moves the head from pass to pass through
// the zones, gives every nozzle its line and dot mask, checks that the lines
// are stored, has the pass emitted and marks its lines printed.
#include "driver/output/weave/plan/weave_planner.h"

#include <algorithm>
#include <cstdint>

#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/plan/weave_planner_internal.h"
#include "driver/output/weave/slots/weave_slots.h"

namespace inkdrv {

using weave::fail;
using weave::mod_floor;

namespace planner {

bool lines_covered(const int64_t* lines, int64_t n, const int64_t* heads, int64_t m, int64_t offset,
                   int64_t phases, int64_t pitch, int64_t first_nozzle, int64_t nozzles) {
    for (int64_t i = 0; i < n; ++i) {
        const int64_t need = phases - (n - i - 1) / pitch;
        int64_t met = 0;
        for (int64_t k = 0; k < m && met < need; ++k) {
            const int64_t d = lines[i] - (heads[k] + offset);
            if (d >= 0 && d % pitch == 0 && d / pitch >= first_nozzle && d / pitch < nozzles) ++met;
        }
        if (met < need) return false;
    }
    return true;
}

int build_line_table(WEAVE_CONTEXT_STRUCT_tag* context, int z, int32_t first_pass) {
    ZONE_STRUCT_tag& zone = context->zones[z];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
    const int64_t length = int64_t{layout.pitch} * layout.phases * 2;
    if (length >= kWeaveLineTable) return 0;
    if (length < 1) {
        zone.line_table_length = 0;
        return 1;
    }
    const int rz = zone.rule_zone;
    if (rz < 0 || rz >= kWeaveZones) return fail(context, WEAVE_ERR_RULE);
    int64_t line = context->zones[rz].start_line;
    for (int64_t i = 0; i < length; ++i) {
        zone.line_table[i] = static_cast<int32_t>(line);
        int32_t f = 0;
        if (!weave_feed(context, rz, static_cast<int32_t>(first_pass + i), &f)) return 0;
        line += f;
        if (line > INT32_MAX) return fail(context, WEAVE_ERR_RULE);
    }
    zone.line_table_length = static_cast<int32_t>(length);
    return 1;
}

}  // namespace planner

namespace {

using weave::layout_nozzles;

// A page too short for a body goes from the top straight into the bottom
// transition, whose start was set from the page length.  When that start lies
// above the last pass of the top, the bottom transition moves down to start
// on that pass's line (the paper only moves forward); its last nozzles then
// reach past the page end, where they print nothing.
int shift_bottom_below(WEAVE_CONTEXT_STRUCT_tag* context, int32_t last_head) {
    ZONE_STRUCT_tag& z3 = context->zones[ZONE_BOTTOM_TRANSITION];
    const int64_t d = int64_t{last_head} - z3.start_line;
    if (d <= 0) return 1;
    const int64_t start = int64_t{z3.start_line} + d;
    const int64_t end = int64_t{z3.end_line} + d;
    if (start > INT32_MAX || end > INT32_MAX) return fail(context, WEAVE_ERR_PLAN);
    z3.start_line = static_cast<int32_t>(start);
    z3.end_line = static_cast<int32_t>(end);
    if (z3.line_table_length > 0 && !planner::build_line_table(context, ZONE_BOTTOM_TRANSITION, 1))
        return 0;
    return 1;
}

// Moves on through the zones, from the current one, until one has a pass
// left; `last_head` is the head line of the last pass planned.
int enter_zone_with_work(WEAVE_CONTEXT_STRUCT_tag* context, int32_t last_head) {
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    const bool before_body = st.zone < ZONE_BODY;
    for (;;) {
        const ZONE_STRUCT_tag& zone = context->zones[st.zone];
        if (st.pass_in_zone < zone.pass_count && st.current_head_line < zone.end_line) return 1;
        if (st.zone + 1 >= kWeaveZones) return fail(context, WEAVE_ERR_PAGE_DONE);
        ++st.zone;
        st.pass_in_zone = 0;
        // A body that would start below the bottom transition's start has no
        // pass to print: the page goes on with the bottom transition.
        if (st.zone == ZONE_BODY && before_body &&
            context->zones[ZONE_BOTTOM_TRANSITION].pass_count >= 1 &&
            context->zones[ZONE_BODY].start_line > context->zones[ZONE_BOTTOM_TRANSITION].start_line)
            ++st.zone;
        if (st.zone == ZONE_BOTTOM_EDGE && context->zones[ZONE_BOTTOM_EDGE].pass_count >= 1) {
            if (!planner::bottom_feed_rule(context, last_head)) return 0;
        } else {
            if (st.zone == ZONE_BOTTOM_TRANSITION && before_body && st.pass_number > 0 &&
                !shift_bottom_below(context, last_head))
                return 0;
            st.current_head_line = context->zones[st.zone].start_line;
        }
    }
}

// The head line of the next pass, which must lie in the 32-bit range.
int add_line(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line, int32_t* out) {
    return weave::store_int32(context, line, out, WEAVE_ERR_PLAN);
}

// Moves to the next pass: pass number and pass in zone grow by one, and the
// head moves by the rule of the current zone.
int advance(WEAVE_CONTEXT_STRUCT_tag* context) {
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    ++st.pass_number;
    ++st.pass_in_zone;
    const int32_t head = st.current_head_line;
    if (st.pass_number == 0) {
        st.zone = ZONE_TOP_EDGE;
        st.pass_in_zone = 0;
        st.current_head_line = context->zones[ZONE_TOP_EDGE].start_line;
        return enter_zone_with_work(context, head);
    }
    const int z = st.zone;
    ZONE_STRUCT_tag& zone = context->zones[z];
    const int32_t k = st.pass_in_zone;
    int32_t f = 0;
    switch (z) {
        case ZONE_TOP_EDGE:
        case ZONE_TOP_TRANSITION:
            if (k < zone.pass_count) {
                if (!weave_feed_sum(context, z, 0, k, &f)) return 0;
                return add_line(context, int64_t{zone.start_line} + f, &st.current_head_line);
            }
            return enter_zone_with_work(context, head);
        case ZONE_BODY: {
            if (!weave_feed(context, ZONE_BODY, k, &f)) return 0;
            const bool open = zone.pass_count == ZONE_PASSES_OPEN;
            const bool goes_on = open ? int64_t{head} + f < context->zones[ZONE_BOTTOM_TRANSITION].start_line
                                      : k < zone.pass_count;
            if (!goes_on) {
                if (planner::body_reaches_end(context, head, f, k))
                    return planner::plan_bottom(context, head, f, k);
                context->zones[ZONE_BOTTOM_TRANSITION].start_line = context->mode.page_lines;
                zone.end_line = context->mode.page_lines;
            }
            if (!add_line(context, int64_t{head} + f, &st.current_head_line)) return 0;
            if (st.current_head_line >= zone.end_line) return enter_zone_with_work(context, head);
            return 1;
        }
        case ZONE_BOTTOM_TRANSITION:
        case ZONE_EXTRA: {
            const int64_t kk =
                (z == ZONE_EXTRA) ? int64_t{context->zones[ZONE_BOTTOM_TRANSITION].pass_count} + k : k;
            if (kk > INT32_MAX || !weave_feed(context, z, static_cast<int32_t>(kk), &f)) {
                if (context->pass_state.error == 0) context->pass_state.error = WEAVE_ERR_RULE;
                return 0;
            }
            if (!add_line(context, int64_t{head} + f, &st.current_head_line)) return 0;
            return enter_zone_with_work(context, head);
        }
        case ZONE_BOTTOM_EDGE:
            if (!weave_feed(context, ZONE_BOTTOM_EDGE, k, &f)) return 0;
            if (!add_line(context, int64_t{head} + f, &st.current_head_line)) return 0;
            if (st.current_head_line >= zone.end_line) return fail(context, WEAVE_ERR_PAGE_DONE);
            return 1;
        default:
            return fail(context, WEAVE_ERR_RULE);
    }
}

// In window mode the head skips blank stretches: at the first pass of each
// pitch group it moves to the first stored line with dots at or after it.
// Stored blank lines ahead keep the head where it is (its pass frees them);
// nothing stored ahead means the pass is not ready yet, or the page is done.
int window_jump(WEAVE_CONTEXT_STRUCT_tag* context) {
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    const int planes = std::min<int32_t>(context->mode.planes, kWeaveMaxPlanes);
    const int64_t end = std::min<int64_t>(st.last_stored_line, int64_t{context->mode.page_lines} - 1);
    bool stored_ahead = false;
    for (int64_t line = st.current_head_line; line <= end; ++line) {
        const LINE_SLOT_STRUCT_tag* s = slot_find(context, line);
        if (s == nullptr) continue;
        stored_ahead = true;
        for (int p = 0; p < planes; ++p) {
            if (!s->empty[p] && !s->done[p]) {
                st.current_head_line = static_cast<int32_t>(line);
                st.window_line = st.current_head_line;
                return 1;
            }
        }
    }
    if (stored_ahead) return 1;
    return fail(context, context->head.end_flag ? WEAVE_ERR_PAGE_DONE : WEAVE_ERR_NOT_READY);
}

// Places the current pass: entry j prints line head + j x pitch.
int place_pass(WEAVE_CONTEXT_STRUCT_tag* context) {
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    const int32_t pitch = context->mode.nozzle_pitch;
    if (pitch < 1) return fail(context, WEAVE_ERR_PLAN);
    if (context->head.window_mode && mod_floor(st.pass_in_zone, pitch) == 0 &&
        !window_jump(context))
        return 0;
    PASS_STRUCT_tag& pass = *context->pass;
    pass.head_line = st.current_head_line;
    for (int32_t j = 0; j < pass.entry_count; ++j) {
        PASS_ENTRY_STRUCT_tag& e = pass.entries[j];
        e.nozzle = j;
        e.line = static_cast<int32_t>(int64_t{pass.head_line} + int64_t{j} * pitch);
        e.slot = nullptr;
    }
    return 1;
}

// Mask of pass i of zone z as the mask-match rule reads it: at i in the
// current zone, at (count - 1 + i) mod count in a later one.
int match_mask(WEAVE_CONTEXT_STRUCT_tag* context, int z, int64_t i, bool later, uint16_t* mask) {
    const MASK_SEQUENCE_STRUCT_tag& seq = context->zones[z].masks;
    if (seq.values == nullptr || seq.count < 1) return fail(context, WEAVE_ERR_PLAN);
    *mask = seq.values[later ? mod_floor(seq.count - 1 + i, seq.count) : mod_floor(i, seq.count)];
    return 1;
}

// Number of bottom nozzles the current pass leaves to the zone whose line
// positions it follows (only zones whose rule zone lies after them).
int bottom_drop(WEAVE_CONTEXT_STRUCT_tag* context, uint16_t pass_mask, int32_t* q) {
    *q = 0;
    const PASS_STATE_STRUCT_tag& st = context->pass_state;
    const int z = st.zone;
    const int rz = context->zones[z].rule_zone;
    if (rz <= z || rz >= kWeaveZones) return 1;
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
    const ZONE_LAYOUT_STRUCT_tag& rule_layout = context->layouts[rz];
    const int64_t pitch = context->mode.nozzle_pitch;
    int32_t c = 0;
    if (!weave_feed_sum(context, rz, 0, static_cast<int32_t>(pitch * layout.phases), &c)) return 0;
    if (c <= 0) return fail(context, WEAVE_ERR_PLAN);
    const int64_t head = context->pass->head_line;
    int64_t r = int64_t{c} + head;
    int32_t f = 0;
    if (!weave_feed(context, z, st.pass_in_zone, &f)) return 0;
    int64_t h = head + f;
    const bool bit10 = context->mode.zone8_page != 0;
    const bool mask_match = (bit10 && layout.weave_id == 205) || (!bit10 && layout.weave_id == 193);
    if (mask_match && rule_layout.parts[2] < layout.parts[2])
        h += int64_t{layout.parts[2] - rule_layout.parts[2]} * pitch;
    int32_t counter = layout.phases;
    // Walk the later passes: pass i of zone zz lies at line h.  In the current
    // zone i counts from 0; a later zone is entered at its start line as its
    // pass 1.  The feed of pass i leads to pass i + 1.
    int zz = z;
    int64_t i = int64_t{st.pass_in_zone} + 1;
    const int64_t limit = int64_t{context->mode.page_lines} + 4 * int64_t{c} + 65536;
    for (int64_t guard = 0;; ++guard) {
        if (guard > limit) return fail(context, WEAVE_ERR_PLAN);
        const bool later = zz != z;
        const int64_t count = context->zones[zz].pass_count;
        if (later ? i > count : i >= count) {
            do {
                if (++zz >= kWeaveZones) return fail(context, WEAVE_ERR_PLAN);
            } while (context->zones[zz].pass_count < 1);
            i = 1;
            h = context->zones[zz].start_line;
            continue;
        }
        while (r < h) r += c;
        if (mod_floor(h, pitch) == mod_floor(r, pitch)) {
            --counter;
            if (mask_match) {
                uint16_t m = 0;
                if (!match_mask(context, zz, i, later, &m)) return 0;
                if (m == pass_mask) counter = 0;
            }
            if (counter <= 0) {
                const int64_t drop = (r - h) / pitch;
                if (drop > INT32_MAX) return fail(context, WEAVE_ERR_PLAN);
                *q = static_cast<int32_t>(drop);
                return 1;
            }
        }
        if (i > INT32_MAX || !weave_feed(context, zz, static_cast<int32_t>(i), &f)) return 0;
        h += f;
        ++i;
    }
}

// Builds the current pass: the three segment masks, the nozzles left to the
// next zone, and each entry's mask and flags.  `waiting` tells whether a
// nozzle that prints a line of the page found its line not stored yet: the
// pass must wait for it, or the columns it would print there were lost.
int build_pass(WEAVE_CONTEXT_STRUCT_tag* context, bool* waiting) {
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    PASS_STRUCT_tag& pass = *context->pass;
    const int z = st.zone;
    const int32_t k = st.pass_in_zone;
    const ZONE_STRUCT_tag& zone = context->zones[z];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
    const int32_t a1 = layout.parts[0], a2 = layout.parts[1], a3 = layout.parts[2],
                  a5 = layout.parts[4];
    const int32_t total = layout_nozzles(layout);
    if (total < 0 || total > pass.entry_count) return fail(context, WEAVE_ERR_PLAN);

    // 1. The masks of the first, middle and last segments.
    uint16_t masks[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    if (a2 != 0 || a5 != 0) {
        uint16_t m = 0;
        if (!weave_mask_of_pass(context, z, k, &m)) return fail(context, WEAVE_ERR_PLAN);
        // The first line of the pass that still needs columns.
        const LINE_SLOT_STRUCT_tag* open_line = nullptr;
        for (int32_t j = 0; j < total && open_line == nullptr; ++j) {
            const LINE_SLOT_STRUCT_tag* s = slot_find(context, pass.entries[j].line);
            if (s != nullptr && s->printed_mask != 0xFFFF) open_line = s;
        }
        auto adjust = [&](uint16_t* mask, int segment) {
            if (weave_adjust_segment_mask(context, z, k, open_line->printed_mask, mask, segment))
                return 1;
            return fail(context, WEAVE_ERR_PLAN);
        };
        if (open_line == nullptr) {
            masks[0] = masks[1] = masks[2] = m;
        } else {
            if (!adjust(&m, 1)) return 0;
            masks[0] = masks[1] = masks[2] = m;
            if (a2 < a1) masks[1] = 0xFFFF;
            if (a5 >= 1) {
                if (!adjust(&masks[0], 0) || !adjust(&masks[2], 2)) return 0;
            }
        }
    }
    pass.pass_mask = masks[1];

    // 2. Bottom nozzles left to the following zone.
    int32_t q = 0;
    if (!bottom_drop(context, masks[1], &q)) return 0;

    // 3.-5. Entries.
    const int32_t edge = ((a2 > 0 && a2 < a1) ? a2 : 0) + (a5 > 0 ? a5 : 0);
    *waiting = false;
    for (int32_t j = 0; j < pass.entry_count; ++j) {
        PASS_ENTRY_STRUCT_tag& e = pass.entries[j];
        e.slot = nullptr;
        LINE_SLOT_STRUCT_tag* s = slot_find(context, e.line);
        const bool nozzle_prints =
            j >= a3 && int64_t{j} < int64_t{total} - q && e.line < zone.limit_line;
        const bool blank = s == nullptr || e.line > st.last_stored_line || !nozzle_prints;
        if (nozzle_prints && e.line > st.last_stored_line && line_printable(context, e.line))
            *waiting = true;
        if (blank) {
            e.mask = masks[1];
            e.flags = PASS_ENTRY_BLANK;
            continue;
        }
        const int64_t n = int64_t{j} + q;
        int seg = 1;
        if (n < a3)
            seg = 1;
        else if (n <= int64_t{a3} + edge - 1)
            seg = 0;
        else if (n >= int64_t{total} - edge)
            seg = 2;
        if (z == ZONE_TOP_TRANSITION && seg == 0) seg = 1;
        if (z == ZONE_BOTTOM_TRANSITION && seg == 2) seg = 1;
        uint16_t m = masks[seg];
        if ((s->printed_mask & m) != 0) {
            if (z != ZONE_BOTTOM_TRANSITION) return fail(context, WEAVE_ERR_PLAN);
            if ((s->printed_mask & masks[0]) == 0) {
                m = masks[0];
            } else {
                e.mask = m;
                e.flags = PASS_ENTRY_BLANK;
                continue;
            }
        }
        e.mask = m;
        e.flags = static_cast<uint8_t>(((s->printed_mask | m) == 0xFFFF) ? PASS_ENTRY_COMPLETES : 0);
    }
    return 1;
}

// Checks that every line the pass prints is stored; tells whether it prints
// anything at all.
int check_ready(WEAVE_CONTEXT_STRUCT_tag* context, bool* prints) {
    PASS_STRUCT_tag& pass = *context->pass;
    const int planes = std::min<int32_t>(context->mode.planes, kWeaveMaxPlanes);
    *prints = false;
    for (int32_t j = 0; j < pass.entry_count; ++j) {
        PASS_ENTRY_STRUCT_tag& e = pass.entries[j];
        if (e.flags & PASS_ENTRY_BLANK) continue;
        e.slot = slot_find(context, e.line);
        for (int p = 0; p < planes; ++p) {
            const int32_t offset = context->mode.vertical_offset[p];
            const int64_t line = int64_t{e.line} + offset;
            if (!line_printable(context, line)) continue;
            const LINE_SLOT_STRUCT_tag* s = offset == 0 ? e.slot : slot_find(context, line);
            if (s == nullptr) return fail(context, WEAVE_ERR_NOT_READY);
            if (!s->empty[p] && !s->done[p]) *prints = true;
        }
    }
    if (context->pass_state.pass_number == 0 && context->options.first_right_blank != 0)
        *prints = true;
    return 1;
}

// Marks the pass printed: the masks go into the lines' printed columns and
// lines that are complete free their slots.
void mark_printed(WEAVE_CONTEXT_STRUCT_tag* context) {
    PASS_STRUCT_tag& pass = *context->pass;
    const int planes = std::min<int32_t>(context->mode.planes, kWeaveMaxPlanes);
    for (int32_t j = 0; j < pass.entry_count; ++j) {
        PASS_ENTRY_STRUCT_tag& e = pass.entries[j];
        e.slot = nullptr;
        if (e.flags & PASS_ENTRY_BLANK) continue;
        LINE_SLOT_STRUCT_tag* s = slot_find(context, e.line);
        if (s == nullptr) continue;
        s->printed_mask = static_cast<uint16_t>(s->printed_mask | e.mask);
        if (!(e.flags & PASS_ENTRY_COMPLETES)) continue;
        for (int p = 0; p < planes; ++p) {
            const int32_t offset = context->mode.vertical_offset[p];
            LINE_SLOT_STRUCT_tag* ps = offset == 0 ? s : slot_find(context, int64_t{e.line} + offset);
            if (ps != nullptr) ps->done[p] = 1;
        }
        if (slot_complete(s)) s->flags |= SLOT_FREE;
    }
}

}  // namespace

int weave_start_page(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context == nullptr || context->pass == nullptr) return 0;
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    const int32_t before = -1 - max_plane_offset(context);
    st.pass_number = -1;
    st.head_position = 0;
    context->pass->head_line = before;
    st.last_stored_line = before;
    context->mode.limit_line = before;
    st.current_head_line = before;
    st.zone = ZONE_TOP_EDGE;
    st.pass_in_zone = -1;
    st.error = WEAVE_OK;
    st.prologue_sent = 0;
    st.raster_sent = 0;
    st.phase_word = 0;
    for (int32_t& c : context->pool.cursors) c = -1;
    context->head.end_flag = 0;
    st.advance_pending = 0;
    context->planner_steps = 0;
    context->gap_lines_stored = 0;
    if (!advance(context)) return 0;
    context->mode.first_pass_parity = static_cast<int32_t>(mod_floor(st.current_head_line, 2));
    st.window_line = st.current_head_line;
    return 1;
}

namespace {

int planner_step(WEAVE_CONTEXT_STRUCT_tag* context);

}  // namespace

int weave_planner_step(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context == nullptr || context->pass == nullptr || context->pass->entries == nullptr)
        return 0;
    ++context->planner_steps;
    if (planner_step(context)) return 1;
    // Every failure of a step leaves a reason: a pass that could not be
    // planned or sent without a code of its own counts as a planning failure.
    if (context->pass_state.error == WEAVE_OK) context->pass_state.error = WEAVE_ERR_PLAN;
    return 0;
}

namespace {

int planner_step(WEAVE_CONTEXT_STRUCT_tag* context) {
    PASS_STATE_STRUCT_tag& st = context->pass_state;
    st.error = WEAVE_OK;
    if (context->head.end_flag && all_slots_free(context))
        return fail(context, WEAVE_ERR_PAGE_DONE);
    if (st.advance_pending) {
        if (!advance(context)) return 0;
        st.advance_pending = 0;
    }
    // A head below the last page line reaches no line of the page any more.
    if (st.current_head_line >= context->mode.page_lines) return fail(context, WEAVE_ERR_PAGE_DONE);
    if (!place_pass(context)) return 0;
    bool waiting = false;
    if (!build_pass(context, &waiting)) {
        if (st.error != WEAVE_ERR_RULE) st.error = WEAVE_ERR_PLAN;
        return 0;
    }
    if (waiting) return fail(context, WEAVE_ERR_NOT_READY);
    bool prints = false;
    if (!check_ready(context, &prints)) return 0;
    if (prints && !weave_emit_pass(context)) return 0;
    mark_printed(context);
    st.advance_pending = 1;
    return 1;
}

}  // namespace

// Planner steps that may run for one slot request before the request is
// given up; a page needs far fewer to free a slot of any phase.
constexpr int32_t kMaxStepsPerSlot = 65536;

LINE_SLOT_STRUCT_tag* slot_get_for_line(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line,
                                        int may_print) {
    for (int32_t steps = 0;; ++steps) {
        LINE_SLOT_STRUCT_tag* slot = slot_take_free(context, line);
        if (slot != nullptr) return slot;
        if (!may_print) {
            fail(context, WEAVE_ERR_NO_SLOT);
            return nullptr;
        }
        if (steps >= kMaxStepsPerSlot) {
            fail(context, WEAVE_ERR_PLAN);
            return nullptr;
        }
        if (!weave_planner_step(context)) return nullptr;
    }
}


}  // namespace inkdrv

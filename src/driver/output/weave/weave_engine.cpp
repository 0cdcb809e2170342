// The weave engine's exported entry points: open, put lines, close, options,
// information and memory sizes.
#include "driver/output/weave/weave_engine.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/foundation/memory/memory.h"
#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/weave_internal.h"
#include "driver/output/weave/weave_modes.h"
#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/plan/weave_planner_internal.h"
#include "driver/output/weave/slots/weave_slots.h"
#include "driver/output/weave/plan/weave_zones.h"
#include "driver/resources/weave/weave_tables.h"

namespace inkdrv {

using weave::fail;

namespace {

// Option rows chosen by the flag word: {option bits, form feed at page end,
// reset at page end}; the first listed flag that is set decides.
struct OptionRow {
    uint32_t flag;
    int32_t option_bits;
    int32_t form_feed;
    int32_t reset;
};
constexpr OptionRow kOptionRows[] = {
    {WEAVE_FLAG_OPTION_8, 3, 1, 0},
    {WEAVE_FLAG_OPTION_100, 3, 0, 0},
    {WEAVE_FLAG_OPTION_200, 0, 0, 1},
    {WEAVE_FLAG_OPTION_2000, 3, 0, 1},
};
constexpr OptionRow kDefaultOptionRow = {0, 0, 1, 1};

// Selectors of QV_SetOption and QV_GetInfo.
enum : int32_t {
    OPTION_FLAG = 0,
    OPTION_OUTPUT_X = 1,
    OPTION_LIMIT_LINE = 2,
    OPTION_FIRST_RIGHT_BLANK = 3,
};
enum : int32_t {
    INFO_TOP_OFFSET = 0,
    INFO_SECOND_OFFSET = 1,
    INFO_NOMINAL_LINES = 2,
    INFO_BYTE_LIST = 3,
    INFO_RECORD_BYTE = 4,
};

const uint8_t* builtin_table(int id, void* user) { return get_weave_table(id, user); }
size_t builtin_table_size(int id, void*) { return get_weave_table_size(id); }

// Step 2 of the open: the flag word into the print-mode and head records.
void decode_flags(WEAVE_CONTEXT_STRUCT_tag* context, const WEAVE_OPEN_STRUCT_tag& args) {
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    HEAD_PARAM_STRUCT_tag& head = context->head;
    const uint32_t flags = args.flags;
    mode.head_code = args.head;
    mode.media = args.media;
    mode.hres = args.hres;
    mode.vres = args.vres;
    mode.weave_kind = (flags & WEAVE_FLAG_KIND2) ? 2 : (flags & WEAVE_FLAG_KIND1) ? 1 : 0;
    mode.super_flag = (flags & WEAVE_FLAG_SUPER) ? 1 : 0;
    mode.bits_per_pixel = (flags & WEAVE_FLAG_2BPP) ? 2 : 1;
    mode.nominal_page_lines = static_cast<int32_t>(args.nominal_page_lines);
    mode.zone8_page = (flags & WEAVE_FLAG_ZONE8) ? 1 : 0;
    mode.zone_table_six_zones = (flags & WEAVE_FLAG_ZONE106) ? 1 : 0;
    head.mirror = (flags & WEAVE_FLAG_MIRROR) ? 1 : 0;
    head.put_refused = (flags & WEAVE_FLAG_NO_PUT) ? 1 : 0;
    head.any_media = (flags & WEAVE_FLAG_ANY_MEDIA) ? 1 : 0;
    OptionRow row = kDefaultOptionRow;
    for (const OptionRow& r : kOptionRows) {
        if (flags & r.flag) {
            row = r;
            break;
        }
    }
    head.option_bits = row.option_bits;
    head.form_feed_at_end = row.form_feed;
    head.reset_at_end = row.reset;
}

// Step 7: the one pass record, with an entry per nozzle of the largest layout.
int create_pass(WEAVE_CONTEXT_STRUCT_tag* context) {
    const int32_t entries = layouts_max_nozzles(context);
    if (entries < 1) return 0;
    context->pass = static_cast<PASS_STRUCT_tag*>(buf_alloc(sizeof(PASS_STRUCT_tag)));
    if (context->pass == nullptr) return fail(context, WEAVE_ERR_MEMORY);
    context->pass->entries = static_cast<PASS_ENTRY_STRUCT_tag*>(
        buf_alloc(static_cast<long>(sizeof(PASS_ENTRY_STRUCT_tag)) * entries));
    if (context->pass->entries == nullptr) return fail(context, WEAVE_ERR_MEMORY);
    context->pass->entry_count = entries;
    return 1;
}

// Vertical plane offsets place the nozzle rows of the planes on the head:
// an offset, and the spread between the highest and the lowest plane's, is
// at most the head's height (its nozzles at their pitch).  Larger offsets
// would keep that many more lines stored and have the page planned from as
// far above its top, in work and memory that grow with the offsets, so they
// are refused before anything is planned.
bool plane_offsets_within_head(const WEAVE_CONTEXT_STRUCT_tag* context) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    const int64_t head = int64_t{layouts_max_nozzles(context)} * mode.nozzle_pitch;
    int64_t highest = 0, lowest = 0;
    for (int p = 0; p < std::min<int32_t>(mode.planes, kWeaveMaxPlanes); ++p) {
        highest = std::max<int64_t>(highest, mode.vertical_offset[p]);
        lowest = std::min<int64_t>(lowest, mode.vertical_offset[p]);
    }
    return highest <= head && -lowest <= head && highest - lowest <= head;
}

int build_context(WEAVE_CONTEXT_STRUCT_tag* context, const WEAVE_OPEN_STRUCT_tag& args) {
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    // Resolutions divide the geometry; the nominal page must be a line count.
    if (args.hres == 0 || args.vres == 0) return 0;
    if (args.nominal_page_lines < 0 || args.nominal_page_lines > QV_MAX_PAGE_LINES) return 0;
    context->trial_only = args.trial_only ? 1 : 0;
    // A trial's slots hold no data, so it neither takes nor keeps a block.
    context->kept_slots = args.trial_only ? nullptr : args.kept;
    decode_flags(context, args);

    int32_t table_id = 0;
    if (!weave_mode_directory(0, args.head, &mode.planes, &table_id)) return 0;
    if (!weave_load_page_descriptor(context, args.page)) return 0;
    if (!weave_load_mode_parameters(context)) return 0;
    if (!weave_load_option_flags(context)) return 0;
    WEAVE_SELECTION_STRUCT_tag selection{};
    if (!weave_select_mode_record(context, &selection)) return 0;
    // Slots are grouped by line phase, one cursor per phase.
    if (mode.nozzle_pitch < 1 || mode.nozzle_pitch > kWeavePhaseCursors) return 0;
    if (!zones_load(context, selection.weave_id, selection.second_id)) return 0;
    weave_clear_offsets_without_weave(context, selection.weave_id);
    if (!weave_load_plane_offsets(context)) return 0;
    if (!plane_offsets_within_head(context)) return 0;
    // The window mode skips blank stretches by moving the head to the next
    // line with dots and releases blank lines as they arrive; a pass prints
    // plane p of the line its offset below the nozzle, so with planes
    // printed apart a blank line may still be the line a nozzle prints
    // another line's dots from.  Such pages step over blank stretches pass
    // by pass instead (blank passes send nothing).
    for (int p = 0; p < std::min<int32_t>(mode.planes, kWeaveMaxPlanes); ++p)
        if (mode.vertical_offset[p] != 0) context->head.window_mode = 0;
    if (!weave_apply_layout_rule(context, context->layouts[ZONE_BODY].packing, args.output_x,
                                 args.bytes_per_line))
        return 0;
    // Every layout with nozzles places its passes on a grid of its position
    // unit; a unit that rescales to less than one pixel cannot be printed.
    for (const ZONE_LAYOUT_STRUCT_tag& layout : context->layouts) {
        int64_t unit = 0;
        if (layout_nozzles(layout) >= 1 && !weave_position_unit(context, layout, &unit)) return 0;
    }
    weave_default_masks(mode.bits_per_pixel, context->default_masks);
    context->head.last_zone = mode.zone8_page ? 5 : context->head.long_page ? 4 : 3;

    if (!create_pass(context)) return 0;
    if (!zones_initialise(context)) return 0;
    if (!zones_bounds(context)) return 0;
    for (ZONE_LAYOUT_STRUCT_tag& layout : context->layouts) {
        if (layout.parts[1] >= 1 || layout.parts[4] >= 1) {
            if (!weave_build_layout_tables(context, &layout)) return 0;
        }
    }
    if (!slots_allocate(context)) return 0;
    if (!zones_save(context)) return 0;
    // A page without lines (as the memory-size calls open) has no pass to
    // start at: it is finished from the start, which is no failure.
    if (!planner::restart_page(context) && context->pass_state.error != WEAVE_ERR_PAGE_DONE)
        return 0;
    return 1;
}

int64_t gcd64(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// One period of the body: a number of passes after which its feeds, masks,
// column phases, line phases and the print direction all repeat, and the
// lines they feed (a multiple of twice the pitch).  {0, 0} when the body has
// no such short period.
struct BodyPeriod {
    int64_t passes;
    int64_t lines;
};
BodyPeriod body_period(WEAVE_CONTEXT_STRUCT_tag* context) {
    constexpr int64_t kMaxPeriodPasses = 1 << 16;
    int64_t passes = 2;
    auto take = [&](int64_t n) {
        if (n >= 1 && passes <= kMaxPeriodPasses) passes = passes / gcd64(passes, n) * n;
    };
    take(context->mode.nozzle_pitch);
    for (int z = 0; z < kWeaveZones; ++z) {
        const ZONE_STRUCT_tag& zone = context->zones[z];
        if (zone.feeds.values != nullptr) take(zone.feeds.count);
        if (zone.masks.values != nullptr) take(zone.masks.count);
        take(context->layouts[z].phases);
        take(context->layouts[z].pitch);
    }
    if (passes > kMaxPeriodPasses) return {0, 0};
    int32_t lines = 0;
    if (!weave_feed_sum(context, ZONE_BODY, 0, static_cast<int32_t>(passes), &lines) || lines < 1)
        return {0, 0};
    // Whole periods keep every line's phase and parity: the lines of a
    // period become a multiple of twice the pitch.
    const int64_t grid = 2 * int64_t{context->mode.nozzle_pitch} / gcd64(2, context->mode.nozzle_pitch);
    const int64_t periods = grid / gcd64(lines, grid);
    return {passes * periods, lines * periods};
}

// Stores line `index` of the block as page line `line`.
int store_line(WEAVE_CONTEXT_STRUCT_tag* context, const LINE_BLOCK_STRUCT_tag& block, int32_t index,
               int64_t line, int may_print, int blank) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    LINE_SLOT_STRUCT_tag* slot = slot_get_for_line(context, line, may_print);
    if (slot == nullptr) return 0;
    slot_init_for_line(context, slot, line);
    const bool stored_blank = blank != 0 || line < mode.first_printable_line || line < mode.limit_line;
    if (!slot_store_planes(context, &block, index, slot, stored_blank ? 1 : 0)) return 0;
    context->pass_state.last_stored_line = static_cast<int32_t>(line);
    return 1;
}

// The pass state and slot records at one line of a blank gap.
struct GapState {
    PASS_STATE_STRUCT_tag state;
    int32_t pass_head_line;
    int32_t cursors[kWeavePhaseCursors];
    std::vector<LINE_SLOT_STRUCT_tag> slots;
};

void take_gap_state(const WEAVE_CONTEXT_STRUCT_tag* context, GapState* out) {
    out->state = context->pass_state;
    out->pass_head_line = context->pass->head_line;
    std::copy(std::begin(context->pool.cursors), std::end(context->pool.cursors), out->cursors);
    out->slots.assign(context->pool.slots, context->pool.slots + context->pool.slot_count);
}

// Slot flags that describe the slot's memory rather than its line.
constexpr uint8_t kSlotMemoryFlags = SLOT_RESIDENT | SLOT_OWNER | SLOT_STALE;

// Whether the engine now is `before` moved `lines` lines and `passes`
// passes down the body: the same zone, cursors gone round by the lines of
// each phase, every slot record moved round its group with its line moved,
// and nothing else changed.  Every slot held blank lines before.
bool moved_by(const WEAVE_CONTEXT_STRUCT_tag* context, const GapState& before, int64_t lines,
              int64_t passes) {
    const PASS_STATE_STRUCT_tag& a = before.state;
    const PASS_STATE_STRUCT_tag& b = context->pass_state;
    if (a.zone != ZONE_BODY || b.zone != ZONE_BODY) return false;
    if (int64_t{b.pass_number} - a.pass_number != passes ||
        int64_t{b.pass_in_zone} - a.pass_in_zone != passes ||
        int64_t{b.current_head_line} - a.current_head_line != lines ||
        int64_t{b.last_stored_line} - a.last_stored_line != lines ||
        int64_t{context->pass->head_line} - before.pass_head_line != lines)
        return false;
    if (a.head_position != b.head_position || a.prologue_sent != b.prologue_sent ||
        a.advance_pending != b.advance_pending || a.raster_sent != b.raster_sent ||
        a.phase_word != b.phase_word || a.window_line != b.window_line)
        return false;
    const int64_t pitch = context->mode.nozzle_pitch;
    const int64_t group = slots_group_size(context);
    const int planes = std::clamp<int32_t>(context->mode.planes, 0, kWeaveMaxPlanes);
    if (group < 1 || static_cast<int64_t>(before.slots.size()) != context->pool.slot_count) return false;
    const int64_t turn = weave::mod_floor(lines / pitch, group);
    for (int64_t phase = 0; phase < pitch; ++phase) {
        if (before.cursors[phase] < 0 ||
            context->pool.cursors[phase] != weave::mod_floor(before.cursors[phase] + turn, group))
            return false;
        for (int64_t j = 0; j < group; ++j) {
            const LINE_SLOT_STRUCT_tag& s = before.slots[static_cast<size_t>(phase * group + j)];
            const LINE_SLOT_STRUCT_tag& t = context->pool.slots[phase * group + weave::mod_floor(j + turn, group)];
            if (!(s.flags & SLOT_FREE)) {
                for (int p = 0; p < planes; ++p)
                    if (!s.empty[p] && !s.done[p]) return false;
            }
            if (int64_t{t.line} - s.line != lines || t.taken != s.taken || t.printed_mask != s.printed_mask ||
                (t.flags & ~kSlotMemoryFlags) != (s.flags & ~kSlotMemoryFlags) || (s.flags & SLOT_STALE) ||
                (t.flags & SLOT_STALE))
                return false;
            for (int p = 0; p < kWeaveMaxPlanes; ++p) {
                if (t.left_blank[p] != s.left_blank[p] || t.right_blank[p] != s.right_blank[p] ||
                    t.empty[p] != s.empty[p] || t.done[p] != s.done[p])
                    return false;
            }
        }
    }
    return true;
}

// Checks of a blank gap before it is skipped.
constexpr int kGapSkipTries = 4;
constexpr int kGapPeriodsTried = 4;

// Stores the blank lines [first, end) before a block.  Stored one by one, a
// gap would cost work in proportion to its lines; instead only its start
// and its end are stored so, and the stretch between is skipped:
// - In window mode, once every slot is free or complete and the window is
//   at the head, a blank line is taken and released at once and no pass
//   runs: the stretch only moves the slot cursors.
// - On the other weaves the head passes over the gap in the body's period:
//   once every slot holds a blank line, the state one period later is the
//   state before moved by that period, and blank passes send nothing, so
//   whole periods are skipped by moving the pass state and the slots, as
//   long as the body goes on well past the skipped stretch.
// Either way the stream is the one of the gap stored line by line.
int put_gap(WEAVE_CONTEXT_STRUCT_tag* context, int64_t first, int64_t end, int may_print) {
    PASS_STATE_STRUCT_tag& state = context->pass_state;
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    const LINE_BLOCK_STRUCT_tag blank{};
    int64_t line = first;
    auto store_to = [&](int64_t to) {
        for (to = std::min(to, end); line < to; ++line) {
            ++context->gap_lines_stored;
            if (!store_line(context, blank, 0, line, may_print, 1)) return 0;
        }
        return 1;
    };
    const int64_t pitch = mode.nozzle_pitch;
    const int64_t group = slots_group_size(context);
    // Lines after which every slot holds a line of the gap.
    const int64_t round = group * pitch;
    if (group < 1 || context->pass == nullptr) return store_to(end);

    if (context->head.window_mode) {
        for (int tries = 0; tries < kGapSkipTries && line + 2 * round < end; ++tries) {
            if (!store_to(line + round)) return 0;
            if (!slots_all_reusable(context)) continue;
            // The last round is stored again, so every slot ends as the
            // lines stored one by one leave it.
            const int64_t skip = (end - round - line) / pitch * pitch;
            if (skip < 1) break;
            slots_shift_lines(context, skip);
            line += skip;
            state.last_stored_line = static_cast<int32_t>(line - 1);
            break;
        }
        return store_to(end);
    }

    const BodyPeriod period = may_print ? body_period(context) : BodyPeriod{0, 0};
    if (period.lines < 1 || line + round + 2 * period.lines > end) return store_to(end);
    if (!store_to(line + round)) return 0;
    // The body must go on for the skipped stretch and well beyond it: every
    // pass of the stretch and the passes that look ahead of it lie in the
    // body.
    const ZONE_STRUCT_tag& body = context->zones[ZONE_BODY];
    int64_t limit = std::min<int64_t>({context->zones[ZONE_BOTTOM_TRANSITION].start_line, body.end_line,
                                       body.limit_line, mode.page_lines});
    limit -= 4 * pitch * layouts_max_nozzles(context) + 2 * period.lines;
    // The blank lines' state may repeat only after a few periods (masks
    // that alternate from period to period): a state is compared with the
    // states up to kGapPeriodsTried periods later before the next is taken.
    GapState before;
    for (int tries = 0; tries < kGapSkipTries; ++tries) {
        take_gap_state(context, &before);
        int64_t repeat = 0;  // lines after which the state repeats
        int64_t passes = 0;
        for (int k = 1; k <= kGapPeriodsTried && repeat == 0; ++k) {
            if (line + period.lines > end) break;
            if (!store_to(line + period.lines)) return 0;
            passes = int64_t{state.pass_number} - before.state.pass_number;
            if (passes >= 1 && passes % period.passes == 0 &&
                moved_by(context, before, k * period.lines, passes))
                repeat = k * period.lines;
        }
        if (repeat == 0) {
            if (line + period.lines > end) break;
            continue;
        }
        int64_t periods = (end - line) / repeat;
        periods = std::min(periods, (limit - state.current_head_line) / repeat);
        if (body.pass_count != ZONE_PASSES_OPEN)
            periods = std::min(periods, (int64_t{body.pass_count} - state.pass_in_zone) / passes - 2);
        periods = std::min(periods, (int64_t{INT32_MAX} - state.pass_number) / passes);
        if (periods < 1) break;
        const int64_t lines = periods * repeat;
        state.pass_number = static_cast<int32_t>(state.pass_number + periods * passes);
        state.pass_in_zone = static_cast<int32_t>(state.pass_in_zone + periods * passes);
        state.current_head_line = static_cast<int32_t>(state.current_head_line + lines);
        context->pass->head_line = static_cast<int32_t>(context->pass->head_line + lines);
        for (int32_t j = 0; j < context->pass->entry_count; ++j)
            context->pass->entries[j].line = static_cast<int32_t>(context->pass->entries[j].line + lines);
        slots_shift_lines(context, lines);
        line += lines;
        state.last_stored_line = static_cast<int32_t>(line - 1);
        break;
    }
    return store_to(end);
}

// Gap lines, window and storage of one block (end = 0).
int put_block(WEAVE_CONTEXT_STRUCT_tag* context, const LINE_BLOCK_STRUCT_tag& block, int may_print,
              int blank) {
    PASS_STATE_STRUCT_tag& state = context->pass_state;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    if (block.line_count < 0 || block.bytes_per_row < 0 || block.leading_blank_bytes < 0) return 0;
    const int64_t first = block.first_line;
    const int64_t end = first + block.line_count;
    if (end - 1 > std::numeric_limits<int32_t>::max()) return 0;
    // Lines arrive in order; a block that goes back over stored lines is
    // refused.
    if (first <= state.last_stored_line) return 0;
    // The lines before the block are stored blank: a first line the page
    // cannot hold is refused at once, so that the gap stays within the page.
    if (first >= mode.page_lines) return fail(context, WEAVE_ERR_RULE);
    if (first > int64_t{state.last_stored_line} + 1 &&
        !put_gap(context, int64_t{state.last_stored_line} + 1, first, may_print))
        return 0;

    if (end > mode.page_lines) {
        // The page window moves down in whole steps of the page lines; a
        // page without lines has no window to move.
        const int64_t step = mode.window_step;
        if (step < 1) return fail(context, WEAVE_ERR_RULE);
        const int64_t steps = (end - mode.page_lines + step - 1) / step;
        if (!zones_move_window(context, steps * step)) return 0;
    }

    for (int32_t i = 0; i < block.line_count; ++i)
        if (!store_line(context, block, i, first + i, may_print, blank)) return 0;
    return 1;
}

// Steps in a row that leave the head where it is before the planning trial
// gives up: real weaves hold the head for a few passes at most.
constexpr int kTrialMaxStalledSteps = 4096;

// Whether a line's columns can be taken with `mask` in the current zone.
bool extractable(WEAVE_CONTEXT_STRUCT_tag* context, uint16_t mask) {
    const int z = context->pass_state.zone;
    if (z < 0 || z >= kWeaveZones || context->blank_buffer == nullptr ||
        context->line_buffer == nullptr)
        return false;
    // Whether a mask can be taken depends on the mask and the layout alone,
    // so a few bytes of the blank line tell.
    const size_t width = std::min<size_t>({context->blank_buffer_size,
                                           static_cast<size_t>(std::max(context->mode.line_bytes, 0)),
                                           size_t{16}});
    size_t out = 0;
    return weave_extract_columns(context->blank_buffer, width, mask, context->layouts[z],
                                 context->mode.bits_per_pixel, context->line_buffer,
                                 context->line_buffer_size, &out) != 0;
}

// Plans the whole page once on blank lines, before any line arrives.  The
// passes, feeds and masks of an interleaved page depend only on its geometry,
// never on the dots (the window mode, which skips blank stretches, excepted),
// so a page the zones cannot plan -- one shorter than the zones can place
// their passes on -- is refused at open instead of failing, or losing dots,
// at its end.  The plan must finish with every line printed in every column,
// never put a printing pass above the one before (the paper only moves
// forward), and give every printing nozzle a mask its columns can be taken
// with.  Blank lines print nothing, so the trial sends no command; the page
// then starts again from the saved zones.
int plan_trial(WEAVE_CONTEXT_STRUCT_tag* context) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    if (mode.weave_kind != 1 || context->head.window_mode || mode.page_lines < 1) return 1;
    int64_t last_printing = INT64_MIN;
    int64_t last_head = INT64_MIN;
    int stalled = 0;
    // Whether a mask can be extracted depends on the zone's layout and the
    // mask alone: each pair is tried once.
    struct Tried {
        int zone;
        uint16_t mask;
        bool ok;
    };
    std::vector<Tried> tried;
    auto can_extract = [&](uint16_t mask) {
        const int z = context->pass_state.zone;
        for (const Tried& t : tried)
            if (t.zone == z && t.mask == mask) return t.ok;
        const bool ok = extractable(context, mask);
        tried.push_back({z, mask, ok});
        return ok;
    };
    // One planner step with the checks above; 0 when the step failed (the
    // error word tells why) or a check failed (error 8 or 10).
    context->trial_lines = mode.page_lines;
    auto step = [&]() -> int {
        ++context->trial_steps;
        if (!weave_planner_step(context)) return 0;
        const PASS_STRUCT_tag& pass = *context->pass;
        const int64_t now = pass.head_line;
        bool prints = false;
        for (int32_t j = 0; j < pass.entry_count; ++j) {
            const PASS_ENTRY_STRUCT_tag& e = pass.entries[j];
            if (e.flags & PASS_ENTRY_BLANK) continue;
            prints = true;
            // The columns of a printing nozzle must be extractable with its mask.
            if ((pass.pass_mask != 0xFFFF || e.mask != 0xFFFF) && !can_extract(e.mask))
                return fail(context, WEAVE_ERR_RULE);
        }
        if (prints) {
            // The paper only moves forward.
            if (now < last_printing) return fail(context, WEAVE_ERR_PLAN);
            last_printing = now;
        }
        stalled = now == last_head ? stalled + 1 : 0;
        last_head = now;
        if (stalled > kTrialMaxStalledSteps) return fail(context, WEAVE_ERR_PLAN);
        return 1;
    };
    // Lines go in one at a time; when a line finds no free slot, the passes
    // that free one are planned here, so that every pass meets the checks.
    for (int32_t line = 0; line < mode.page_lines; ++line) {
        LINE_BLOCK_STRUCT_tag block{};
        block.first_line = line;
        block.line_count = 1;
        while (!put_block(context, block, 0, 1)) {
            if (context->pass_state.error != WEAVE_ERR_NO_SLOT || !step()) {
                if (context->pass_state.error == WEAVE_OK) context->pass_state.error = WEAVE_ERR_PLAN;
                return 0;
            }
        }
    }
    context->head.end_flag = 1;
    while (step()) {
    }
    if (context->pass_state.error != WEAVE_ERR_PAGE_DONE || !all_slots_free(context))
        return fail(context, WEAVE_ERR_PLAN);
    return planner::restart_page(context);
}

int put_lines(WEAVE_CONTEXT_STRUCT_tag* context, const RASTER_INPUT_STRUCT_tag* input, int end,
              int may_print, int blank) {
    if (context == nullptr || context->head.put_refused) return 0;
    if (end != 0) return weave_drain_page(context, may_print);
    if (input == nullptr || input->data == nullptr) return 0;
    LINE_BLOCK_STRUCT_tag block{};
    if (const LINE_BLOCK6_STRUCT_tag* small = LineBlock6Of(*input)) {
        block.leading_blank_bytes = small->leading_blank_bytes;
        block.bytes_per_row = small->bytes_per_row;
        block.first_line = small->first_line;
        block.line_count = small->line_count;
        for (int p = 0; p < 6; ++p) block.planes[p] = small->planes[p];
    } else if (const LINE_BLOCK_STRUCT_tag* full = LineBlockOf(*input)) {
        block = *full;
    } else {
        return 0;
    }
    return put_block(context, block, may_print, blank);
}

int set_option(WEAVE_CONTEXT_STRUCT_tag* context, TAG_OPTION selector, long value) {
    if (context == nullptr) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    switch (selector) {
        case OPTION_FLAG:
            context->head.option_flag = value != 0 ? 1 : 0;
            return 1;
        case OPTION_OUTPUT_X: {
            if (!context->head.hpos_flag || context->head.mirror) return 0;
            if (value < 0 || static_cast<unsigned long>(value) > UINT32_MAX) return 0;
            int32_t positioned = 0;
            int32_t left_bits = 0;
            if (!weave_split_output_x(context, context->layouts[ZONE_BODY].packing,
                                      static_cast<uint32_t>(value), &positioned, &left_bits))
                return 0;
            mode.output_x = positioned;
            mode.left_bit_offset = left_bits;
            return 1;
        }
        case OPTION_LIMIT_LINE:
            if (value < std::numeric_limits<int32_t>::min() ||
                value > std::numeric_limits<int32_t>::max())
                return 0;
            mode.limit_line = static_cast<int32_t>(value);
            return 1;
        case OPTION_FIRST_RIGHT_BLANK: {
            if (value < 0 || mode.bits_per_pixel < 1 || mode.bits_per_pixel > 8) return 0;
            const int64_t dots = (int64_t{value} + 7) / 8 * 8;
            const int64_t bytes = dots / (8 / mode.bits_per_pixel);
            if (bytes > mode.line_bytes) return 0;
            context->options.first_right_blank = static_cast<int32_t>(bytes);
            return 1;
        }
        default:
            return 0;
    }
}

int get_info(WEAVE_CONTEXT_STRUCT_tag* context, TAG_INFO selector, void* buffer, long size) {
    if (context == nullptr || buffer == nullptr || size <= 0) return 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    const void* value = &u16;
    long needed = sizeof u16;
    switch (selector) {
        case INFO_TOP_OFFSET:
            u16 = context->mode.top_offset;
            break;
        case INFO_SECOND_OFFSET:
            u16 = static_cast<uint16_t>(context->mode.second_offset);
            break;
        case INFO_NOMINAL_LINES:
            u32 = static_cast<uint32_t>(context->saved.nominal_page_lines);
            value = &u32;
            needed = sizeof u32;
            break;
        case INFO_BYTE_LIST:
            u16 = context->mode.byte_list.bytes[0];
            break;
        case INFO_RECORD_BYTE:
            u16 = context->mode.record_byte;
            break;
        default:
            return 0;
    }
    // The caller's buffer must hold the whole value.
    if (size < needed) return 0;
    std::memcpy(buffer, value, static_cast<size_t>(needed));
    return 1;
}

// Largest raster block of the zones that have passes, in bytes: packed line
// bytes x the nozzle lines of a block.
uint64_t largest_block(const WEAVE_CONTEXT_STRUCT_tag* context) {
    uint64_t largest = 0;
    const uint64_t line_bytes = static_cast<uint64_t>(context->mode.line_bytes);
    for (int z = 0; z < kWeaveZones; ++z) {
        if (context->zones[z].pass_count < 1) continue;
        const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
        if (layout.packing < 1) continue;
        const uint64_t packed = (line_bytes + static_cast<uint64_t>(layout.packing) - 1) /
                                static_cast<uint64_t>(layout.packing);
        int64_t lines = 0;
        for (int32_t part : layout.parts) lines += part;
        if (lines < 0) continue;
        const uint64_t block = packed * static_cast<uint64_t>(lines);
        if (block > largest) largest = block;
    }
    return largest;
}

}  // namespace

WEAVE_TABLE_PROVIDER_STRUCT_tag weave_builtin_tables() {
    return WEAVE_TABLE_PROVIDER_STRUCT_tag{builtin_table, builtin_table_size, nullptr};
}

namespace planner {

// Page start: the saved zones, every slot free, then the first pass.
int restart_page(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (!zones_restore(context)) return 0;
    slots_mark_all_free(context);
    return weave_start_page(context);
}

}  // namespace planner

void weave_destroy(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context == nullptr) return;
    slots_free(context);
    zones_free(context);
    if (context->pass != nullptr) {
        if (context->pass->entries != nullptr) buf_free(context->pass->entries);
        buf_free(context->pass);
        context->pass = nullptr;
    }
    // The host block belongs to the caller.
    context->host = nullptr;
    buf_free(context);
}

namespace {

// Open arguments of the same page with its nominal lines and its
// descriptor's page lines moved by `delta` lines (a long page stays as much
// longer, a descriptor shorter than the nominal page stays refused).  The
// storage holds the moved descriptor; false for a descriptor of an unknown
// kind or a length out of range.
struct MovedPage {
    WEAVE_OPEN_STRUCT_tag args;
    PAGE_INFO0_STRUCT_tag info0;
    PAGE_INFO1_STRUCT_tag info1;
    PAGE_INFO_STRUCT_tag page;
};
bool move_page(const WEAVE_OPEN_STRUCT_tag& args, int64_t delta, MovedPage* out) {
    *out = MovedPage{};
    out->args = args;
    out->args.nominal_page_lines = args.nominal_page_lines + delta;
    if (out->args.nominal_page_lines < 0) return false;
    if (args.page == nullptr || args.page->data == nullptr) return true;
    out->page = *args.page;
    int32_t* lines = nullptr;
    if (const PAGE_INFO0_STRUCT_tag* given0 = PageInfo0Of(*args.page)) {
        out->info0 = *given0;
        lines = &out->info0.page_lines;
        out->page.data = &out->info0;
    } else if (const PAGE_INFO1_STRUCT_tag* given1 = PageInfo1Of(*args.page)) {
        out->info1 = *given1;
        lines = &out->info1.page_lines;
        out->page.data = &out->info1;
    } else {
        return false;
    }
    if (!weave::fits_int32(int64_t{*lines} + delta)) return false;
    *lines = static_cast<int32_t>(*lines + delta);
    out->args.page = &out->page;
    return true;
}

// The length a long page is tried at: the page less whole body periods,
// with the top transition, several periods of body and the bottom
// transition left.  The body repeats period after period and the bottom is
// placed from the page end, so the plan of the shorter page is the plan of
// the page with those periods taken out of its body: it plans exactly when
// the page does.  The page's own length when nothing can be taken out.
int64_t trial_length(WEAVE_CONTEXT_STRUCT_tag* context) {
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    // Only interleaved pages are planned at open (see plan_trial).
    if (mode.weave_kind != 1 || context->head.window_mode || mode.page_lines < 1) return mode.page_lines;
    const int64_t period = body_period(context).lines;
    if (period < 1) return mode.page_lines;
    const int64_t head = int64_t{mode.nozzle_pitch} * layouts_max_nozzles(context);
    // The top reaches about a head height into the page and the bottom
    // starts about a head height before its end; the body between them
    // keeps at least two head heights and two periods.
    int64_t reserve = 4 * head + 2 * period + std::max<int64_t>(mode.first_printable_line, 0) +
                      std::max<int64_t>(mode.bottom_margin, 0) + std::max<int64_t>(mode.vertical_base, 0) +
                      std::max<int64_t>(mode.top_offset, 0);
    reserve += std::max<int64_t>(context->zones[ZONE_BODY].start_line, 0);
    if (int64_t{mode.page_lines} - reserve < period) return mode.page_lines;
    const int64_t periods = (int64_t{mode.page_lines} - reserve) / period;
    return int64_t{mode.page_lines} - periods * period;
}

}  // namespace

WEAVE_CONTEXT_STRUCT_tag* weave_open_page(const WEAVE_OPEN_STRUCT_tag& args,
                                          const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables, bool shorten) {
    auto* context = static_cast<WEAVE_CONTEXT_STRUCT_tag*>(buf_alloc(sizeof(WEAVE_CONTEXT_STRUCT_tag)));
    if (context == nullptr) return nullptr;
    context->tables = tables;
    context->host = args.host;
    bool ok = args.host != nullptr && build_context(context, args);
    if (ok) {
        const int64_t lines = shorten ? trial_length(context) : context->mode.page_lines;
        MovedPage shorter;
        if (lines < context->mode.page_lines &&
            move_page(args, lines - context->mode.page_lines, &shorter)) {
            shorter.args.trial_only = true;
            WEAVE_CONTEXT_STRUCT_tag* trial = weave_open_page(shorter.args, tables, false);
            ok = trial != nullptr;
            if (trial != nullptr) {
                context->trial_steps = trial->trial_steps;
                context->trial_lines = trial->trial_lines;
                weave_destroy(trial);
            }
        } else {
            ok = plan_trial(context);
        }
    }
    if (!ok) {
        weave_destroy(context);
        return nullptr;
    }
    return context;
}

namespace {

WEAVE_CONTEXT_STRUCT_tag* open_page(const WEAVE_OPEN_STRUCT_tag& args,
                                    const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables) {
    return weave_open_page(args, tables, true);
}

// The open of a page whose nominal lines grow to `lines`.
WEAVE_CONTEXT_STRUCT_tag* open_lengthened(const WEAVE_OPEN_STRUCT_tag& args,
                                          const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables,
                                          int32_t lines) {
    if (lines <= args.nominal_page_lines) return open_page(args, tables);
    MovedPage longer;
    if (!move_page(args, lines - args.nominal_page_lines, &longer)) return nullptr;
    return open_page(longer.args, tables);
}

}  // namespace

int weave_open(WEAVE_CONTEXT_STRUCT_tag** out, const WEAVE_OPEN_STRUCT_tag& args,
               const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables) {
    if (out == nullptr) return 0;
    *out = open_page(args, tables);
    if (*out != nullptr) return 1;
    // A page shorter than its weave can place passes on -- a label, a small
    // image -- is planned as a longer page the weave can plan, of at most
    // kShortPageLines lines: the lines past its end are never stored and
    // print nothing, and passes that print nothing are not sent, so the page
    // prints as it is.
    // Pages that open as they are never come here, so their streams do not
    // change.
    if (args.nominal_page_lines < 1 || args.nominal_page_lines >= kShortPageLines) return 0;
    // Lengths double until one plans, then a binary search between the
    // last length that failed and the first that planned; every length
    // answered was planned in full.  (Plannable lengths need not be
    // contiguous, so the answer is a short plannable page, not always the
    // shortest.)
    WEAVE_OPEN_STRUCT_tag trial = args;
    trial.trial_only = true;
    auto plannable = [&](int32_t lines) {
        WEAVE_CONTEXT_STRUCT_tag* context = open_lengthened(trial, tables, lines);
        const bool planned = context != nullptr;
        weave_destroy(context);
        return planned;
    };
    int32_t fails = static_cast<int32_t>(args.nominal_page_lines);
    int32_t plans = fails;
    do {
        if (plans >= kShortPageLines) return 0;
        fails = plans;
        plans = std::min(kShortPageLines, std::max(2 * plans, 64));
    } while (!plannable(plans));
    while (plans - fails > 1) {
        const int32_t mid = fails + (plans - fails) / 2;
        (plannable(mid) ? plans : fails) = mid;
    }
    *out = open_lengthened(args, tables, plans);
    return *out != nullptr ? 1 : 0;
}

// The memory plan's fixed terms.  The swap size is rounded in whole
// 64 KiB blocks after adding kSwapRoundingAddend, which is 199 bytes more
// than a plain round-up would add; callers size their swap by it, so it
// stays as it is.
constexpr uint64_t kPlanContextExtraBytes = 68;   // added to the context record
constexpr uint64_t kPlanFixedExtraBytes = 96;     // beside the line and packed buffers
constexpr uint64_t kPlanBytesPerNozzle = 16;      // per nozzle of the largest layout
constexpr uint64_t kSwapBlockBytes = 65536;
constexpr uint64_t kSwapRoundingAddend = 65735;

int weave_memory_sizes(const WEAVE_OPEN_STRUCT_tag& args,
                       const WEAVE_TABLE_PROVIDER_STRUCT_tag& tables, bool with_bottom,
                       unsigned long sizes[4]) {
    if (sizes == nullptr) return 0;
    WEAVE_CONTEXT_STRUCT_tag* context = nullptr;
    if (!weave_open(&context, args, tables)) return 0;
    const PRINT_MODE_STRUCT_tag& mode = context->mode;
    const uint64_t pitch = static_cast<uint64_t>(mode.nozzle_pitch);
    const uint64_t line = static_cast<uint64_t>(mode.planes) * static_cast<uint64_t>(mode.line_bytes) +
                          static_cast<uint64_t>(mode.slot_pad);
    const uint64_t q = line / pitch;
    const uint64_t nozzles = static_cast<uint64_t>(layouts_max_nozzles(context));
    // Sizes of this platform's records: they differ between 32- and 64-bit
    // builds.
    const uint64_t slot_record = sizeof(LINE_SLOT_STRUCT_tag);
    const uint64_t context_bytes = sizeof(WEAVE_CONTEXT_STRUCT_tag) + kPlanContextExtraBytes;
    uint64_t slots = nozzles * pitch;
    if (with_bottom) {
        int64_t needed = 0;
        if (!slots_needed(context, &needed) || needed < 0) {
            weave_destroy(context);
            return 0;
        }
        slots = static_cast<uint64_t>(needed);
    }
    const uint64_t fixed = (line >> 3) + line + slot_record * slots + context_bytes +
                           ((2 * q) >> 3) + 2 * q + kPlanFixedExtraBytes + kPlanBytesPerNozzle * nozzles;
    const uint64_t values[4] = {
        fixed + slots * line,
        fixed + slot_record * slots + nozzles * line,
        fixed,
        (largest_block(context) * pitch + kSwapRoundingAddend) / kSwapBlockBytes * kSwapBlockBytes,
    };
    weave_destroy(context);
    for (uint64_t v : values)
        if (v > ULONG_MAX) return 0;
    for (int i = 0; i < 4; ++i) sizes[i] = static_cast<unsigned long>(values[i]);
    return 1;
}

int weave_open_kept(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres,
                    TAG_MEDIA media, uint32_t flags, uint32_t output_x, uint32_t bytes_per_line,
                    long nominal_page_lines, HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag* page,
                    KeptSlotMemory* kept) {
    try {
        WEAVE_OPEN_STRUCT_tag args{head, hres, vres, media, flags, output_x, bytes_per_line,
                                   nominal_page_lines, host, page};
        args.kept = kept;
        return weave_open(context, args, weave_builtin_tables());
    } catch (...) {
        if (context != nullptr) *context = nullptr;
        return 0;
    }
}

}  // namespace inkdrv

using inkdrv::WEAVE_OPEN_STRUCT_tag;

extern "C" {

int QV_Open2(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres,
             TAG_MEDIA media, uint32_t flags, uint32_t output_x, uint32_t bytes_per_line,
             long nominal_page_lines, HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag* page) {
    return inkdrv::weave_open_kept(context, head, hres, vres, media, flags, output_x, bytes_per_line,
                                   nominal_page_lines, host, page, nullptr);
}

int QV_Open(WEAVE_CONTEXT_STRUCT_tag** context, TAG_HEAD head, uint16_t hres, uint16_t vres,
            TAG_MEDIA media, uint16_t flags, uint16_t output_x, uint16_t bytes_per_line,
            long nominal_page_lines, HOST_BLOCK_STRUCT_tag* host) {
    return QV_Open2(context, head, hres, vres, media, flags, output_x, bytes_per_line,
                    nominal_page_lines, host, nullptr);
}

int QV_PutLines(WEAVE_CONTEXT_STRUCT_tag* context, const RASTER_INPUT_STRUCT_tag* input, int end,
                int may_print, int blank) {
    try {
        return inkdrv::put_lines(context, input, end, may_print, blank);
    } catch (...) {
        return 0;
    }
}

int QV_PutBlock(WEAVE_CONTEXT_STRUCT_tag* context, const LINE_BLOCK6_STRUCT_tag* block, int end,
                int may_print, int blank) {
    RASTER_INPUT_STRUCT_tag input{};
    input.kind = 0;
    input.data = block;
    return QV_PutLines(context, &input, end, may_print, blank);
}

int QV_Close(WEAVE_CONTEXT_STRUCT_tag* context) {
    try {
        inkdrv::weave_destroy(context);
    } catch (...) {
    }
    return 1;
}

int QV_SetOption(WEAVE_CONTEXT_STRUCT_tag* context, TAG_OPTION selector, long value) {
    try {
        return inkdrv::set_option(context, selector, value);
    } catch (...) {
        return 0;
    }
}

int QV_GetInfo(WEAVE_CONTEXT_STRUCT_tag* context, TAG_INFO selector, void* buffer, long size) {
    try {
        return inkdrv::get_info(context, selector, buffer, size);
    } catch (...) {
        return 0;
    }
}

// The sizes depend on the size of the context and slot records of this
// platform, so a 64-bit build reports larger figures than a 32-bit one.
int QV_MemSize(TAG_HEAD head, uint16_t hres, uint16_t vres, TAG_MEDIA media, uint32_t flags,
               uint32_t bytes_per_line, HOST_BLOCK_STRUCT_tag* host, const PAGE_INFO_STRUCT_tag* page,
               unsigned long sizes[4]) {
    try {
        const WEAVE_OPEN_STRUCT_tag args{head, hres, vres, media, flags, 0, bytes_per_line,
                                         0, host, page};
        return inkdrv::weave_memory_sizes(args, inkdrv::weave_builtin_tables(), false, sizes);
    } catch (...) {
        return 0;
    }
}

int QV_MemSize2(TAG_HEAD head, uint16_t hres, uint16_t vres, TAG_MEDIA media, uint32_t flags,
                uint32_t bytes_per_line, long nominal_page_lines, HOST_BLOCK_STRUCT_tag* host,
                const PAGE_INFO_STRUCT_tag* page, unsigned long sizes[4]) {
    try {
        const WEAVE_OPEN_STRUCT_tag args{head, hres, vres, media, flags, 0, bytes_per_line,
                                         nominal_page_lines, host, page};
        return inkdrv::weave_memory_sizes(args, inkdrv::weave_builtin_tables(), true, sizes);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"

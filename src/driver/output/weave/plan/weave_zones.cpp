// Zones of a weaved page: loading, initialisers, body start, bounds, page
// window and the saved zone state.
#include "driver/output/weave/plan/weave_zones.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "driver/foundation/memory/memory.h"
#include "driver/output/weave/emit/dot_masks.h"
#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/plan/weave_planner_internal.h"
#include "driver/resources/weave/weave_tables.h"

namespace inkdrv {

namespace {

using weave::fail;
using weave::feed;
using weave::feed_sum;
using weave::fits_int32;
using weave::kFeedBody;
using weave::kFeedNone12;
using weave::kFeedNone9;
using weave::kFeed1;
using weave::kFeedPhaseStep;
using weave::kFeedPreviousZone;
using weave::kFeedSequence;
using weave::kRuleDefault;
using weave::kTopStartDerived;

// Values of a zone row of table 1 read unconditionally, and of table 105.
constexpr int kZoneRowMinLength = 16;
constexpr int kBottomRowMinLength = 8;
// Values of a row of table 106 that are read.
constexpr int kZoneTableMinColumns = 13;

// Second ids with a meaning of their own.
constexpr int32_t kSecondNone = -1;
constexpr int32_t kSecondFullPage = -1001;   // the long page becomes the nominal page
constexpr int32_t kSecondFullPage4 = -1002;  // the same, with the body's feed at the bottom

// Rule values of the body: search for its first pass.
constexpr int32_t kBodySearch1 = -1;
// Treated just like -1: zones_body_start searches for either value. Any other rule value, other
// negatives included, is a plain distance from the head line of the top transition's last pass.
constexpr int32_t kBodySearch400 = -400;

// The body-start search works on at most this many passes.
constexpr int32_t kMaxSearchPasses = 256;

int store_line(WEAVE_CONTEXT_STRUCT_tag* context, int32_t* field, int64_t value) {
    return weave::store_int32(context, value, field, WEAVE_ERR_RULE);
}

// Nothing here knows how long the row is, so the caller must have compared its length with the
// highest index it reads.
int16_t row_value(const uint8_t* row, int index) { return weave_value(row, static_cast<size_t>(index)); }

// A negative value is a feed code without a sequence; any other value is a
// feed sequence id taken in turn.
void set_feed(ZONE_STRUCT_tag& zone, int32_t value) {
    // Zero counts as a sequence id: a value of 7 gives kFeedSequence with id 7, and 0 gives
    // kFeedSequence with id 0. The id of -1 in the negative case makes ensure_feeds load nothing.
    if (value < 0) {
        zone.feed_code = value;
        zone.feeds.id = -1;
    } else {
        zone.feed_code = kFeedSequence;
        zone.feeds.id = value;
    }
}

// Frees a feed or mask sequence's values.
template <typename Seq>
void free_sequence(Seq& seq) {
    // The null pointer lets the same sequence be freed again without harm, as free_saved does
    // after a failed save. The id is kept, so the values can be loaded again from it.
    if (seq.values != nullptr) buf_free(seq.values);
    seq.values = nullptr;
    seq.count = 0;
}

// A zone with nothing loaded: no sequences, no passes.
void clear_zone(ZONE_STRUCT_tag& zone, int z) {
    // The sequences must be freed before the memset, which would otherwise wipe the last pointers
    // to them. This also means that a zone must hold null or owned pointers when it gets here, not
    // raw memory.
    free_sequence(zone.feeds);
    free_sequence(zone.masks);
    std::memset(&zone, 0, sizeof zone);
    zone.zone = z;
    // Zero is a valid sequence id, so the zeroed record needs -1 to say that it has no sequence.
    zone.feeds.id = -1;
    zone.masks.id = -1;
    // The top transition's passes follow the body's line positions.
    zone.rule_zone = (z == ZONE_TOP_TRANSITION) ? ZONE_BODY : z;
}

void clear_layout(ZONE_LAYOUT_STRUCT_tag& layout) {
    // Column tables are built after loading; nothing is owned yet.
    std::memset(&layout, 0, sizeof layout);
    // Here -1 means not given, and derive_layout then works the value out. A zero left by the
    // memset would be taken as a given count and fail the range check of 1 to 8.
    layout.phases_given = -1;
    layout.packing_override = -1;
}

// Column phases, packing factor, pitch and weave id of a loaded layout.
int derive_layout(WEAVE_CONTEXT_STRUCT_tag* context, ZONE_LAYOUT_STRUCT_tag& layout,
                  int32_t weave_id) {
    // Works on parts that are already loaded and must run before anything reads phases, packing or
    // pitch. A refusal returns 0 without an error code.
    const int32_t* parts = layout.parts;
    for (int i = 0; i < 5; ++i)
        if (parts[i] < 0 || parts[i] > kWeaveLineTable) return 0;
    // A count given by the row wins; otherwise the phases follow from how often parts[0] fits into
    // parts[1], plus one. With parts 32 and 96 that is 96 / 32 + 1 = 4, and with 30 and 100 also 3
    // + 1 = 4. The test for zero guards the division and lets the all-zero layout of an empty
    // bottom edge pass with one phase.
    if (layout.phases_given != -1) {
        layout.phases = layout.phases_given;
    } else if (parts[0] == 0 || parts[0] > parts[1]) {
        layout.phases = 1;
    } else {
        layout.phases = parts[1] / parts[0] + 1;
    }
    // The order sets the precedence: packing starts equal to the phases, the two-phase media case
    // lowers it to 1, and an override from the row replaces both.
    layout.packing = layout.phases;
    if (weave_id < 108 && context->mode.media == 1 && layout.phases == 2) layout.packing = 1;
    if (layout.packing_override != -1) layout.packing = layout.packing_override;
    layout.pitch = context->mode.nozzle_pitch;
    layout.weave_id = weave_id;
    // Phases and packing index the 8 x 8 column-table grids.
    if (layout.phases < 1 || layout.phases > 8) return 0;
    if (layout.packing < 1 || layout.packing > 8) return 0;
    return 1;
}

// Table 1 row of the weave id: body layout and zones 1 to 3.
int load_zone_row(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id) {
    const uint8_t* table = weave_table(context, kWeaveZoneRows);
    const size_t bytes = weave_table_size(context, kWeaveZoneRows);
    if (table == nullptr || weave_id < 0 || weave_id >= kWeaveZoneRowCount) return 0;
    int n = 0;
    const uint8_t* row = weave_row(table, bytes, weave_id, &n);
    if (row == nullptr || n < kZoneRowMinLength) return 0;

    ZONE_STRUCT_tag& top = context->zones[ZONE_TOP_TRANSITION];
    ZONE_STRUCT_tag& body = context->zones[ZONE_BODY];
    ZONE_STRUCT_tag& bottom = context->zones[ZONE_BOTTOM_TRANSITION];
    ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[ZONE_BODY];

    // The fifth part is not next to these four: it is value 12 of the row, where -1 stands for 0.
    for (int i = 0; i < 4; ++i) layout.parts[i] = row_value(row, i);
    set_feed(top, row_value(row, 4));
    top.masks.id = row_value(row, 5);
    const int32_t body_feed = row_value(row, 6);
    // Unlike in set_feed, -1 is the one value that means no sequence here. Any other number is
    // taken as a sequence id and has to be found in the feed list later.
    if (body_feed == -1) {
        body.feed_code = kFeedBody;
        body.feeds.id = -1;
    } else {
        body.feed_code = kFeedSequence;
        body.feeds.id = body_feed;
    }
    body.masks.id = row_value(row, 7);
    set_feed(bottom, row_value(row, 8));
    bottom.masks.id = row_value(row, 9);
    bottom.rule_value = row_value(row, 10);
    layout.phases_given = row_value(row, 11);
    const int32_t part5 = row_value(row, 12);
    layout.parts[4] = part5 == -1 ? 0 : part5;
    layout.packing_override = row_value(row, 13);

    // An open count lets the planner run the body until its next head line would reach the start
    // of the bottom transition, instead of counting passes. The bottom transition's start must
    // therefore be set before the first pass.
    body.pass_count = ZONE_PASSES_OPEN;
    body.rule_value = row_value(row, 14);
    top.rule_value = kRuleDefault;
    const int32_t top_passes = row_value(row, 15);
    // A derived count is a marker, not a number: init_top replaces it with phases x pitch. A count
    // of 0 is kept and means that the page has no top transition.
    top.pass_count = top_passes == -1 ? ZONE_PASSES_DERIVED : top_passes;
    bottom.pass_count = ZONE_PASSES_DERIVED;

    // The option tail, only in rows longer than 16 values.
    if (n > 16) {
        // The row can replace option bits that are already set but cannot switch them on: when
        // they are zero, they stay zero. Unlike in the values after it, -1 leaves the field as it
        // was.
        const int32_t bits = row_value(row, 16);
        if (bits != -1 && context->head.option_bits != 0) context->head.option_bits = bits;
    }
    // Each optional value has its own length test, since a row may stop after any of them. A row
    // of 18 values sets the window mode and leaves the vertical base and bottom margin at the
    // zeros zones_load stored.
    if (n > 17) {
        const int32_t window = row_value(row, 17);
        context->head.window_mode = window == -1 ? 0 : window;
    }
    if (n > 18) {
        const int32_t base = row_value(row, 18);
        context->mode.vertical_base = base == -1 ? 0 : base;
    }
    if (n > 19) {
        const int32_t margin = row_value(row, 19);
        context->mode.bottom_margin = margin == -1 ? 0 : margin;
    }
    return 1;
}

// Bottom-edge row of table 105, or the empty bottom edge.
int load_bottom_row(WEAVE_CONTEXT_STRUCT_tag* context, int32_t second_id, bool has_row) {
    ZONE_STRUCT_tag& edge = context->zones[ZONE_BOTTOM_EDGE];
    ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[ZONE_BOTTOM_EDGE];
    // The empty edge is still a valid zone: its zero parts pass derive_layout with one phase, and
    // its pass count of 0 makes the planner step over it.
    if (!has_row) {
        for (int i = 0; i < 4; ++i) layout.parts[i] = 0;
        edge.feeds.id = -1;
        edge.masks.id = -1;
        edge.rule_value = 0;
        layout.packing_override = -1;
        edge.pass_count = 0;
        return 1;
    }
    const uint8_t* table = weave_table(context, kWeaveBottomRows);
    const size_t bytes = weave_table_size(context, kWeaveBottomRows);
    if (table == nullptr || second_id < 0 || second_id >= kWeaveBottomRowCount) return 0;
    int n = 0;
    const uint8_t* row = weave_row(table, bytes, second_id, &n);
    if (row == nullptr || n < kBottomRowMinLength) return 0;
    for (int i = 0; i < 4; ++i) layout.parts[i] = row_value(row, i);
    edge.feeds.id = row_value(row, 4);
    edge.masks.id = row_value(row, 5);
    edge.rule_value = row_value(row, 6);
    layout.packing_override = row_value(row, 7);
    layout.phases_given = -1;
    edge.pass_count = ZONE_PASSES_OPEN;
    return 1;
}

// The zone row must be read first, because the second id may then replace the bottom transition's
// feed code that the row has just set. The layouts are derived last, once their parts are
// complete.
int load_from_rows(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id, int32_t second_id) {
    if (!load_zone_row(context, weave_id)) return 0;

    PRINT_MODE_STRUCT_tag& mode = context->mode;
    HEAD_PARAM_STRUCT_tag& head = context->head;
    bool has_row = false;
    if (!head.long_page) {
        mode.extra_bottom_lines = 0;
    } else if (second_id == kSecondFullPage4 || second_id == kSecondFullPage) {
        // With kFeedBody at the bottom, zones_bounds puts the start of the bottom transition at
        // the page end, so the body keeps running down to there. This applies only when no extra
        // bottom lines are asked for.
        if (second_id == kSecondFullPage4 && mode.extra_bottom_lines == 0)
            context->zones[ZONE_BOTTOM_TRANSITION].feed_code = kFeedBody;
        // With both lengths equal there is no stretch below the nominal page left for a bottom
        // edge, so the page is no longer treated as long.
        mode.nominal_page_lines = mode.page_lines;
        head.long_page = 0;
    } else if (second_id == kSecondNone) {
        has_row = false;
    } else if (second_id >= 0 && second_id < kWeaveBottomRowCount) {
        has_row = true;
    } else {
        return 0;
    }
    if (!load_bottom_row(context, second_id, has_row)) return 0;

    if (!derive_layout(context, context->layouts[ZONE_BODY], weave_id)) return 0;
    if (!derive_layout(context, context->layouts[ZONE_BOTTOM_EDGE], second_id)) return 0;
    // Both transitions print with the body's nozzles, so they take its layout whole, phases and
    // pitch included; the copies must come after derive_layout. They must also come before column
    // tables are built, or several layouts would hold the same tables and zones_free would free
    // them more than once.
    context->layouts[ZONE_BOTTOM_TRANSITION] = context->layouts[ZONE_BODY];
    context->layouts[ZONE_TOP_TRANSITION] = context->layouts[ZONE_BOTTOM_TRANSITION];
    // From here on the flag says that a bottom-edge row was really loaded, not just that the page
    // is long; init_bottom_edge relies on that.
    head.long_page = has_row ? 1 : 0;
    return 1;
}

int load_from_table106(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id) {
    const uint8_t* list = weave_table(context, kWeaveZoneTables);
    const size_t bytes = weave_table_size(context, kWeaveZoneTables);
    if (list == nullptr) return 0;
    int rows = 0;
    int columns = 0;
    const uint8_t* t = weave_find_zone_table(list, bytes, weave_id, &rows, &columns);
    if (t == nullptr || rows < kWeaveZones || columns < kZoneTableMinColumns) return 0;
    for (int z = 0; z < kWeaveZones; ++z) {
        // Rows follow each other without a header and each value takes two bytes: with 13 columns,
        // the row of zone 2 starts 2 x 2 x 13 = 52 bytes into the table.
        const uint8_t* row = t + 2 * static_cast<size_t>(z) * static_cast<size_t>(columns);
        ZONE_STRUCT_tag& zone = context->zones[z];
        ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
        for (int i = 0; i < 5; ++i) layout.parts[i] = row_value(row, i);
        layout.phases_given = row_value(row, 5);
        set_feed(zone, row_value(row, 6));
        zone.masks.id = row_value(row, 7);
        layout.packing_override = row_value(row, 8);
        const int32_t passes = row_value(row, 9);
        // Two negative values are markers: -1 asks the zone initialiser to work out the count, -2
        // leaves the zone open. Any other value is the count itself.
        zone.pass_count = passes == -1   ? ZONE_PASSES_DERIVED
                          : passes == -2 ? ZONE_PASSES_OPEN
                                         : passes;
        zone.rule_value = row_value(row, 10);
        // The vertical base and bottom margin belong to the whole page although each row carries
        // them, so the row of the last zone decides.
        const int32_t base = row_value(row, 11);
        context->mode.vertical_base = base == -1 ? 0 : base;
        const int32_t margin = row_value(row, 12);
        context->mode.bottom_margin = margin == -1 ? 0 : margin;
        if (!derive_layout(context, layout, weave_id)) return 0;
    }
    return 1;
}

// Feed sequence of a zone, unless it is already there.
int ensure_feeds(WEAVE_CONTEXT_STRUCT_tag* context, int z) {
    // Values that are already loaded are kept, so a zone can be initialised again without reading
    // the list a second time. A feed code without a sequence has id -1 and needs nothing.
    ZONE_STRUCT_tag& zone = context->zones[z];
    if (zone.feeds.id == -1 || zone.feeds.values != nullptr) return 1;
    return zone_load_feeds(context, &zone.feeds, zone.feeds.id);
}

// Common end of every zone initialiser.
int finish_zone(WEAVE_CONTEXT_STRUCT_tag* context, int z, int rule_zone) {
    // Masks are loaded here rather than with the rows because their expansion depends on the
    // phases of the layout, which must be derived by then. Whoever changes masks.id has to do it
    // before this call.
    ZONE_STRUCT_tag& zone = context->zones[z];
    if (!zone_load_masks(context, &zone.masks, zone.masks.id, context->layouts[z].phases))
        return 0;
    // Line positions are read through the rule zone: build_line_table starts at that zone's start
    // line and uses its feeds, and bottom_drop leaves nozzles to it when it lies further down the
    // page.
    zone.rule_zone = rule_zone;
    return 1;
}

// An order entry that names no valid plane counts as no offset instead of reading outside the
// array.
int32_t first_plane_offset(const WEAVE_CONTEXT_STRUCT_tag* context) {
    const int32_t plane = context->mode.plane_order[0];
    if (plane < 0 || plane >= kWeaveMaxPlanes) return 0;
    return context->mode.vertical_offset[plane];
}

// Top edge (z = 0) and top transition (z = 1).  `after_top_edge`: the top
// transition of a six-zone page starts where the top edge's passes end.
int init_top(WEAVE_CONTEXT_STRUCT_tag* context, int z, int rule_zone, bool after_top_edge) {
    ZONE_STRUCT_tag& zone = context->zones[z];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    if (!ensure_feeds(context, z)) return 0;

    int64_t start = 0;
    // A start line the mode record gives is a head line of the page itself;
    // only a start derived from the feeds is counted from the first
    // printable line.
    bool given_start = false;
    // The code of the top transition decides for the top edge as well, so one value switches off
    // both zones.
    const int32_t top_code = context->zones[ZONE_TOP_TRANSITION].feed_code;
    if (top_code == kFeedNone9 || top_code == kFeedNone12) {
        zone.pass_count = 0;
    } else {
        // One cycle is phases x pitch passes: 2 phases at a pitch of 4 make 8. It is the default
        // pass count, and the top edge measures its start over a full cycle even when its own
        // count differs.
        const int64_t cycle = int64_t{layout.phases} * layout.pitch;
        if (zone.pass_count == ZONE_PASSES_DERIVED) {
            if (!store_line(context, &zone.pass_count, cycle)) return 0;
        }
        const int64_t passes = (z == ZONE_TOP_EDGE) ? cycle - 1 : int64_t{zone.pass_count} - 1;
        int64_t s = 0;
        if (!feed_sum(context, z, 0, passes, &s)) return 0;
        // Negated below, this puts nozzle parts[2], the first one that prints, on line pitch - 1
        // in the last pass counted. With pitch 4, parts[2] = 0 and feeds adding up to 21, the
        // value is 0 + 1 + 21 - 4 = 18. The zone then starts at -18 and that pass has its head on
        // line -18 + 21 = 3.
        start = int64_t{layout.pitch} * layout.parts[2] + 1 + s - layout.pitch;
        // A given start line applies to the first zone of the page only: the top edge on a zone8
        // page, else the top transition. Where neither case fits, the value computed above is
        // replaced further down, by the end of the top edge or by the six-zone rule.
        const int32_t top_start = mode.top_start_line;
        if (top_start == kTopStartDerived) {
            start = -start;
        } else if ((z == ZONE_TOP_TRANSITION && !mode.zone8_page) ||
                   (z == ZONE_TOP_EDGE && mode.zone8_page)) {
            start = top_start;
            given_start = true;
        }
    }
    const int64_t offset = first_plane_offset(context);
    // The planner adds a plane's vertical offset to the line of each nozzle. Taking the first
    // plane's offset off here makes that plane land on the wanted line.
    start -= offset;
    if (!given_start) start += mode.first_printable_line;
    if (z == ZONE_TOP_TRANSITION && after_top_edge) {
        const ZONE_STRUCT_tag& edge = context->zones[ZONE_TOP_EDGE];
        int64_t s = 0;
        if (!feed_sum(context, ZONE_TOP_EDGE, 0, edge.pass_count, &s)) return 0;
        // This is the line the pass after the top edge's last one would have, so the two zones
        // join without a gap. It replaces everything computed above, and the plane offset is
        // already part of the edge's start. The top edge must have been initialised before.
        start = int64_t{edge.start_line} + s;
    }

    // The bits are tested one after another and each may overwrite the start, so a later one wins:
    // with 0x1 and 0x10 both set, the start comes from 0x10 while the feed code set by 0x1 stays.
    const int32_t bits = context->head.option_bits;
    const int32_t step_code = layout.phases < 2 ? kFeed1 : kFeedPhaseStep;
    if (bits & 0x1) {
        start = -offset;
        mode.top_offset = static_cast<uint16_t>(offset);
        zone.feed_code = step_code;
    }
    if (bits & 0x8) {
        start = -offset;
        mode.top_offset = static_cast<uint16_t>(offset);
    }
    if (bits & 0x10) {
        start = -offset - mode.bottom_margin;
        if (!store_line(context, &mode.vertical_base, mode.vertical_base + offset)) return 0;
        mode.top_offset = 0;
    }
    // Coming last, this replaces whatever the given line, the top edge or the option bits
    // produced, for both top zones.
    if (mode.zone_table_six_zones) start = -offset - mode.bottom_margin;
    if (!store_line(context, &zone.start_line, start)) return 0;
    return finish_zone(context, z, rule_zone);
}

// Body (z = 2) and extra zone (z = 5).
int init_open_zone(WEAVE_CONTEXT_STRUCT_tag* context, int z) {
    ZONE_STRUCT_tag& zone = context->zones[z];
    // These zones end at a line and not after a number of passes, so a derived count has nothing
    // to be worked out from. A count given by the table stays in force.
    if (zone.pass_count == ZONE_PASSES_DERIVED) zone.pass_count = ZONE_PASSES_OPEN;
    if (!ensure_feeds(context, z)) return 0;
    return finish_zone(context, z, z);
}

int init_bottom_transition(WEAVE_CONTEXT_STRUCT_tag* context) {
    ZONE_STRUCT_tag& zone = context->zones[ZONE_BOTTOM_TRANSITION];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[ZONE_BOTTOM_TRANSITION];
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    if (context->zones[ZONE_TOP_TRANSITION].feed_code == kFeedNone9) {
        zone.pass_count = 0;
        zone.start_line = 0;
        return finish_zone(context, ZONE_BOTTOM_TRANSITION, ZONE_BOTTOM_TRANSITION);
    }
    if (zone.pass_count == ZONE_PASSES_DERIVED) {
        // One full cycle again: 4 phases at a pitch of 2 give 8 passes.
        if (!store_line(context, &zone.pass_count, int64_t{layout.phases} * layout.pitch)) return 0;
    }
    if (!ensure_feeds(context, ZONE_BOTTOM_TRANSITION)) return 0;
    const int64_t body_nozzles = layout_nozzles(context->layouts[ZONE_BODY]);
    int64_t start = 0;
    if (mode.extra_bottom_lines == 0) {
        start = int64_t{mode.nominal_page_lines} - int64_t{mode.nozzle_pitch} * body_nozzles;
    } else {
        int64_t s = 0;
        if (!feed_sum(context, ZONE_BOTTOM_TRANSITION, 0, int64_t{zone.pass_count} - 1, &s))
            return 0;
        // The extra bottom lines are counted from below the last pass of the zone, with all
        // entries of the pass record and not just the body's nozzles. With 1000 lines, 20 extra,
        // feeds of 30, pitch 4 and 50 entries the start is 1000 - (20 + 30 + 200) = 750. The pass
        // record has to exist by now, since without one the entries count as 0.
        const int64_t entries = context->pass != nullptr ? context->pass->entry_count : 0;
        start = int64_t{mode.nominal_page_lines} -
                (mode.extra_bottom_lines + s + int64_t{mode.nozzle_pitch} * entries);
    }
    if (!store_line(context, &zone.start_line, start)) return 0;
    if (context->head.option_bits & 0x2) {
        mode.second_offset = 0;
        // The default rule value keeps zones_bounds from computing the start line again, so the
        // one stored above stands.
        zone.rule_value = kRuleDefault;
        zone.feed_code = layout.phases < 2 ? kFeed1 : kFeedPhaseStep;
    }
    // The bottom transition goes on with the body's masks whatever id its own row gave. This has
    // to come before finish_zone, which loads the values by this id.
    zone.masks.id = context->zones[ZONE_BODY].masks.id;
    return finish_zone(context, ZONE_BOTTOM_TRANSITION, ZONE_BOTTOM_TRANSITION);
}

int init_bottom_edge(WEAVE_CONTEXT_STRUCT_tag* context) {
    ZONE_STRUCT_tag& zone = context->zones[ZONE_BOTTOM_EDGE];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[ZONE_BOTTOM_EDGE];
    zone.feed_code = kFeedBody;
    // The edge feeds by kFeedBody, so a long page whose bottom row names a feed sequence is
    // refused; no error code is set.
    if (context->head.long_page && zone.feeds.id != -1) return 0;
    const int64_t start = int64_t{context->mode.nominal_page_lines} -
                          int64_t{context->mode.nozzle_pitch} * layout_nozzles(layout);
    if (!store_line(context, &zone.start_line, start)) return 0;
    if (zone.pass_count == ZONE_PASSES_DERIVED) zone.pass_count = ZONE_PASSES_OPEN;
    return finish_zone(context, ZONE_BOTTOM_EDGE, ZONE_BOTTOM_EDGE);
}

// Only the body: one pass pattern from line 0 to the end of the page.
int init_single_zone(WEAVE_CONTEXT_STRUCT_tag* context) {
    ZONE_STRUCT_tag& body = context->zones[ZONE_BODY];
    body.start_line = 0;
    body.pass_count = ZONE_PASSES_OPEN;
    if (!ensure_feeds(context, ZONE_BODY)) return 0;
    return finish_zone(context, ZONE_BODY, ZONE_BODY);
}

}  // namespace

// The pass record needs at least this many entries, because build_pass fails for a zone whose
// layout has more nozzles than entry_count.
int32_t layouts_max_nozzles(const WEAVE_CONTEXT_STRUCT_tag* context) {
    int32_t m = 0;
    for (const ZONE_LAYOUT_STRUCT_tag& layout : context->layouts)
        m = std::max(m, layout_nozzles(layout));
    return m;
}

namespace {

// Loads sequence `id` of list `table` (101 or 102) into `seq`, each value
// through `convert`.  Id -1: no sequence.
template <typename Seq, typename Convert>
int load_sequence(WEAVE_CONTEXT_STRUCT_tag* context, Seq* seq, int32_t id, int table,
                  Convert convert) {
    // The old values go first, so after any failure the sequence has its new id, no values and a
    // count of 0. ensure_feeds would then try to load it again.
    free_sequence(*seq);
    seq->id = id;
    if (id == -1) return 1;
    const uint8_t* list = weave_table(context, table);
    if (list == nullptr) return 0;
    int count = 0;
    const uint8_t* values = nullptr;
    // An empty sequence is refused as well, because passes pick their value modulo the count. A
    // missing list or id returns 0 without an error code, unlike a failed allocation.
    if (!weave_find_sequence(list, weave_table_size(context, table), id, &count, &values) ||
        count < 1)
        return 0;
    using Value = std::remove_pointer_t<decltype(seq->values)>;
    // Feeds and masks are both 16-bit values, hence two bytes for each.
    auto* copy = static_cast<Value*>(buf_alloc(static_cast<long>(count) * 2));
    if (copy == nullptr) return fail(context, WEAVE_ERR_MEMORY);
    for (int i = 0; i < count; ++i) copy[i] = convert(weave_value(values, static_cast<size_t>(i)));
    seq->values = copy;
    seq->count = count;
    return 1;
}

}  // namespace

int zone_load_feeds(WEAVE_CONTEXT_STRUCT_tag* context, FEED_SEQUENCE_STRUCT_tag* seq, int32_t id) {
    return load_sequence(context, seq, id, kWeaveFeedSequences, [](int16_t v) { return v; });
}

int zone_load_masks(WEAVE_CONTEXT_STRUCT_tag* context, MASK_SEQUENCE_STRUCT_tag* seq, int32_t id,
                    int32_t phases) {
    return load_sequence(context, seq, id, kWeaveMaskSequences, [phases](int16_t v) {
        auto mask = static_cast<uint16_t>(v);
        // Below five phases the pattern repeats after 8 columns, so the low byte is copied into
        // the high one: 0x0011 becomes 0x1111. Four masks 0x11, 0x22, 0x44 and 0x88 then add up to
        // 0xFFFF, the value at which the planner takes a line as complete.
        if (phases < 5) mask = static_cast<uint16_t>((mask & 0xFF) | ((mask & 0xFF) << 8));
        return mask;
    });
}

// Fills in records only. Start lines come from zones_initialise and the end lines, limits and line
// tables from zones_bounds, which have to follow in this order. After a failure the zones may be
// partly loaded.
int zones_load(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id, int32_t second_id) {
    if (context == nullptr) return 0;
    // Second ids that would only shift another id are not used by any mode.
    if ((second_id >= -1000 && second_id <= -2) || second_id < kSecondFullPage4) return 0;
    for (int z = 0; z < kWeaveZones; ++z) {
        clear_zone(context->zones[z], z);
        clear_layout(context->layouts[z]);
    }
    // The row may be too short to carry these, so they must not keep the values of an earlier
    // mode.
    context->head.window_mode = 0;
    context->mode.vertical_base = 0;
    context->mode.bottom_margin = 0;
    if (context->mode.zone8_page || context->mode.zone_table_six_zones)
        return load_from_table106(context, weave_id);
    return load_from_rows(context, weave_id, second_id);
}

int zones_body_start(WEAVE_CONTEXT_STRUCT_tag* context) {
    ZONE_STRUCT_tag& top = context->zones[ZONE_TOP_TRANSITION];
    ZONE_STRUCT_tag& body = context->zones[ZONE_BODY];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[ZONE_BODY];
    if (context->mode.weave_kind != 1) {
        body.start_line = 0;
        return 1;
    }
    // Without a top transition the body opens the page. A start of 0 in the mode record means not
    // given, and the body then takes the start line worked out for the top.
    if (top.pass_count < 1) {
        const int32_t record_start = context->mode.body_start_line;
        if (record_start != 0)
            return store_line(context, &body.start_line,
                              int64_t{record_start} - first_plane_offset(context));
        body.start_line = top.start_line;
        return 1;
    }
    int64_t s = 0;
    if (!feed_sum(context, ZONE_TOP_TRANSITION, 0, int64_t{top.pass_count} - 1, &s)) return 0;
    const int64_t base = int64_t{top.start_line} + s;
    if (body.rule_value != kBodySearch1 && body.rule_value != kBodySearch400)
        return store_line(context, &body.start_line, base + body.rule_value);

    int64_t first_feed = 0;
    if (!feed(context, ZONE_BODY, 0, &first_feed)) return 0;
    const int64_t start = base + first_feed;
    const int32_t pitch = layout.pitch;
    const int64_t n = int64_t{pitch} * layout.phases;
    // The arrays below have room for 256 passes, and body_sum needs one entry more than the count,
    // so the cycle length must be checked before they are filled.
    if (pitch < 1 || n < 1 || n >= kMaxSearchPasses) return fail(context, WEAVE_ERR_PLAN);
    // A top transition longer than one cycle needs no search: the body starts one feed after its
    // last pass.
    if (top.pass_count > n) return store_line(context, &body.start_line, start);

    // top_lines[i]: the first line of its phase below top pass i (the line
    // under the nozzle after its last one).  body_sum[k]: head line of body
    // pass k - 1 relative to the body start.  A top line is then reached by
    // body pass k - 1 when start + body_sum[k] + nozzle x pitch equals it.
    const int32_t count = static_cast<int32_t>(n);
    int64_t top_lines[kMaxSearchPasses];
    int64_t body_sum[kMaxSearchPasses + 1];
    const int64_t top_nozzles = layout_nozzles(context->layouts[ZONE_TOP_TRANSITION]);
    for (int32_t i = 0; i < count; ++i) {
        if (!feed_sum(context, ZONE_TOP_TRANSITION, 0, i, &s)) return 0;
        top_lines[i] = int64_t{pitch} * top_nozzles + top.start_line + s;
    }
    body_sum[0] = 0;
    for (int32_t k = 1; k <= count; ++k) {
        if (!feed_sum(context, ZONE_BODY, 1, k, &s)) return 0;
        body_sum[k] = s;
    }
    // Try the first position, then move the body up one line at a time while
    // it stays after the top transition's last pass.
    for (int64_t p = start; p == start || p >= base + 1; --p) {
        // Lines near the start of the list need fewer body passes than the later ones. With pitch
        // 4 and 2 phases there are 8 lines: the first four must be met once, the last four twice.
        // Passing body_sum + 1 leaves out entry 0, so the heads begin with the body's first pass.
        if (planner::lines_covered(top_lines, count, body_sum + 1, count, p, layout.phases, pitch,
                                   layout.parts[2], layout_nozzles(layout)))
            return store_line(context, &body.start_line, p);
    }
    return fail(context, WEAVE_ERR_PLAN);
}

int zones_initialise(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context == nullptr) return 0;
    if (context->mode.weave_kind != 1) {
        // One pattern down the whole page: the other zones keep no passes.
        for (int z = 0; z < kWeaveZones; ++z)
            if (z != ZONE_BODY) context->zones[z].pass_count = 0;
        if (!init_single_zone(context)) return 0;
        return zones_body_start(context);
    }
    const bool six_zones = context->mode.zone8_page || context->mode.zone_table_six_zones;
    if (six_zones) {
        // The order matters: the top transition reads the start and pass count of the top edge.
        // The body start comes last because it needs the finished top transition and the body's
        // feeds.
        if (!init_top(context, ZONE_TOP_EDGE, ZONE_TOP_EDGE, false)) return 0;
        if (!init_top(context, ZONE_TOP_TRANSITION, ZONE_BODY, true)) return 0;
        if (!init_open_zone(context, ZONE_BODY)) return 0;
        if (!init_bottom_transition(context)) return 0;
        if (!init_bottom_edge(context)) return 0;
        if (!init_open_zone(context, ZONE_EXTRA)) return 0;
        return zones_body_start(context);
    }
    context->zones[ZONE_TOP_EDGE].pass_count = 0;
    context->zones[ZONE_EXTRA].pass_count = 0;
    if (!init_open_zone(context, ZONE_BODY)) return 0;
    if (!init_top(context, ZONE_TOP_TRANSITION, ZONE_BODY, false)) return 0;
    if (!init_bottom_transition(context)) return 0;
    if (!zones_body_start(context)) return 0;
    return init_bottom_edge(context);
}

int zones_bounds(WEAVE_CONTEXT_STRUCT_tag* context) {
    if (context == nullptr) return 0;
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    ZONE_STRUCT_tag* zones = context->zones;
    const int64_t pitch = mode.nozzle_pitch;
    if (mode.weave_kind != 1) {
        zones[ZONE_BODY].end_line = mode.page_lines;
        zones[ZONE_BODY].limit_line = mode.page_lines;
        // The open body compares its next head line with this start, so setting it to the page
        // length makes the body run to the end of the page.
        zones[ZONE_BOTTOM_TRANSITION].start_line = mode.page_lines;
        return 1;
    }
    ZONE_STRUCT_tag& bottom = zones[ZONE_BOTTOM_TRANSITION];
    if (bottom.rule_value != kRuleDefault && mode.extra_bottom_lines == 0) {
        const int64_t start = int64_t{mode.nominal_page_lines} -
                              pitch * (layout_nozzles(context->layouts[ZONE_BODY]) - 1);
        if (!store_line(context, &bottom.start_line, start)) return 0;
    }
    int64_t end = 0;
    // With these codes the bottom transition adds no stretch of its own: its start and the common
    // end both move to the page end, and the body covers the rest.
    if (bottom.feed_code == kFeedBody || bottom.feed_code == kFeedNone9 ||
        bottom.feed_code == kFeedPreviousZone) {
        end = mode.page_lines;
        bottom.start_line = mode.page_lines;
    } else {
        int64_t s = 0;
        if (!feed_sum(context, ZONE_BOTTOM_TRANSITION, 0, bottom.pass_count, &s)) return 0;
        // The line the pass after the last one would have. It becomes the end of the first four
        // zones, and a head line that reaches it makes the planner leave the zone.
        end = int64_t{bottom.start_line} + s;
    }
    const bool six_zones = mode.zone8_page || mode.zone_table_six_zones;
    for (int z = ZONE_TOP_EDGE; z <= ZONE_BOTTOM_TRANSITION; ++z) {
        // The limit works on nozzles and the end on heads: build_pass leaves blank any nozzle
        // whose line is at or past the limit. A long page thus keeps these zones above its nominal
        // end.
        zones[z].limit_line = (z == ZONE_BOTTOM_TRANSITION && six_zones) ? mode.page_lines
                                                                          : mode.nominal_page_lines;
        if (!store_line(context, &zones[z].end_line, end)) return 0;
    }
    for (int z = ZONE_BOTTOM_EDGE; z <= ZONE_EXTRA; ++z) {
        zones[z].limit_line = mode.page_lines;
        const int64_t e = std::max<int64_t>(end, mode.page_lines) -
                          pitch * context->layouts[z].parts[2];
        if (!store_line(context, &zones[z].end_line, e)) return 0;
    }
    for (int z = ZONE_TOP_EDGE; z <= ZONE_BODY; ++z) {
        const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
        // A zone whose layout was never loaded has an empty line table.
        if (int64_t{layout.pitch} * layout.phases == 0) {
            zones[z].line_table_length = 0;
            continue;
        }
        // The table is built from the start line of the rule zone, which for the top transition is
        // the body, so the body's start must already be final.
        if (!planner::build_line_table(context, z, z == ZONE_TOP_EDGE ? 0 : 1)) return 0;
    }
    return 1;
}

int zones_move_window(WEAVE_CONTEXT_STRUCT_tag* context, int64_t lines) {
    PRINT_MODE_STRUCT_tag& mode = context->mode;
    int32_t* fields[3 + 2 * kWeaveZones];
    int n = 0;
    fields[n++] = &mode.nominal_page_lines;
    fields[n++] = &mode.page_lines;
    fields[n++] = &context->zones[ZONE_BOTTOM_TRANSITION].start_line;
    for (ZONE_STRUCT_tag& zone : context->zones) {
        fields[n++] = &zone.end_line;
        fields[n++] = &zone.limit_line;
    }
    // All fields are checked before the first one is changed, so a move that would overflow leaves
    // the page as it was. Start lines other than the bottom transition's do not move with the
    // window.
    for (int i = 0; i < n; ++i)
        if (!fits_int32(*fields[i] + lines)) return fail(context, WEAVE_ERR_RULE);
    for (int i = 0; i < n; ++i) *fields[i] = static_cast<int32_t>(*fields[i] + lines);
    return 1;
}

namespace {

template <typename T>
T* duplicate(const T* values, int32_t count) {
    // Null is returned for an empty input as well as for a failed allocation, so callers test the
    // source first to tell the two apart.
    if (values == nullptr || count < 1) return nullptr;
    auto* copy = static_cast<T*>(buf_alloc(static_cast<long>(count) * static_cast<long>(sizeof(T))));
    if (copy != nullptr) std::memcpy(copy, values, static_cast<size_t>(count) * sizeof(T));
    return copy;
}

void free_saved(WEAVE_SAVED_STRUCT_tag& saved) {
    for (ZONE_STRUCT_tag& zone : saved.zones) {
        free_sequence(zone.feeds);
        free_sequence(zone.masks);
    }
}

// Copies the values of `from` into `to`, reallocating `to` only when the
// counts differ.
template <typename Seq, typename T>
int copy_values(Seq& to, const Seq& from) {
    if (from.values == nullptr || from.count < 1) {
        if (to.values != nullptr) buf_free(to.values);
        to.values = nullptr;
        to.count = from.count;
        to.id = from.id;
        return 1;
    }
    if (to.values == nullptr || to.count != from.count) {
        // The new array is allocated before the old one is freed, so on failure `to` still holds
        // its former values.
        T* copy = duplicate<T>(from.values, from.count);
        if (copy == nullptr) return 0;
        if (to.values != nullptr) buf_free(to.values);
        to.values = copy;
    } else {
        std::memcpy(to.values, from.values, static_cast<size_t>(from.count) * sizeof(T));
    }
    to.count = from.count;
    to.id = from.id;
    return 1;
}

}  // namespace

int zones_save(WEAVE_CONTEXT_STRUCT_tag* context) {
    WEAVE_SAVED_STRUCT_tag& saved = context->saved;
    // Every saved pointer is null after this, including those of zones not reached yet. The error
    // paths below can therefore call free_saved again in the middle of the loop.
    free_saved(saved);
    for (int z = 0; z < kWeaveZones; ++z) {
        const ZONE_STRUCT_tag& live = context->zones[z];
        ZONE_STRUCT_tag& copy = saved.zones[z];
        copy = live;
        // The struct assignment also copied the pointers. They must be cleared before anything can
        // fail, or free_saved would free the arrays the live zone still uses.
        copy.feeds.values = nullptr;
        copy.masks.values = nullptr;
        if (live.feeds.values != nullptr) {
            copy.feeds.values = duplicate<int16_t>(live.feeds.values, live.feeds.count);
            if (copy.feeds.values == nullptr) {
                free_saved(saved);
                return fail(context, WEAVE_ERR_MEMORY);
            }
        }
        if (live.masks.values != nullptr) {
            copy.masks.values = duplicate<uint16_t>(live.masks.values, live.masks.count);
            if (copy.masks.values == nullptr) {
                free_saved(saved);
                return fail(context, WEAVE_ERR_MEMORY);
            }
        }
    }
    saved.nominal_page_lines = context->mode.nominal_page_lines;
    saved.page_lines = context->mode.page_lines;
    return 1;
}

int zones_restore(WEAVE_CONTEXT_STRUCT_tag* context) {
    WEAVE_SAVED_STRUCT_tag& saved = context->saved;
    for (int z = 0; z < kWeaveZones; ++z) {
        ZONE_STRUCT_tag& live = context->zones[z];
        const ZONE_STRUCT_tag& copy = saved.zones[z];
        // The live arrays are held aside because assigning the saved record below would overwrite
        // their pointers with those of the saved copy. Both records would then own the same
        // memory.
        FEED_SEQUENCE_STRUCT_tag feeds = live.feeds;
        MASK_SEQUENCE_STRUCT_tag masks = live.masks;
        if (!copy_values<FEED_SEQUENCE_STRUCT_tag, int16_t>(feeds, copy.feeds) ||
            !copy_values<MASK_SEQUENCE_STRUCT_tag, uint16_t>(masks, copy.masks)) {
            // The feeds may already have been replaced and their old array freed when the masks
            // fail, so the pointers are written back even here. Zones before this one stay
            // restored.
            live.feeds = feeds;
            live.masks = masks;
            return fail(context, WEAVE_ERR_MEMORY);
        }
        live = copy;
        live.feeds = feeds;
        live.masks = masks;
    }
    // Together with the zone lines restored above, this undoes any shift made by zones_move_window
    // since the save.
    context->mode.nominal_page_lines = saved.nominal_page_lines;
    context->mode.page_lines = saved.page_lines;
    return 1;
}

void zones_free(WEAVE_CONTEXT_STRUCT_tag* context) {
    for (ZONE_STRUCT_tag& zone : context->zones) {
        free_sequence(zone.feeds);
        free_sequence(zone.masks);
    }
    free_saved(context->saved);
    for (ZONE_LAYOUT_STRUCT_tag& layout : context->layouts) weave_free_column_tables(&layout);
}

}  // namespace inkdrv

// Zones of a weaved page: loading the zone rows of the weave tables into the
// six zone records and their nozzle layouts, the zone initialisers, the
// search for the body's first pass, the zone bounds, the page window, and
// the saved zone state that every page starts from.
//
// Every function takes the context first and answers 1 for success and 0 for
// failure; where a cause is known it is left in context->pass_state.error.
#pragma once

#include <cstdint>

#include "driver/output/weave/weave_internal.h"
#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// Fills the zones and layouts from the zone rows of `weave_id` (and the
// bottom-edge row of `second_id`): from table 106 when flag bit 10 or 14 is
// set, otherwise from tables 1 and 105.  Needs mode.media, mode.nozzle_pitch,
// mode.nominal_page_lines, mode.page_lines, mode.extra_bottom_lines, mode.zone8_page,
// mode.zone_table_six_zones, head.long_page and head.option_bits; may change the
// option bits, the window mode, the vertical base override, the bottom
// margin, the long-page flag, the extra bottom lines and the nominal page lines.
// Second ids from -1000 to -2 and below -1002 are refused.
int zones_load(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id, int32_t second_id);

// Runs the zone initialisers in the order of the page's weave kind and places
// the body's first pass (error 10 when no position works).  Needs the pass
// record (its entry count), the plane offsets and the plane order.
int zones_initialise(WEAVE_CONTEXT_STRUCT_tag* context);

// Places the body's first pass of a weave-kind-1 page (part of
// zones_initialise; exposed for tests).
int zones_body_start(WEAVE_CONTEXT_STRUCT_tag* context);

// End lines, limit lines and line tables of the zones.
int zones_bounds(WEAVE_CONTEXT_STRUCT_tag* context);

// Moves the page window down by `lines`: the nominal and page lines, the
// bottom transition's start line and every zone's end and limit line.
// Fails with error 8 when a line would leave the 32-bit range.
int zones_move_window(WEAVE_CONTEXT_STRUCT_tag* context, int64_t lines);

// Copies the zones (with copies of their sequences) and the nominal and page
// lines into the saved state.  Error 4 when memory is short.
int zones_save(WEAVE_CONTEXT_STRUCT_tag* context);

// Restores the zones and the nominal and page lines from the saved state.
// The live sequences get the saved values copied into them; the saved
// arrays are never shared with the live zones.
int zones_restore(WEAVE_CONTEXT_STRUCT_tag* context);

// Frees the sequences of the live and saved zones and the column tables of
// the layouts.
void zones_free(WEAVE_CONTEXT_STRUCT_tag* context);

// Loads feed sequence `id` of table 101 into `seq` (id -1: none, count 0).
int zone_load_feeds(WEAVE_CONTEXT_STRUCT_tag* context, FEED_SEQUENCE_STRUCT_tag* seq, int32_t id);
// Loads mask sequence `id` of table 102 into `seq`; masks of layouts with
// fewer than 5 column phases are one byte wide and get their low byte copied
// into the high byte.
int zone_load_masks(WEAVE_CONTEXT_STRUCT_tag* context, MASK_SEQUENCE_STRUCT_tag* seq, int32_t id,
                    int32_t phases);

using weave::layout_nozzles;

// Largest nozzle count of the six layouts.
int32_t layouts_max_nozzles(const WEAVE_CONTEXT_STRUCT_tag* context);

}  // namespace inkdrv

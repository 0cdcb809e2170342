// Pass planner, pass emission and page end of the weave engine.
//
// The planner walks the zones of a page pass after pass: it moves the head,
// gives every nozzle its raster line and dot mask, checks that the lines are
// stored, has the pass emitted and marks its lines printed.  The page end
// plans the bottom zones and drains the remaining passes.
//
// Every function takes the context first, answers 1 for success and 0 for
// failure and leaves the reason in context->pass_state.error.
#pragma once

#include <cstdint>

#include "driver/output/weave/plan/weave_feed.h"
#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// Resets the pass state for a new page and enters its first pass.  The caller
// has restored the zones and marked every slot free before.
int weave_start_page(WEAVE_CONTEXT_STRUCT_tag* context);

// One planner step: plans the next pass, checks that its lines are stored,
// emits it when it prints something and marks it printed.  Fails with 3 (a
// line is missing), 9 (page finished), 10 (planning failed), 7 (emission).
int weave_planner_step(WEAVE_CONTEXT_STRUCT_tag* context);

// The end branch of QV_PutLines: sets the end flag and, when passes may be
// printed, runs planner steps until the page is finished; then resets the
// context and sends a form feed as the option row asks.
int weave_drain_page(WEAVE_CONTEXT_STRUCT_tag* context, int may_print);

// Position unit of a layout in pixels: a pass's horizontal start is a
// multiple of it.  Fails (no error code) when it rescales to less than one
// pixel, so the open can refuse such a mode.
int weave_position_unit(const WEAVE_CONTEXT_STRUCT_tag* context,
                        const ZONE_LAYOUT_STRUCT_tag& layout, int64_t* unit);

// A slot for the line: takes a free slot, running planner steps while none
// is free; with may_print 0 and no free slot, error 1 and null.
LINE_SLOT_STRUCT_tag* slot_get_for_line(WEAVE_CONTEXT_STRUCT_tag* context, int64_t line,
                                        int may_print);

// Sends the commands of the current pass (context->pass).
int weave_emit_pass(WEAVE_CONTEXT_STRUCT_tag* context);

}  // namespace inkdrv

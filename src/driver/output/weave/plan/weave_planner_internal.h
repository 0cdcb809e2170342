// Helpers shared by the pass planner, the pass emission and the page end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_internal.h"
#include "driver/output/weave/weave_records.h"
#include "driver/output/weave/slots/weave_slots.h"

namespace inkdrv {
namespace planner {

// Whether every line lines[i] (i < n) is reached by at least
// phases - (n - i - 1) / pitch of the passes whose head lines are
// heads[k] + offset (k < m), with a nozzle from first_nozzle to nozzles - 1:
// the coverage the body-start search and the bottom fit look for.
bool lines_covered(const int64_t* lines, int64_t n, const int64_t* heads, int64_t m, int64_t offset,
                   int64_t phases, int64_t pitch, int64_t first_nozzle, int64_t nozzles);

// Rebuilds the line table of zone z from the positions of its rule zone,
// the first pass being `first_pass`.  Fails when it needs 256 entries or more.
int build_line_table(WEAVE_CONTEXT_STRUCT_tag* context, int z, int32_t first_pass);

// Page end: whether the bottom is to be planned now (else the body runs on).
bool body_reaches_end(WEAVE_CONTEXT_STRUCT_tag* context, int32_t head, int32_t feed, int32_t k0);

// Page end: plans the bottom transition and the extra zone when the body
// does not continue; sets the pass state's zone, pass in zone and head line.
int plan_bottom(WEAVE_CONTEXT_STRUCT_tag* context, int32_t head, int32_t feed, int32_t k0);

// Page end: the first pass of the bottom edge; `head` is the head line of the
// last pass printed.  Sets the bottom edge's start line and the head line.
int bottom_feed_rule(WEAVE_CONTEXT_STRUCT_tag* context, int32_t head);

// Restores the saved zones, frees every slot and starts the page again.
int restart_page(WEAVE_CONTEXT_STRUCT_tag* context);

}  // namespace planner
}  // namespace inkdrv

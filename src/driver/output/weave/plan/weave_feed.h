// Feeds of the weave's zones: how far the paper moves before each pass.
#pragma once

#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// Feed of pass k of zone z in lines, by the zone's feed code.  Fails with
// error 8 for an unknown code, a zone index above 5, a missing sequence or a
// negative feed.
int weave_feed(WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k, int32_t* feed);

// Sum of the feeds of passes k1 to k2 - 1 of zone z (0 when k2 - k1 < 1).
int weave_feed_sum(WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k1, int32_t k2,
                   int32_t* sum);

}  // namespace inkdrv

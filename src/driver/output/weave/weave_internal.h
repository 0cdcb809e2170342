// Helpers every part of the weave engine shares: the error word, floor
// modulo, 32-bit range checks, range-checked feeds and feed sums, the nozzle
// count of a layout, and the codes and special values the zone rows use.
#pragma once

#include <cstdint>
#include <limits>

#include "driver/output/weave/plan/weave_feed.h"
#include "driver/output/weave/weave_records.h"

namespace inkdrv::weave {

// Leaves `code` in the context's error word and answers 0 (failure).
inline int fail(WEAVE_CONTEXT_STRUCT_tag* context, int32_t code) {
    context->pass_state.error = code;
    return 0;
}

// Floor modulo: the result lies in [0, m) for m > 0, also for negative a
// (zones above the page start at negative lines).
inline int64_t mod_floor(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

inline bool fits_int32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Stores v in a 32-bit field, or fails with `code` when it does not fit.
inline int store_int32(WEAVE_CONTEXT_STRUCT_tag* context, int64_t v, int32_t* out, int32_t code) {
    if (!fits_int32(v)) return fail(context, code);
    *out = static_cast<int32_t>(v);
    return 1;
}

// Nozzles of a pass of a layout: main, overlap, leading blank and edge
// nozzles (the trailing blank nozzles print nothing and are not entries).
inline int32_t layout_nozzles(const ZONE_LAYOUT_STRUCT_tag& layout) {
    return layout.parts[0] + layout.parts[1] + layout.parts[2] + layout.parts[4];
}

// Feed of pass k of zone z, with k checked against the 32-bit range
// (error 8 outside it).
template <typename Out>
int feed(WEAVE_CONTEXT_STRUCT_tag* context, int z, int64_t k, Out* out) {
    if (!fits_int32(k)) return fail(context, WEAVE_ERR_RULE);
    int32_t f = 0;
    if (!weave_feed(context, z, static_cast<int32_t>(k), &f)) return 0;
    *out = f;
    return 1;
}

// Sum of the feeds of passes k1 to k2 - 1 of zone z: 0 when k2 - k1 < 1,
// error 8 when a bound lies outside the 32-bit range.
template <typename Out>
int feed_sum(WEAVE_CONTEXT_STRUCT_tag* context, int z, int64_t k1, int64_t k2, Out* out) {
    if (k2 - k1 < 1) {
        *out = 0;
        return 1;
    }
    if (!fits_int32(k1) || !fits_int32(k2)) return fail(context, WEAVE_ERR_RULE);
    int32_t s = 0;
    if (!weave_feed_sum(context, z, static_cast<int32_t>(k1), static_cast<int32_t>(k2), &s))
        return 0;
    *out = s;
    return 1;
}

// Feed codes of a zone: how far the paper moves before each of its passes.
// Zero and positive row values are feed-sequence ids (code kFeedSequence).
enum : int32_t {
    kFeedNone12 = -12,        // no feed
    kFeedNextZone = -11,      // the next zone with passes decides
    kFeedNone9 = -9,          // no feed; also marks a page without top and bottom
    kFeedPart1 = -8,          // the layout's main nozzle count
    kFeedPreviousZone = -7,   // the previous zone with passes decides
    kFeedPhaseStep = -6,      // 1 at the start of every column-phase cycle, else 0
    kFeedSequence = -5,       // the zone's feed sequence, in turn
    kFeedBody = -4,           // the body's rule (main nozzles in the body itself)
    kFeed5 = -3,
    kFeed3 = -2,
    kFeed1 = -1,
};

// Top start line of a mode record that asks for the start derived from the
// feeds.
inline constexpr int32_t kTopStartDerived = 32767;

// Rule value of a zone that follows the default rule (the bottom fit, the
// plain top transition).
inline constexpr int32_t kRuleDefault = 100;

}  // namespace inkdrv::weave

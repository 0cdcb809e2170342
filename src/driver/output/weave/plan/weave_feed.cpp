// Feed codes of the weave zones: how far the paper moves before pass k of a
// zone, and the sums of those feeds that place the zones' passes.
#include <cstdint>
#include <limits>

#include "driver/output/weave/weave_internal.h"
#include "driver/output/weave/plan/weave_planner.h"

namespace inkdrv {

namespace {

// Codes -11, -7 and -4 defer to another zone's rule; a chain of deferrals
// longer than the zone count is a loop in the tables.
constexpr int kMaxDeferrals = kWeaveZones + 1;

int fail_rule(WEAVE_CONTEXT_STRUCT_tag* context) { return weave::fail(context, WEAVE_ERR_RULE); }

bool zone_has_passes(const ZONE_STRUCT_tag& zone) { return zone.pass_count >= 1; }

// Answers 1 with the feed in *out, or 0 with *out untouched. A code that defers to another zone
// calls this again for that zone with the same k, so the pass number is not rebased. Each deferral
// adds one to depth: two neighbours whose codes point at each other end in a rule failure instead
// of endless recursion.
int feed_of(WEAVE_CONTEXT_STRUCT_tag* context, int z, int32_t k, int32_t* out, int depth) {
    if (z < 0 || z >= kWeaveZones || depth > kMaxDeferrals) return fail_rule(context);
    const ZONE_STRUCT_tag& zone = context->zones[z];
    const ZONE_LAYOUT_STRUCT_tag& layout = context->layouts[z];
    int32_t f = 0;
    switch (zone.feed_code) {
        case weave::kFeedNone12:
        case weave::kFeedNone9:
            f = 0;
            break;
        case weave::kFeedNextZone: {
            // Zones without passes are skipped, so the rule comes from the nearest later zone that
            // has some; running off the end of the zones is a rule failure.
            int next = z + 1;
            while (next < kWeaveZones && !zone_has_passes(context->zones[next])) ++next;
            if (next >= kWeaveZones) return fail_rule(context);
            if (!feed_of(context, next, k, &f, depth + 1)) return 0;
            break;
        }
        case weave::kFeedPart1:
            f = layout.parts[0];
            break;
        case weave::kFeedPreviousZone: {
            int prev = z - 1;
            while (prev >= 0 && !zone_has_passes(context->zones[prev])) --prev;
            if (prev < 0) return fail_rule(context);
            if (!feed_of(context, prev, k, &f, depth + 1)) return 0;
            break;
        }
        case weave::kFeedPhaseStep: {
            const int32_t phases = layout.phases;
            if (phases < 1) return fail_rule(context);
            // The top transition counts from k + 1. With 4 phases it feeds 1 at k = 3 and 7, while
            // other zones feed 1 at k = 0 and 4. The 64-bit sum keeps k + 1 from overflowing at
            // the largest k.
            const int64_t n = (z == ZONE_TOP_TRANSITION) ? int64_t{k} + 1 : int64_t{k};
            f = (n % phases == 0) ? 1 : 0;
            break;
        }
        case weave::kFeedSequence:
            if (zone.feeds.values == nullptr || zone.feeds.count < 1) return fail_rule(context);
            f = zone.feeds.values[weave::mod_floor(k, zone.feeds.count)];
            break;
        case weave::kFeedBody:
            if (z == ZONE_TOP_TRANSITION || z == ZONE_BOTTOM_TRANSITION) {
                if (!feed_of(context, ZONE_BODY, k, &f, depth + 1)) return 0;
            } else if (z == ZONE_BODY) {
                f = context->layouts[ZONE_BODY].parts[0];
            } else if (z == ZONE_BOTTOM_EDGE) {
                f = context->layouts[ZONE_BOTTOM_EDGE].parts[0];
            } else {
                return fail_rule(context);
            }
            break;
        case weave::kFeed5:
            f = 5;
            break;
        case weave::kFeed3:
            f = 3;
            break;
        case weave::kFeed1:
            f = 1;
            break;
        default:
            return fail_rule(context);
    }
    // Layout parts and sequence values come from tables, so a negative one is refused here, before
    // the caller sees it.
    if (f < 0) return fail_rule(context);
    *out = f;
    return 1;
}

// Only the upper limit needs a check, since the sums passed in are built from feeds already known
// not to be negative.
int store_sum(WEAVE_CONTEXT_STRUCT_tag* context, int64_t s, int32_t* out) {
    if (s > std::numeric_limits<int32_t>::max()) return fail_rule(context);
    *out = static_cast<int32_t>(s);
    return 1;
}

// Sums the feeds of passes k1 up to but not including k2. An empty or reversed range gives 0
// before the feed code is looked at. Constant feeds are multiplied, sequences are summed by
// cycles, and the rest go pass by pass through feed_of.
int sum_of(WEAVE_CONTEXT_STRUCT_tag* context, int z, int32_t k1, int32_t k2, int32_t* out,
           int depth) {
    if (z < 0 || z >= kWeaveZones || depth > kMaxDeferrals) return fail_rule(context);
    // Widened first, because k2 - k1 can exceed 32 bits; it also makes the products with f below
    // 64-bit.
    const int64_t count = int64_t{k2} - k1;
    const ZONE_STRUCT_tag& zone = context->zones[z];
    if (count < 1 || zone.feed_code == weave::kFeedNone12 || zone.feed_code == weave::kFeedNone9) {
        *out = 0;
        return 1;
    }
    int32_t f = 0;
    switch (zone.feed_code) {
        case weave::kFeedPart1:
        case weave::kFeed5:
        case weave::kFeed3:
        case weave::kFeed1:
            // The feed does not depend on k here, so one lookup at k1 serves the whole range and
            // also checks its sign.
            if (!feed_of(context, z, k1, &f, depth)) return 0;
            return store_sum(context, f * count, out);
        case weave::kFeedBody:
            if (z == ZONE_TOP_TRANSITION || z == ZONE_BOTTOM_TRANSITION)
                return sum_of(context, ZONE_BODY, k1, k2, out, depth + 1);
            if (z == ZONE_BODY || z == ZONE_BOTTOM_EDGE) {
                if (!feed_of(context, z, k1, &f, depth)) return 0;
                return store_sum(context, f * count, out);
            }
            return fail_rule(context);
        case weave::kFeedSequence: {
            // Whole cycles of the sequence at once, then the rest one by one.
            const int32_t n = zone.feeds.count;
            if (zone.feeds.values == nullptr || n < 1) return fail_rule(context);
            int64_t cycle = 0;
            // The whole sequence is checked, so a negative value fails the sum even if the range
            // never reaches it.
            for (int32_t i = 0; i < n; ++i) {
                if (zone.feeds.values[i] < 0) return fail_rule(context);
                cycle += zone.feeds.values[i];
            }
            // For feeds 2, 3, 5 and passes 1 to 7, count is 7: two cycles give 20, and the one
            // left over starts at k1, index 1, adding 3 for a sum of 23.
            int64_t s = (count / n) * cycle;
            const int64_t rest = count % n;
            for (int64_t i = 0; i < rest; ++i)
                s += zone.feeds.values[weave::mod_floor(int64_t{k1} + i, n)];
            return store_sum(context, s, out);
        }
        default: {
            int64_t s = 0;
            for (int64_t k = k1; k < k2; ++k) {
                if (!feed_of(context, z, static_cast<int32_t>(k), &f, depth)) return 0;
                s += f;
                // Feeds are never negative, so a sum past the limit cannot come back and the loop
                // can stop early.
                if (s > std::numeric_limits<int32_t>::max()) return fail_rule(context);
            }
            return store_sum(context, s, out);
        }
    }
}

}  // namespace

// A null pointer answers 0 without recording a rule error.
int weave_feed(WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k, int32_t* feed) {
    if (context == nullptr || feed == nullptr) return 0;
    return feed_of(context, zone, k, feed, 0);
}

int weave_feed_sum(WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k1, int32_t k2,
                   int32_t* sum) {
    if (context == nullptr || sum == nullptr) return 0;
    return sum_of(context, zone, k1, k2, sum, 0);
}

}  // namespace inkdrv

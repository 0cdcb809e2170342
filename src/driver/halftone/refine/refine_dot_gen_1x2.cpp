// The exported dot generators of the 1:2 geometry: the block core's own
// generators, one ink of one block per call.
#include "driver/foundation/export.h"
#include "driver/halftone/refine/refine_dot_gen_1x2.h"
#include "inkdrv_dot_generators.h"

using namespace inkdrv::refine;

extern "C" {

// Error spreads here reach from E[x - 5] to E[x + 6] and carries[0] to carries[4], so the caller
// needs margins in E at both line ends.
INKDRV_EXPORT void dotm1x2(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, uint32_t* dots, const uint32_t* pm) {
    // A null pointer ends the call before any state changes; x itself is not checked.
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    // The amounts' sum picks range and threshold: four times 200 gives 800, a one-dot level using
    // curve[12].
    block_dotm1x2(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, MediumDots{dots, pm});
}

// Larger dots must already stand in dots, as they block small ones.
INKDRV_EXPORT void dots1x2(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, int32_t ink, uint32_t* dots, const uint32_t* pm,
                           const uint32_t* fm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr || fm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    // The slot number matters only at levels 833-1280 once the gate is passed, where slots 4 and 5
    // spread differently.
    block_dots1x2(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, ink,
                  SmallDots{dots, pm, fm});
}

}

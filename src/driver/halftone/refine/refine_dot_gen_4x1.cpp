// The exported dot generators of the 4:1 geometry, one ink of one block per
// call: dotm4x1 is the block core's medium-dot generator; dots4x1 places
// its lone dots at p1 and walks its own form at 641-5440 and 11521-16319.
#include "driver/foundation/export.h"
#include "driver/halftone/refine/refine_dot_gen_4x1.h"
#include "inkdrv_dot_generators.h"

using namespace inkdrv::refine;

extern "C" {

INKDRV_EXPORT void dotm4x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, RE_STRUCT_tag*, uint32_t* dots,
                           const uint32_t* pm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    block_dotm4x1(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, MediumDots{dots, pm});
}

INKDRV_EXPORT void dots4x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, RE_STRUCT_tag*, uint32_t* dots,
                           const uint32_t* pm, const uint32_t* fm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr || fm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    gen_small_4x1<true>(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve},
                        SmallDots{dots, pm, fm});
}

}

// The exported reference dot generators of the 1:1 geometry: one ink of one
// block per call.  dots1x1 is the mode-0 block core's small-dot generator;
// dotm1x1 its medium-dot generator except in levels 769-1280, where it tests
// a position that already holds a dot like a free one.
#include "driver/halftone/refine/refine_dot_gen_1x1.h"

#include "driver/halftone/refine/refine_exports.h"

using namespace inkdrv::refine;

extern "C" {

void dotm1x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             uint32_t* dots, const uint32_t* pm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    dotm1x1_rules<true>(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, MediumDots{dots, pm});
}

void dots1x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             int32_t ink, uint32_t* dots, const uint32_t* pm, const uint32_t* fm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr || fm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    block_dots1x1(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, SmallDots{dots, pm, fm},
                  ink == INK_SLOT_4 || ink == INK_SLOT_5);
}

}

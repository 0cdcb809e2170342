// The exported reference dot generators of the 2:1 geometry: the same code
// as the band halftoner's block core, one ink of one block per call.
#include "driver/halftone/refine/refine_dot_gen.h"

#include "driver/halftone/refine/refine_exports.h"

using namespace inkdrv::refine;

extern "C" {

void dotm2x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             uint32_t* dots, const uint32_t* pm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    gen_medium_2x1(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, MediumDots{dots, pm});
}

void dots2x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             uint32_t* dots, const uint32_t* pm, const uint32_t* fm) {
    if (mt == nullptr || r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || dots == nullptr || pm == nullptr || fm == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    gen_small_2x1(mt, a, *r, penalty, GenState{E + x, carries, counter, history, curve}, SmallDots{dots, pm, fm});
}

void dots0_2x1(int32_t x, int32_t a0, int32_t a1, int32_t a2, int32_t a3, const uint32_t* r, int32_t penalty,
               int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
               RE_STRUCT_tag* result) {
    if (r == nullptr || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr ||
        history == nullptr || result == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    uint32_t word = *r;  // read only
    gen_small_2x1(nullptr, a, word, penalty, GenState{E + x, carries, counter, history, curve},
                  ResultBits{&result->bits});
}

}

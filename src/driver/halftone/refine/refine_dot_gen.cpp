// The exported reference dot generators, one ink of one block per call: the
// block cores' own generators, except where noted.  A call with a null
// pointer does nothing; the amounts are held to 0..4080.
//
//   1:1  dotm1x1  the medium-dot generator, except in levels 769-1280, where
//                 it tests a position that already holds a dot like a free one
//        dots1x1  the small-dot generator; takes the ink slot
//   1:2  dotm1x2, dots1x2  (dots1x2 takes the ink slot)
//   2:1  dotm2x1, dots2x1, and dots0_2x1: the small-dot rules without dot
//        words, the outcome in result->bits, the random word only read
//   4:1  dotm4x1  the medium-dot generator
//        dots4x1  places its lone dots at p1 and walks its own form at
//                 641-5440 and 11521-16319
#include "driver/halftone/refine/refine_dot_gen.h"

#include "driver/halftone/refine/refine_dot_gen_1x1.h"
#include "driver/halftone/refine/refine_dot_gen_1x2.h"
#include "driver/halftone/refine/refine_dot_gen_4x1.h"
#include "driver/halftone/refine/refine_exports.h"

using namespace inkdrv::refine;

namespace {

// Runs gen(amounts, state) for one block when the generator's own pointers
// (`given`) and the shared state's are all there.
template <class Gen>
void one_block(bool given, int32_t x, int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t* E,
               uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history, Gen&& gen) {
    if (!given || E == nullptr || counter == nullptr || carries == nullptr || curve == nullptr || history == nullptr)
        return;
    int32_t a[4];
    hold_amounts(a, a0, a1, a2, a3);
    gen(a, GenState{E + x, carries, counter, history, curve});
}

}  // namespace

extern "C" {

// 1:1 geometry (mode 0).

void dotm1x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             uint32_t* dots, const uint32_t* pm) {
    one_block(mt && r && dots && pm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  dotm1x1_rules<true>(mt, a, *r, penalty, g, MediumDots{dots, pm});
              });
}

void dots1x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             int32_t ink, uint32_t* dots, const uint32_t* pm, const uint32_t* fm) {
    one_block(mt && r && dots && pm && fm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  block_dots1x1(mt, a, *r, penalty, g, SmallDots{dots, pm, fm},
                                ink == INK_SLOT_4 || ink == INK_SLOT_5);
              });
}

// 1:2 geometry (mode 1).

INKDRV_EXPORT void dotm1x2(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, uint32_t* dots, const uint32_t* pm) {
    one_block(mt && r && dots && pm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  block_dotm1x2(mt, a, *r, penalty, g, MediumDots{dots, pm});
              });
}

INKDRV_EXPORT void dots1x2(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, int32_t ink, uint32_t* dots, const uint32_t* pm,
                           const uint32_t* fm) {
    one_block(mt && r && dots && pm && fm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  block_dots1x2(mt, a, *r, penalty, g, ink, SmallDots{dots, pm, fm});
              });
}

// 2:1 geometry (modes 2 and 5).

void dotm2x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             uint32_t* dots, const uint32_t* pm) {
    one_block(mt && r && dots && pm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  gen_medium_2x1(mt, a, *r, penalty, g, MediumDots{dots, pm});
              });
}

void dots2x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3, uint32_t* r,
             int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
             uint32_t* dots, const uint32_t* pm, const uint32_t* fm) {
    one_block(mt && r && dots && pm && fm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  gen_small_2x1(mt, a, *r, penalty, g, SmallDots{dots, pm, fm});
              });
}

void dots0_2x1(int32_t x, int32_t a0, int32_t a1, int32_t a2, int32_t a3, const uint32_t* r, int32_t penalty,
               int32_t* E, uint32_t* counter, int32_t* carries, const int32_t* curve, uint32_t* history,
               RE_STRUCT_tag* result) {
    one_block(r && result, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  uint32_t word = *r;  // read only
                  gen_small_2x1(nullptr, a, word, penalty, g, ResultBits{&result->bits});
              });
}

// 4:1 geometry (mode 3).

INKDRV_EXPORT void dotm4x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, RE_STRUCT_tag*, uint32_t* dots,
                           const uint32_t* pm) {
    one_block(mt && r && dots && pm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  block_dotm4x1(mt, a, *r, penalty, g, MediumDots{dots, pm});
              });
}

INKDRV_EXPORT void dots4x1(int32_t x, MT_STATE_STRUCT_tag* mt, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                           uint32_t* r, int32_t penalty, int32_t* E, uint32_t* counter, int32_t* carries,
                           const int32_t* curve, uint32_t* history, RE_STRUCT_tag*, uint32_t* dots,
                           const uint32_t* pm, const uint32_t* fm) {
    one_block(mt && r && dots && pm && fm, x, a0, a1, a2, a3, E, counter, carries, curve, history,
              [&](const int32_t* a, const GenState& g) {
                  gen_small_4x1<true>(mt, a, *r, penalty, g, SmallDots{dots, pm, fm});
              });
}

}

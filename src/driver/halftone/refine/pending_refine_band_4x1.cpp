// The band halftoner of mode 3 is not built yet: a band in that mode is
// refused (unsupported), never printed blank.
#include "driver/halftone/refine/refine_band.h"

namespace inkdrv::refine {

int refine_band_4x1(REFINE_STATE_STRUCT_tag*) { return 0x200; }

}  // namespace inkdrv::refine

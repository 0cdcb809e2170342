// The band halftoner of modes 2 and 5 is not built yet: a band in those
// modes is refused (unsupported), never printed blank.
#include "driver/halftone/refine/refine_band.h"

namespace inkdrv::refine {

int refine_band_2x1(REFINE_STATE_STRUCT_tag*) { return 0x200; }

}  // namespace inkdrv::refine

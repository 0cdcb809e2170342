// The band halftoners of modes 0 and 1 are not built yet: a band in those
// modes is refused (unsupported), never printed blank.
#include "driver/halftone/refine/refine_band.h"

namespace inkdrv::refine {

int refine_band_1x1(REFINE_STATE_STRUCT_tag*) { return 0x200; }
int refine_band_1x2(REFINE_STATE_STRUCT_tag*) { return 0x200; }

}  // namespace inkdrv::refine

// Colour-resource readers, not built yet.  Each answers 512 (unsupported),
// so a colour table cannot be completed and the page start reports the
// failure instead of printing without colour conversion.
#include "driver/color/color_stages.h"

namespace inkdrv {

int read_tagged_color_resource(COLOR_TABLE_STRUCT_tag*, const uint8_t*, size_t) { return 512; }
int read_color_resource(COLOR_TABLE_STRUCT_tag*, const uint8_t*, size_t) { return 512; }

}  // namespace inkdrv

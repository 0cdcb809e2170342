// Colour maths stages (pre-conversion, rebuild, adjustments, grey curve,
// density), not built yet.  Each answers 512 (unsupported), so a colour
// table cannot be completed and the page start reports the failure instead
// of printing without colour conversion.
#include "driver/color/color_stages.h"

namespace inkdrv {

int clut_resource_id(COLOR_TABLE_STRUCT_tag* ctx) {
    ctx->clut_id = -1;
    return 0;
}
int read_clut_tag(COLOR_TABLE_STRUCT_tag*, const uint8_t*, size_t, CLUT_STRUCT_tag*) { return 512; }
int read_color_matrix(COLOR_TABLE_STRUCT_tag*, const uint8_t*, size_t) { return 512; }
int free_clut_tables(COLOR_TABLE_STRUCT_tag*) { return 0; }

int adjust_lut_colors(COLOR_TABLE_STRUCT_tag*) { return 512; }
int rebuild_lut(COLOR_TABLE_STRUCT_tag*) { return 512; }
int apply_user_curves(COLOR_TABLE_STRUCT_tag*) { return 0; }
int apply_ink_limit(COLOR_TABLE_STRUCT_tag*) { return 512; }
int build_gray_curve(COLOR_TABLE_STRUCT_tag*) { return 512; }
int apply_density(COLOR_TABLE_STRUCT_tag*) { return 512; }

}  // namespace inkdrv

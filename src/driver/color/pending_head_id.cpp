// Head-ID density correction, not built yet: the correction never applies
// (next id -1), which is also what a page without "CW:" rows gets.
#include "driver/color/color_stages.h"

namespace inkdrv {

int create_id_correction(COLOR_TABLE_STRUCT_tag*, const DEVICE_INFO_STRUCT_tag*, const HALFTONE_PARAM_STRUCT_tag*,
                         int* next_id, void** handle) {
    if (next_id != nullptr) *next_id = -1;
    if (handle != nullptr) *handle = nullptr;
    return 0;
}
int step_id_correction(void*, const void*, size_t, int* next_id) {
    if (next_id != nullptr) *next_id = -1;
    return 768;
}
int finish_id_correction(void*) { return 0; }
int release_id_correction(void*) { return 0; }

}  // namespace inkdrv

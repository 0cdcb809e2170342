// The colour-table builder, not built yet: a build cannot start (512), so a
// page start reports the failure instead of printing without colour tables.
#include "driver/color/color_table.h"

namespace inkdrv {

int color_table_check() { return 0; }
int color_table_create(const DEVICE_INFO_STRUCT_tag*, const HALFTONE_PARAM_STRUCT_tag*, const void*, int* next_id,
                       void** handle) {
    if (next_id != nullptr) *next_id = -1;
    if (handle != nullptr) *handle = nullptr;
    return 512;
}
int color_table_step(void*, const void*, size_t, int* next_id) {
    if (next_id != nullptr) *next_id = -1;
    return 768;
}
COLOR_LUT_STRUCT_tag* color_table_lut(void*) { return nullptr; }
int color_table_destroy(void*) { return 0; }
int color_table_unlock(void*) { return 259; }
int color_table_lock(void*) { return 258; }
int color_table_lut_size(void*) { return 258; }

const void* find_setting(uint32_t key, const SETTINGS_LIST_STRUCT_tag* list) {
    if (list == nullptr || list->count <= 0 || list->entries == nullptr) return nullptr;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].key == key) return list->entries[i].value;
    }
    return nullptr;
}

}  // namespace inkdrv

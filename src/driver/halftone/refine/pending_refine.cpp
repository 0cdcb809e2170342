// The Refine engine is not built yet: its create answers 512 (unsupported)
// and leaves no instance, so a page that needs it fails at its start instead
// of printing blank.
#include "driver/halftone/halftone_engines.h"

extern "C" {

int Refine_HalftoneCreate(const HALFTONE_PARAM_STRUCT_tag*, const COLOR_LUT_STRUCT_tag* const*, const void*,
                          int* first_id, void** handle) {
    if (first_id != nullptr) *first_id = -1;
    if (handle != nullptr) *handle = nullptr;
    return 512;
}
int Refine_HalftoneSetTable(void*, const void*, size_t, int* next_id) {
    if (next_id != nullptr) *next_id = -1;
    return 768;
}
int Refine_HalftoneProcess(void*, const uint8_t* const*, uint8_t* const*, uint32_t, int, uint32_t, uint32_t,
                           uint32_t, uint32_t, int, const void*) {
    return 768;
}
int Refine_HalftoneDestroy(void*) { return 0; }
int Refine_HalftoneUnlock(void*) { return 0; }
int Refine_HalftoneLock(void*) { return 0; }
int Refine_HalftoneMemSize(void*) { return 0; }

}

/*
 * Routes the C halftone calls to one of two engines through a table of function pointers. Creation
 * allocates a record, chooses the engine, stores its table and has it fill in its own handle; the
 * caller gets the record's address as an opaque handle. Later calls cast that handle back and jump
 * through the stored table, so the choice is never made again. Create must succeed before the
 * other calls, and destroy ends the handle's life.
 */
#include "driver/band/halftone_selector.h"

#include "driver/halftone/halftone_engines.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// The lowest vertical resolution the Refine engine serves.
constexpr int32_t kRefineMinVres = 360;

struct HALFTONE_HANDLE_STRUCT_tag {
    int32_t engine_kind;            // HalftoneEngineKind
    // Filled in by the engine's create and passed back to it as the first argument of later calls.
    void* engine;                   // the engine's own handle
    // Kept inside the block because freeing takes this handle, not the record's address.
    void* own_handle;               // the memory handle of this block
    const HalftoneEngineApi* api;   // the chosen engine's entry points
};

// Initialised by position, so the order must follow HalftoneEngineApi. Destroy, unlock and
// mem_size share one signature, so swapping them would still compile.
const HalftoneEngineApi kOriginal = {&Original_HalftoneCreate,  &Original_HalftoneSetTable,
                                     &Original_HalftoneProcess, &Original_HalftoneDestroy,
                                     &Original_HalftoneUnlock,  &Original_HalftoneMemSize};
const HalftoneEngineApi kRefine = {&Refine_HalftoneCreate,  &Refine_HalftoneSetTable,
                                   &Refine_HalftoneProcess, &Refine_HalftoneDestroy,
                                   &Refine_HalftoneUnlock,  &Refine_HalftoneMemSize};
// Indexed by HalftoneEngineKind: entry 0 must stay Original and entry 1 Refine.
const HalftoneEngineApi* const kEngines[2] = {&kOriginal, &kRefine};

HALFTONE_HANDLE_STRUCT_tag* Record(void* handle) { return static_cast<HALFTONE_HANDLE_STRUCT_tag*>(handle); }

// Unlocks and frees the record; nothing a caller could act on comes of a
// failure, so the result is not used.
void FreeRecord(HALFTONE_HANDLE_STRUCT_tag* record) {
    mem_unlock_free(record->own_handle);
}

}  // namespace

HalftoneEngineKind halftone_engine_for(const HALFTONE_PARAM_STRUCT_tag& param) {
    // Ink kind 5 at 720 gives Original whatever the resolution; ink kind 1 gives Original at 359
    // and Refine at 360.
    if (param.ink_kind == 0 || param.ink_kind == 5 || param.vres < kRefineMinVres) return kOriginalEngine;
    return kRefineEngine;
}

int halftone_create_with(const HalftoneEngineApi* const* engines, const HALFTONE_PARAM_STRUCT_tag* param,
                         const COLOR_LUT_STRUCT_tag* lut1, const COLOR_LUT_STRUCT_tag* lut2,
                         const void* reserved, int* first_id, void** handle) {
    // The tables and the reserved pointer are not checked here; they reach the engine as given.
    if (engines == nullptr || param == nullptr || first_id == nullptr || handle == nullptr)
        return kSelectorNullArgument;
    void* own = nullptr;
    HALFTONE_HANDLE_STRUCT_tag* record = nullptr;
    if (const int code = mem_alloc_locked_array(1, &own, &record); code != kResultOk) return code;
    record->own_handle = own;
    record->engine_kind = halftone_engine_for(*param);
    record->api = engines[record->engine_kind];
    record->engine = nullptr;
    const COLOR_LUT_STRUCT_tag* const luts[2] = {lut1, lut2};
    const int code = record->api->create(param, luts, reserved, first_id, &record->engine);
    // The caller's handle is written only after the engine succeeds, so a failure leaves it
    // untouched.
    if (code != kResultOk) {
        FreeRecord(record);
        return code;
    }
    *handle = record;
    return kResultOk;
}

int halftone_engine_kind(const void* handle) {
    if (handle == nullptr) return -1;
    // Cast directly because Record takes a non-const pointer.
    return static_cast<const HALFTONE_HANDLE_STRUCT_tag*>(handle)->engine_kind;
}

}  // namespace inkdrv

using inkdrv::Record;

extern "C" {

int Halftone_Create(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* lut1,
                    const COLOR_LUT_STRUCT_tag* lut2, const void* reserved, int* first_id, void** handle) {
    return inkdrv::halftone_create_with(inkdrv::kEngines, param, lut1, lut2, reserved, first_id, handle);
}

int Halftone_SetTable(void* handle, const void* resource, size_t size, int* next_id) {
    if (handle == nullptr) return inkdrv::kSelectorNullArgument;
    return Record(handle)->api->set_table(Record(handle)->engine, resource, size, next_id);
}

int Halftone_Process(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                     int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int reserved1,
                     const void* reserved2) {
    if (handle == nullptr) return inkdrv::kSelectorNullArgument;
    return Record(handle)->api->process(Record(handle)->engine, in, out, plane_stride, phase, width, x0, lines,
                                        line_no, reserved1, reserved2);
}

int Halftone_Destroy(void* handle) {
    if (handle == nullptr) return inkdrv::kResultOk;
    // The engine goes first, since its handle and entry points are read from the record; the code
    // is saved before the record is freed.
    const int code = Record(handle)->api->destroy(Record(handle)->engine);
    inkdrv::FreeRecord(Record(handle));
    return code;
}

int Halftone_Unlock(void* handle) {
    if (handle == nullptr) return inkdrv::kSelectorNullArgument;
    // Only the engine's unlock runs; the record stays locked, so the handle remains usable.
    return Record(handle)->api->unlock(Record(handle)->engine);
}

int Halftone_Unlock2(void* handle) { return Halftone_Unlock(handle); }

int Halftone_MemSize(void* handle) {
    if (handle == nullptr) return 0;
    return Record(handle)->api->mem_size(Record(handle)->engine);
}

}

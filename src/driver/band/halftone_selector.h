// The halftone selector: the one front end through which a band processor
// creates, loads, runs and destroys a halftone engine.  At creation it picks
// the engine from the halftone record and from then on forwards every call
// to it, passing the engine's result on unchanged.
//
//   Original engine  ink kind 0 or 5, or vertical resolution up to 359 dpi
//   Refine engine    any other ink kind at 360 dpi and above
//
// The handle is one moveable block {engine kind, engine handle, own memory
// handle, entry points}.  Results: 0 success, kResultAllocFailed or
// kResultLockFailed when the block cannot be had, kSelectorNullArgument for
// a null record, output or handle; every other code is the engine's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/foundation/results.h"

extern "C" {

// Picks the engine for param and calls its create with the descriptors
// {lut1, lut2} (lut2 may be null), the reserved pointer and first_id.  On
// success *handle is the selector's handle; after a failure nothing is left
// and *handle must not be used.
int Halftone_Create(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* lut1,
                    const COLOR_LUT_STRUCT_tag* lut2, const void* reserved, int* first_id, void** handle);
// One load step: the resource the previous call named (size bytes).
int Halftone_SetTable(void* handle, const void* resource, size_t size, int* next_id);
// Halftones one or two lines; arguments as the engines take them.
int Halftone_Process(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                     int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int reserved1,
                     const void* reserved2);
// Destroys the engine, then frees the selector's block; the engine's code.
// A null handle is nothing to destroy (0).
int Halftone_Destroy(void* handle);
// Unlocks the engine's working memory; Unlock2 is the same entry twice.
int Halftone_Unlock(void* handle);
int Halftone_Unlock2(void* handle);
// The engine's answer unchanged.  Both engines answer the bytes of working
// memory they hold, but the one int also carries codes, so a caller cannot
// tell a size of 257 bytes from kResultAllocFailed; nothing in the driver
// calls it.
// 0 for a null handle.
int Halftone_MemSize(void* handle);

}

namespace inkdrv {

// The selector's own code: a null record, output or handle.
enum SelectorResult : int {
    kSelectorNullArgument = 513,
};

enum HalftoneEngineKind : int32_t {
    kOriginalEngine = 0,
    kRefineEngine = 1,
};

// The engine the selector picks for a halftone record.
HalftoneEngineKind halftone_engine_for(const HALFTONE_PARAM_STRUCT_tag& param);

// One engine's entry points.
struct HalftoneEngineApi {
    int (*create)(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                  const void* reserved, int* first_id, void** handle);
    int (*set_table)(void* handle, const void* resource, size_t size, int* next_id);
    int (*process)(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                   int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int reserved1,
                   const void* reserved2);
    int (*destroy)(void* handle);
    int (*unlock)(void* handle);
    int (*mem_size)(void* handle);
};

// Halftone_Create over the given engines (indexed by HalftoneEngineKind).
int halftone_create_with(const HalftoneEngineApi* const* engines, const HALFTONE_PARAM_STRUCT_tag* param,
                         const COLOR_LUT_STRUCT_tag* lut1, const COLOR_LUT_STRUCT_tag* lut2,
                         const void* reserved, int* first_id, void** handle);

// The engine behind a selector handle (-1 for null).
int halftone_engine_kind(const void* handle);

}  // namespace inkdrv

// Entry points of the two halftone engines, as the halftone selector calls
// them.  Both follow one pattern: create (parameters, colour table
// descriptors, the id of the first resource to load), set-table calls that
// each consume one resource and name the next until the next id is negative,
// processing calls, destroy; plus lock, unlock and the size of their working
// memory.  Results are the procedural codes (0 success).
//
// Process arguments: in holds four row pointers (input rows 0 and 1, then the
// selector rows 0 and 1, which may be null); out holds two output line
// pointers, each the start of plane 0 of its line, plane p lying
// p x plane_stride bytes further; phase is the first dot's position inside
// the first output byte; width and x0 are in output dots; lines is 1 or 2;
// line_no is the page line of the first row.  The last two arguments are not
// read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/foundation/export.h"
#include "driver/foundation/results.h"

namespace inkdrv {

// Codes of both engines' readers of a dot-size split table, beside the
// shared ones of driver/foundation/results.h.
enum SmbTableResult : int {
    kSmbBadForm = 992,    // a type, channel count or bit depth the reader cannot read
    kSmbBadValues = 993,  // a count, flag or shift it refuses, or amounts out of range
};

}  // namespace inkdrv

extern "C" {

int Original_HalftoneCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                            const void* reserved, int* first_id, void** handle);
int Original_HalftoneSetTable(void* handle, const void* resource, size_t size, int* next_id);
int Original_HalftoneProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                             int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no,
                             int reserved1, const void* reserved2);
int Original_HalftoneDestroy(void* handle);
int Original_HalftoneUnlock(void* handle);
INKDRV_EXPORT int Original_HalftoneLock(void* handle);
int Original_HalftoneMemSize(void* handle);

int Refine_HalftoneCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                          const void* reserved, int* next_id, void** handle);
int Refine_HalftoneSetTable(void* handle, const void* resource, size_t size, int* next_id);
int Refine_HalftoneProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                           int first_dot, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no,
                           int reserved1, const void* reserved2);
int Refine_HalftoneDestroy(void* handle);
int Refine_HalftoneUnlock(void* handle);
INKDRV_EXPORT int Refine_HalftoneLock(void* handle);
int Refine_HalftoneMemSize(void* handle);

}

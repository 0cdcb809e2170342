// Internals of the function interface shared with its tests.
#pragma once

#include "driver/api/tables/mode_tables.h"
#include "driver/job/print_job.h"
#include "libinkdrv.h"

// The job handle: the job (null when it could not be started) and the matched
// print-mode row.
struct PRT_HANDLE_STRUCT_tag {
    inkdrv::PrintJob* job;
    const MEDIA_MODE_ROW_STRUCT_tag* row;
};

namespace inkdrv {

// libprt_init with hooks for the job (null: the library's own).
int InitWithHooks(PRT_HANDLE_STRUCT_tag** handle, const PRT_INIT_STRUCT_tag* init,
                  const PrintJobHooks* hooks);

// Gamma x 100 of every page started through the interface.
inline constexpr int32_t kInterfaceGamma = 180;

// Checks a block of host rows before anything reads it: sizes not negative, a
// row pointer whenever there are bytes to read, rows long enough for the
// width at bytes_per_pixel, and a block whose last byte is addressable.
bool RowBlockIsUsable(int width, int bytes_per_row, int rows, const void* data,
                      int bytes_per_pixel);

}  // namespace inkdrv

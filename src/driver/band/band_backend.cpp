/*
 * Binds the band processors' outside calls to the library's own colour-table, halftone and
 * resource functions, in the member order of BandBackend.
 */
#include "driver/band/band_backend.h"

#include "driver/band/halftone_selector.h"
#include "driver/color/builder/color_table.h"

namespace inkdrv {

namespace {

const BandBackend kLibraryBackend = {
    &color_table_create, &color_table_step,  &color_table_lut,  &color_table_destroy, &Halftone_Create,
    &Halftone_SetTable,  &Halftone_Process,  &Halftone_Destroy, &find_resource,
};

}  // namespace

const BandBackend& DefaultBandBackend() { return kLibraryBackend; }

}  // namespace inkdrv

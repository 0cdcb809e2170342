#include "driver/band/band_backend.h"
#include "driver/band/band_processor.h"
#include "driver/band/band_processors.h"
#include "driver/foundation/errors.h"

namespace inkdrv {

HalftoneBandProcessor* CreateBandProcessor(const BAND_PARAM_STRUCT_tag* param, void* user) {
    if (param == nullptr || param->page == nullptr) throw kIllegalParameter;
    const BandBackend& backend = user != nullptr ? *static_cast<const BandBackend*>(user) : DefaultBandBackend();
    // A page with a column band order is rotated: its lines are the image's
    // columns.
    if (param->page->band_order != 0) return new ColumnBandProcessor(param, backend);
    return new RowBandProcessor(param, backend);
}

}  // namespace inkdrv

#include "driver/band/band_processor.h"

#include "driver/common/errors.h"

namespace inkdrv {

HalftoneBandProcessor* CreateBandProcessor(const BAND_PARAM_STRUCT_tag*, void*) {
    throw kHalftoneFailure;
}

}  // namespace inkdrv

// Directory A: the Refine engine's dither masks (701-704).  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob dither_mask_resource(int) {
    return {};
}

}  // namespace inkdrv

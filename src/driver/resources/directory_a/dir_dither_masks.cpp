// Directory A: the Refine engine's dither masks (701-704), generated at build
// time by tools/generators/driver_resources_directory_a/gen_dither_masks.cpp.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

// Maps four fixed ids to generated byte arrays. The arrays are declared without a bound, so sizeof
// cannot be used on them here and each length comes from its own constant.
extern const uint8_t kDitherMask701[];
extern const size_t kDitherMask701Size;
extern const uint8_t kDitherMask702[];
extern const size_t kDitherMask702Size;
extern const uint8_t kDitherMask703[];
extern const size_t kDitherMask703Size;
extern const uint8_t kDitherMask704[];
extern const size_t kDitherMask704Size;

ResourceBlob dither_mask_resource(int id) {
    switch (id) {
    case 701: return {kDitherMask701, kDitherMask701Size};
    case 702: return {kDitherMask702, kDitherMask702Size};
    case 703: return {kDitherMask703, kDitherMask703Size};
    case 704: return {kDitherMask704, kDitherMask704Size};
    // An id outside 701 to 704 gives a default ResourceBlob, with no message.
    default: return {};
    }
}

}  // namespace inkdrv

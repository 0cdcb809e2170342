// Directory A: the head-ID curve sets (911-934), written at build time by
// tools/generators/driver_resources_directory_a/gen_id_curve_sets.cpp.
#include <cstdint>

#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

// The sets' ids, ascending, and their 51 curves of 256 bytes each.
extern const int32_t kIdCurveSetIds[20];
extern const uint8_t kIdCurveSetData[20][13056];

ResourceBlob id_curve_set_resource(int id) {
    for (size_t i = 0; i < 20; ++i) {
        if (kIdCurveSetIds[i] == id) return {kIdCurveSetData[i], sizeof kIdCurveSetData[i]};
    }
    return {};
}

}  // namespace inkdrv

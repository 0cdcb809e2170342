// Directory A: the head-ID curve sets (911-934).  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob id_curve_set_resource(int) {
    return {};
}

}  // namespace inkdrv

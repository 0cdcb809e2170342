// Directory A: the ink-order records and the head-ID parameter text (980, 990).  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob head_id_resource(int) {
    return {};
}

}  // namespace inkdrv

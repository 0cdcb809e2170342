// Directory A: the Original engine's set list, node list and threshold matrices (200-205).  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob original_table_resource(int) {
    return {};
}

}  // namespace inkdrv

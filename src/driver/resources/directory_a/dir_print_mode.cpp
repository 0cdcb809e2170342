// Directory A: the print-mode text table (id 0).  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob print_mode_table_resource(int) {
    return {};
}

}  // namespace inkdrv

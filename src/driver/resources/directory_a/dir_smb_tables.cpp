// Directory A: the dot-size split tables (210-293).  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob smb_table_resource(int) {
    return {};
}

}  // namespace inkdrv

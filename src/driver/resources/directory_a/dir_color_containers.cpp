// Directory A: the colour containers.  Not built in yet: every id answers no table.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

ResourceBlob color_container_resource(int) {
    return {};
}

}  // namespace inkdrv

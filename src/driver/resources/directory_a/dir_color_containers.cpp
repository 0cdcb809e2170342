// Directory A: the 80 colour containers (ids 11-34, 51-74, 111-134, 411-434),
// generated at build time.
#include <algorithm>

#include "driver/resources/directory_a/color_container_data.h"
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

// Binary search over the generated array, so the entries must stay in ascending id order or
// existing ids could be missed.
ResourceBlob color_container_resource(int id) {
    using color_container_data::ContainerEntry;
    const ContainerEntry* begin = color_container_data::kContainers;
    const ContainerEntry* end = begin + color_container_data::kContainerCount;
    const ContainerEntry* it =
        std::lower_bound(begin, end, id, [](const ContainerEntry& e, int key) { return e.id < key; });
    // lower_bound stops at the first id not below the key: 35 lands on 51, so the id must be
    // compared too.
    if (it == end || it->id != id) return {};
    return {it->bytes, it->size};
}

}  // namespace inkdrv

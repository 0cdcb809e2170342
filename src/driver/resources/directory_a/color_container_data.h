// Internal layout of the colour containers of directory A: one entry per
// container, written at build time by
// tools/generators/driver_resources_directory_a/gen_color_containers.cpp.
#pragma once

#include <cstddef>

namespace inkdrv::color_container_data {

struct ContainerEntry {
    int id;
    const unsigned char* bytes;
    size_t size;
};

// Sorted by id.
extern const ContainerEntry kContainers[];
extern const size_t kContainerCount;

}  // namespace inkdrv::color_container_data

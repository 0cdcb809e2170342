// Directory A: the print-mode text table (id 0), written at build time by
// tools/generators/driver_resources_directory_a/gen_print_mode_table.cpp.
#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

// The table text with its terminating NUL, and its size in bytes (NUL
// included).
extern const char kPrintModeTableText[];
extern const size_t kPrintModeTableSize;

ResourceBlob print_mode_table_resource(int id) {
    if (id != 0) return {};
    return {reinterpret_cast<const uint8_t*>(kPrintModeTableText), kPrintModeTableSize};
}

}  // namespace inkdrv

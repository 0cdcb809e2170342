// Directory A: the dot-size split tables (210-293), written by the build
// (gen_smb_tables).
#include <cstddef>
#include <cstdint>

#include "driver/resources/directory_a/directory_a.h"

namespace inkdrv {

namespace smb_tables_data {
extern const size_t kSmbTableCount;
extern const int kSmbTableIds[];
extern const uint8_t* const kSmbTableData[];
extern const size_t kSmbTableSizes[];
}  // namespace smb_tables_data

ResourceBlob smb_table_resource(int id) {
    using namespace smb_tables_data;
    for (size_t i = 0; i < kSmbTableCount; ++i) {
        if (kSmbTableIds[i] == id) return {kSmbTableData[i], kSmbTableSizes[i]};
    }
    return {};
}

}  // namespace inkdrv

// Directory A: the built-in colour, halftone, curve and dither resources,
// reached by numeric id.  The tables are read-only and live as long as the
// library; an unknown id gives null.
//
//   0                      print-mode text table
//   11-34, 51-74,          colour containers (20 ids in each group)
//   111-134, 411-434
//   200, 201, 202-205      halftone set list, LUT node list, threshold matrices
//   210-293 (31 ids)       dot-size split tables
//   701-704                dither masks
//   911-934 (20 ids)       ID curve sets
//   980, 990               ink-order records, head-ID parameter text
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

/* Address of the resource with this id, or null when the id is unknown or its
   table is not built in. */
const void* get_resource(int id);

}

namespace inkdrv {

// The groups of the directory.  Each group's tables come from its own
// provider below, kept in a file of its own (dir_*.cpp).
enum ResourceGroup : int {
    kPrintModeTable,   // 0
    kColorContainers,  // 11-34, 51-74, 111-134, 411-434
    kOriginalTables,   // 200-205
    kSmbTables,        // 210-293
    kDitherMasks,      // 701-704
    kIdCurveSets,      // 911-934
    kHeadIdData,       // 980, 990
};

// One entry of the directory: an id and the group that holds its table.
struct RESOURCE_ENTRY_STRUCT_tag {
    int id;
    ResourceGroup group;
};

// A built-in table and its size in bytes; {null, 0} when the id has no table.
// Readers of built-in tables are given the size with the address and never
// read past it.
struct ResourceBlob {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The table of a listed id (the directory has checked the id's group).
ResourceBlob print_mode_table_resource(int id);
ResourceBlob color_container_resource(int id);
ResourceBlob original_table_resource(int id);
ResourceBlob smb_table_resource(int id);
ResourceBlob dither_mask_resource(int id);
ResourceBlob id_curve_set_resource(int id);
ResourceBlob head_id_resource(int id);

// Address and size of the resource with this id; {null, 0} when the id is
// unknown or its table is not built in.
ResourceBlob find_resource(int id);

// Whether the id is one of the directory's ids (whether or not its table
// is present).
bool resource_id_listed(int id);

// The directory, sorted by id.
const RESOURCE_ENTRY_STRUCT_tag* resource_entries();
size_t resource_entry_count();

}  // namespace inkdrv

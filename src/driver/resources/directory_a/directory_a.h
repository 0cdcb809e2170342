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

extern "C" {

/* Address of the resource with this id, or null when the id is unknown or its
   table is not built in. */
const void* get_resource(int id);

}

namespace inkdrv {

// One entry of the directory: an id and the address of its table (null
// while that table is not built in).
struct RESOURCE_ENTRY_STRUCT_tag {
    int id;
    const void* table;
};

// Whether the id is one of the directory's ids (whether or not its table
// is present).
bool resource_id_listed(int id);

// The directory, sorted by id.
const RESOURCE_ENTRY_STRUCT_tag* resource_entries();
size_t resource_entry_count();

}  // namespace inkdrv

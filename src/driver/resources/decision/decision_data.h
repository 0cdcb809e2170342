// Internal layout of directory B: the table entries of both halves of the
// directory (the tables written out in decision_tables.cpp and the ones the
// build generates).
#pragma once

#include <cstddef>

namespace inkdrv::decision {

struct TableEntry {
    int id;
    const unsigned char* bytes;
    size_t size;
};

// Written at build time by tools/generators/driver_resources_decision: the
// large selection tables and the dot-size row table.  Sorted by id.
extern const TableEntry kGeneratedTables[];
extern const size_t kGeneratedTableCount;

}  // namespace inkdrv::decision

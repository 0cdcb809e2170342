// Directory B: the decision tables of the print settings, reached by id.
//
// Every table is a read-only array of little-endian 16-bit words whose
// layout follows from how its id is reached: a chain node, a row table or a
// selection table.  The tables hold no addresses; every reference between
// them is an id.
#pragma once

#include <cstddef>

// Address of the decision table `id`, or null when the directory has no such
// table; an unknown id also writes "[ <id> ]---ERROR" to the standard error
// stream.  The second argument is not used.
extern "C" const unsigned char* get_resource_table(int id, int unused);

namespace inkdrv {

// Byte length of the decision table `id`, or 0 when the directory has no such
// table (no message is written).
size_t decision_table_size(int id);

}  // namespace inkdrv

// Directory C: the built-in weave tables (print-head layouts, weave patterns,
// paper feeds, dot masks, mode records), reached by numeric id.
//
// Every table is a run of little-endian signed 16-bit values; the readers
// below assemble the values byte by byte.  Formats by id:
//   1     zone rows by weave id: {n = 21; 225 rows of n values}
//   101   feed sequences:      {count; count x {id; n; n values}}
//   102   dot-mask sequences:  same format as 101
//   103   column tables, 1 bit per pixel (column-table block)
//   104   column tables, 2 bits per pixel (column-table block)
//   105   bottom-edge zone rows by second id: {n = 10; 49 rows of n values}
//   106   zone tables by weave id: {id; rows; columns; rows x columns values}...,
//         ended by an id below 0
//   107   plane vertical-offset rows: {n = 20; 7 rows of n values}
//   1001  mode parameters: {count = 17; values}
//   1014  option items: {count = 7; values}
//   1101  mode records of head code 0: {count = 14; 14 records of 14 values}
//   1103  mode records of head codes 3 and 7: the same records as 1101
// Any other id gives null.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkdrv {

// Ids of directory C.
enum : int {
    kWeaveZoneRows = 1,
    kWeaveFeedSequences = 101,
    kWeaveMaskSequences = 102,
    kWeaveColumnTables1Bit = 103,
    kWeaveColumnTables2Bit = 104,
    kWeaveBottomRows = 105,
    kWeaveZoneTables = 106,
    kWeavePlaneOffsetRows = 107,
    kWeaveModeParameters = 1001,
    kWeaveOptionItems = 1014,
    kWeaveModeRecordsHead0 = 1101,
    kWeaveModeRecordsHead37 = 1103,
};

// Shapes of the tables of rows.
enum : int {
    kWeaveZoneRowLength = 21,        // values of a row of table 1
    kWeaveZoneRowCount = 225,        // rows of table 1: weave ids 0 to 224
    kWeaveBottomRowLength = 10,      // values of a row of table 105
    kWeaveBottomRowCount = 49,       // rows of table 105: second ids 0 to 48
    kWeaveZoneTableRows = 6,         // rows of a table of 106: zones 0 to 5
    kWeaveZoneTableColumns = 15,     // values of a row of a table of 106
    kWeavePlaneOffsetRowLength = 20, // values of a row of table 107
    kWeavePlaneOffsetRowCount = 7,   // rows of table 107
};

// Byte offsets of the blocks of a column-table resource (103, 104).  Each
// block holds tables of 256 16-bit entries whose low byte is the output byte
// for the input byte used as index.
enum : size_t {
    kColumnBlockPack2 = 2,      // 2 x 2 packing tables, phase-major
    kColumnBlockPack4 = 2050,   // 4 x 4 packing tables, phase-major
    kColumnBlockMask2 = 10242,  // mask tables of 2 phases
    kColumnBlockMask4 = 11266,  // mask tables of 4 phases
    kColumnBlockPack8 = 13314,  // 8 x 8 packing tables (resource 103 only)
    kColumnTableBytes = 512,    // one table of 256 entries
};

// The table of `id`, or null when the id is not in the directory.  The host
// argument is not used.
const uint8_t* get_weave_table(int id, void* host);
// Releasing a table does nothing; the tables are read-only and static.
void release_weave_table(const void* table, void* host);
// Size in bytes of table `id` (0 when the id is not in the directory).
size_t get_weave_table_size(int id);

// Value `index` (counted in 16-bit values) of a table.
inline int16_t weave_value(const uint8_t* table, size_t index) {
    return static_cast<int16_t>(table[2 * index] | (table[2 * index + 1] << 8));
}

// Row `row` of a {n; rows of n values} table of `bytes` bytes: the address of
// its first value and its length in `length`; null when the row lies outside
// the table.
const uint8_t* weave_row(const uint8_t* table, size_t bytes, int row, int* length);

// Walks a sequence list (resources 101, 102) of `bytes` bytes for sequence
// `id`.  Returns 1 with `count` values at `values`, or 0 when the id is not in
// the list, its sequence is empty or the list is malformed.  Id -1 means "no
// sequence": 1 with count 0 and values null.
int weave_find_sequence(const uint8_t* list, size_t bytes, int id, int* count,
                        const uint8_t** values);

// Walks the zone-table list (resource 106) of `bytes` bytes for table `id`:
// the address of its first value with its row and column counts, or null.
const uint8_t* weave_find_zone_table(const uint8_t* list, size_t bytes, int id, int* rows,
                                     int* columns);

}  // namespace inkdrv

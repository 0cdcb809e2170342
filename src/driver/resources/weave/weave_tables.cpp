// Directory C and the readers of its table formats.
#include "driver/resources/weave/weave_tables.h"

#include "driver/resources/weave/weave_data.h"

namespace inkdrv {
namespace {

weave_data::TableImage lookup(int id) {
    using namespace weave_data;
    switch (id) {
        case kWeaveZoneRows: return zone_rows();
        case kWeaveFeedSequences: return feed_sequences();
        case kWeaveMaskSequences: return mask_sequences();
        case kWeaveColumnTables1Bit: return {kColumnTables1Bit, kColumnTables1BitSize};
        case kWeaveColumnTables2Bit: return {kColumnTables2Bit, kColumnTables2BitSize};
        case kWeaveBottomRows: return bottom_rows();
        case kWeaveZoneTables: return zone_tables();
        case kWeavePlaneOffsetRows: return plane_offset_rows();
        case kWeaveModeParameters: return mode_parameters();
        case kWeaveOptionItems: return option_items();
        // Both head ids share one image, so they return the same address and size.
        case kWeaveModeRecordsHead0:
        case kWeaveModeRecordsHead37: return mode_records();
        default: return {nullptr, 0};
    }
}

}  // namespace

const uint8_t* get_weave_table(int id, void* /*host*/) { return lookup(id).bytes; }

void release_weave_table(const void* /*table*/, void* /*host*/) {}

size_t get_weave_table_size(int id) { return lookup(id).size; }

// The first value of the table is the row length n, and rows follow without gaps. With n = 21, row
// 2 starts at value 1 + 2 * 21 = 43, which is byte 86.
const uint8_t* weave_row(const uint8_t* table, size_t bytes, int row, int* length) {
    if (!table || bytes < 2 || row < 0) return nullptr;
    const int n = weave_value(table, 0);
    if (n < 1) return nullptr;
    const size_t values = bytes / 2;
    const size_t first = 1 + static_cast<size_t>(row) * static_cast<size_t>(n);
    // The whole row must fit. Table 1 holds 1 + 225 * 21 = 4726 values: row 224 ends exactly
    // there, while row 225 would end at 4747 and gives null.
    if (first + static_cast<size_t>(n) > values) return nullptr;
    if (length) *length = n;
    return table + 2 * first;
}

int weave_find_sequence(const uint8_t* list, size_t bytes, int id, int* count,
                        const uint8_t** values) {
    // Tested before the list itself, so "no sequence" succeeds even with a null list.
    if (id == -1) {
        *count = 0;
        *values = nullptr;
        return 1;
    }
    if (!list || bytes < 2) return 0;
    const size_t total = bytes / 2;
    const int sequences = weave_value(list, 0);
    size_t pos = 1;
    for (int s = 0; s < sequences; ++s) {
        if (pos + 2 > total) return 0;
        const int sid = weave_value(list, pos);
        const int n = weave_value(list, pos + 1);
        // The sign test comes first because a negative n would turn into a huge size_t in the sum.
        if (n < 0 || pos + 2 + static_cast<size_t>(n) > total) return 0;
        if (sid == id) {
            // Outputs are written just before a return of 1; on a return of 0 they keep their old
            // contents.
            if (n == 0) return 0;
            *count = n;
            *values = list + 2 * (pos + 2);
            return 1;
        }
        pos += 2 + static_cast<size_t>(n);
    }
    return 0;
}

const uint8_t* weave_find_zone_table(const uint8_t* list, size_t bytes, int id, int* rows,
                                     int* columns) {
    if (!list) return nullptr;
    const size_t total = bytes / 2;
    size_t pos = 0;
    // This list has no leading count; each table's header gives the step to the next. A 6 x 15
    // table takes 3 + 90 = 93 values.
    while (pos < total) {
        const int tid = weave_value(list, pos);
        // The closing id is a single value without rows or columns, so its sign is tested before a
        // full header is required.
        if (tid < 0 || pos + 3 > total) return nullptr;
        const int r = weave_value(list, pos + 1);
        const int c = weave_value(list, pos + 2);
        if (r < 0 || c < 0) return nullptr;
        const size_t n = static_cast<size_t>(r) * static_cast<size_t>(c);
        if (pos + 3 + n > total) return nullptr;
        if (tid == id) {
            *rows = r;
            *columns = c;
            return list + 2 * (pos + 3);
        }
        pos += 3 + n;
    }
    return nullptr;
}

}  // namespace inkdrv

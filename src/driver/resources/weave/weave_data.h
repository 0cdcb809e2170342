// The byte images of the weave tables, as laid out by weave_data.cpp and by
// the column-table generator.  Only the directory reads these names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkdrv::weave_data {

struct TableImage {
    const uint8_t* bytes;
    size_t size;
};

TableImage zone_rows();           // 1
TableImage feed_sequences();      // 101
TableImage mask_sequences();      // 102
TableImage bottom_rows();         // 105
TableImage zone_tables();         // 106
TableImage plane_offset_rows();   // 107
TableImage mode_parameters();     // 1001
TableImage option_items();        // 1014
TableImage mode_records();        // 1101 and 1103

// Written by the sequence generator: the feed-sequence list (101) and the
// dot-mask-sequence list (102).
extern const uint8_t kFeedSequenceList[];
extern const size_t kFeedSequenceListSize;
extern const uint8_t kMaskSequenceList[];
extern const size_t kMaskSequenceListSize;

// Written by the column-table generator (1 and 2 bits per pixel).
extern const uint8_t kColumnTables1Bit[];
extern const size_t kColumnTables1BitSize;
extern const uint8_t kColumnTables2Bit[];
extern const size_t kColumnTables2BitSize;

}  // namespace inkdrv::weave_data

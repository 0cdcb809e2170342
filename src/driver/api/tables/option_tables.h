// The built-in keyword tables that turn the host's option words into numbers.
#pragma once

#include <cstdint>

extern "C" {

// One record of a keyword table; a record with a null keyword ends the table.
struct OPTION_ENTRY_STRUCT_tag {
    int32_t value;
    const char* keyword;
};

}  // extern "C"

namespace inkdrv {

// Table numbers, in the order of option_tables.
enum OptionTable : int {
    kOptColorFlag = 0,
    kOptInkKind = 1,
    kOptInkSet = 2,
    kOptPaperSize = 3,
    kOptResolution = 4,
    kOptMedia = 5,
    kOptPageKind = 6,
    kOptHalftone = 7,
    kOptDirection = 8,
    kOptSourceCode = 9,
    kOptSourceBits = 10,
    kOptMediaBits = 11,
    kOptQuality = 12,
    kOptWeave = 13,
    kOptExtentKind = 14,
    kOptExtentBits = 15,
    kOptionTableCount = 16
};

// The sixteen tables, indexed by table number.
extern const OPTION_ENTRY_STRUCT_tag* const option_tables[kOptionTableCount];

// The value of the first record of the table whose keyword equals the word
// exactly, or -1 when no record matches (also for a null word or an unknown
// table number).  Some values are negative (the source bits have bit 31 set):
// test a miss with == -1, never with < 0.
int32_t find_option(int table, const char* word);

}  // namespace inkdrv

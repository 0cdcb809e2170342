// The decoded settings of a job: its print-flag and option bits, one field
// per bit, and the values of the decision items that the print settings load
// from the built-in decision tables.  Built by PrintSettings, copied whole by
// the page command writer.  The comment of each field names the decision
// item it holds; "u16" items read 0xFFFF, the others -1, while not loaded.
#pragma once

#include <cstdint>

// Number of bytes of a dot table.
inline constexpr int kDotTableSize = 100;
// Number of entries of each pair table.
inline constexpr int kPairTableSize = 16;

// One entry of a pair table; a kind of 0xFFFF ends the table.
struct SETTING_PAIR_STRUCT_tag {
    uint16_t kind;
    uint16_t value;
};

// AF values: items 24000 to 24003.
struct AF_VALUES_STRUCT_tag {
    uint8_t item_24000;
    uint16_t item_24001;
    uint16_t item_24002;
    uint8_t item_24003;
};

// AF7 values: items 24100 to 24105.
struct AF7_VALUES_STRUCT_tag {
    uint8_t item_24100;
    uint8_t item_24101;
    uint16_t item_24102;
    uint16_t item_24103;
    uint8_t item_24104;
    uint8_t item_24105;
};

struct PRINTER_PARAM_STRUCT_tag {
    int32_t plane_count;          // 1: planes of the ink kind
    int32_t reserved_key50;       // 2: always -1 (selection key 50)
    // 3 to 7: print flags bits 0 to 4 of the job settings, each 0 or 1.
    int32_t weave_on;
    int32_t super_flag;
    int32_t direction;
    int32_t print_flag_bit3;
    int32_t print_flag_bit4;
    // 8 to 34: option bits 0 to 26 of the job settings, each 0 or 1, indexed
    // by bit number: 0 roll, 1 packet, 4 second image size, 7 mirror,
    // 16 T4AUTO, 18 grey widening, ...
    int32_t option_bit[27];
    int32_t option_bit31;         // 35
    int32_t horizontal_unit;      // 36: bit 11 of W
    int32_t weave_kind2;          // 37: weave ON and item 11001 = 0
    int32_t item_10000;           // 38
    int32_t weave_media_code;     // 39: item 10001
    uint16_t item_10003;          // 40
    uint16_t item_10004;
    int32_t resolution_code;      // 41: item 10100
    int32_t item_10101;           // 42
    uint16_t item_11000;          // 43
    uint16_t item_11001;
    uint16_t flag_w;              // 44: W = (11002 << 8) + 11003
    uint16_t flag_f2;             //     F2 = (11004 << 8) + 11005
    uint32_t flag_f3;             // 45: F3 = (11007 << 16) + (11008 << 8) + 11009
    uint16_t item_11010;          // 46
    uint16_t item_11011;
    uint16_t item_11012;          // 47
    uint16_t item_11013;
    uint16_t item_11014;          // 48
    uint16_t item_11015;
    uint16_t item_11016;          // 49
    int16_t esc_k_value;          //     item 11017, or 1 / -1 from F2 bit 0
    int32_t settings_string_flag; // 50: item 11018 is 1
    uint16_t item_11019;          // 51
    uint16_t item_11020;
    uint16_t item_12000;          // 52
    uint16_t item_12001;
    uint16_t option_word;         // 53: (12002 << 8) + 12003
    int32_t dot_table_kind;       // 54: item 12600
    int32_t dot_table_pass;       // 55
    int32_t item_10002;           // 56
    int32_t item_20000;           // 57
    int32_t item_20001;           // 58
    int32_t item_20002;           // 59
    int32_t item_20003;           // 60
    int32_t dot_table_source;     // 61
    int32_t dot_table_option;     // 62: item 12602, adjusted by option bits 21 and 24
    uint16_t dot_table_length;    // 63: item 12601
    uint8_t dot_table[kDotTableSize];         // 64
    uint8_t dot_table_first[kDotTableSize];   // 65: two-source form
    uint8_t dot_table_second[kDotTableSize];  // 66
    int32_t two_source_count;     // 67: -1 without the two-source form
    AF_VALUES_STRUCT_tag af;      // 68
    AF7_VALUES_STRUCT_tag af7;    // 69
    SETTING_PAIR_STRUCT_tag first_pairs[kPairTableSize];   // 70
    SETTING_PAIR_STRUCT_tag second_pairs[kPairTableSize];  // 71
    int32_t fp_value;             // 72: (12210 << 8) + 12211
    int32_t ex_count;             // 73: item 12220
    uint8_t ex_bytes[8];          // 74: items 12221 to 12228
    uint16_t ik_value;            // 75: item 12102
    int32_t leading_blank_lines;  // 76: from item 12100
    int32_t roll_advance;         // 77: item 12101
    int32_t item_12103;           // 78
};

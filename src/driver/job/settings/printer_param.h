// The decoded settings of a job: its print-flag and option bits, one field
// per bit, and the values of the decision items that the print settings load
// from the built-in decision tables.  Built by PrintSettings, copied whole by
// the page command writer.  Each field's comment names the decision item it
// holds; "u16" items read 0xFFFF, the others -1, while not loaded.
#pragma once

#include <cstdint>

// Number of bytes of a dot table.
inline constexpr int kDotTableSize = 100;
// Number of entries of each pair table.
inline constexpr int kPairTableSize = 16;
// Option bits 0 to 26 have a field each (option_bit, indexed by JobOptionBit).
inline constexpr int kOptionBitFields = 27;

// Bits of the command flag word W (items 11002 and 11003).
inline constexpr uint16_t kWSettingsGroup = 1u << 0;       // SN group of the remote block
inline constexpr uint16_t kWRollMoveUnweaved = 1u << 1;    // with bit 14: roll top move without weave
inline constexpr uint16_t kWTime = 1u << 2;                // TI: the local date and time
inline constexpr uint16_t kWCb = 1u << 3;                  // CB 0
inline constexpr uint16_t kWNs = 1u << 4;                  // NS
inline constexpr uint16_t kWEx05 = 1u << 5;                // EX 05; FP; roll page ends with bit 14
inline constexpr uint16_t kWNoMarkers = 1u << 7;           // no spooler markers; zero padding instead
inline constexpr uint16_t kWPaperHandling = 1u << 8;       // PC/MT, PP and MS; no paper-load command
inline constexpr uint16_t kWPaperSizeMs = 1u << 9;         // MS
inline constexpr uint16_t kWNoRemoteBlock = 1u << 10;      // the header has no remote settings block
inline constexpr uint16_t kWWideCommands = 1u << 11;       // 32-bit page commands, extended unit
inline constexpr uint16_t kWPaperSize = 1u << 12;          // ESC ( S with the paper size
inline constexpr uint16_t kWShortRollOffset = 1u << 14;    // roll paper: short top offset; FP
inline constexpr uint16_t kWSecondCommandSet = 1u << 15;   // the second command set (see the writer)

// Bits of the command flag word F2 (items 11004 and 11005).
inline constexpr uint16_t kF2EscKOne = 1u << 0;            // ESC ( K 1 when item 11017 is absent
inline constexpr uint16_t kF2EscS = 1u << 1;               // ESC ( S 2
inline constexpr uint16_t kF2PacketString = 1u << 2;       // the packet-mode string
inline constexpr uint16_t kF2Ir = 1u << 3;                 // IR in the header and the job end
inline constexpr uint16_t kF2Je = 1u << 5;                 // JE at the job end
inline constexpr uint16_t kF2Pn = 1u << 6;                 // PN 1
inline constexpr uint16_t kF2DrPairs = 1u << 8;            // DR pairs
inline constexpr uint16_t kF2IkOne = 1u << 9;              // IK 1 when item 12102 is absent
inline constexpr uint16_t kF2Dp = 1u << 10;                // DP and SN 07
inline constexpr uint16_t kF2Sn06 = 1u << 11;              // SN 06
inline constexpr uint16_t kF2FpSn09 = 1u << 12;            // FP and SN 09
inline constexpr uint16_t kF2TrailingZeros = 1u << 13;     // three zero bytes end the job
inline constexpr uint16_t kF2DotTable = 1u << 14;          // a dot table is loaded and sent
inline constexpr uint16_t kF2Dn = 1u << 15;                // DN

// Bits of the command flag word F3 (items 11007 to 11009).
inline constexpr uint32_t kF3RollWeave2000 = 1u << 0;      // roll weave option 0x2000, else 0x200
inline constexpr uint32_t kF3WakeUpRun = 1u << 1;          // second command set: 16384 bytes of 0x11
inline constexpr uint32_t kF3JobTexts = 1u << 2;           // JS (and JU)
inline constexpr uint32_t kF3Af = 1u << 3;                 // AF values (record 27000)
inline constexpr uint32_t kF3OutTray = 1u << 4;            // EX 17: output tray
inline constexpr uint32_t kF3PaperCommands = 1u << 5;      // PC and PP; no paper-load command
inline constexpr uint32_t kF3Af7 = 1u << 6;                // AF7 values (record 27500)
inline constexpr uint32_t kF3DotByte11One = 1u << 7;       // dot-table byte 11 = 1
inline constexpr uint32_t kF3DotByte11Zero = 1u << 8;      // dot-table byte 11 = 0 (kinds 9 to 12)
inline constexpr uint32_t kF3Pp = 1u << 9;                 // PP

// One entry of a pair table; a kind of 0xFFFF ends the table.
struct SETTING_PAIR_STRUCT_tag {
    uint16_t kind;
    uint16_t value;
};

// AF values (items 24000 to 24003): AF sends (byte_base + byte_add) mod 256
// and the two 16-bit values.
struct AF_VALUES_STRUCT_tag {
    uint8_t byte_base;      // item 24000
    uint16_t first_value;   // item 24001
    uint16_t second_value;  // item 24002
    uint8_t byte_add;       // item 24003
};

// AF7 values (items 24100 to 24105): AF7 sends (byte1_base + byte1_add) mod
// 256, (byte2_base + byte2_add) mod 256 and the two 16-bit values.
struct AF7_VALUES_STRUCT_tag {
    uint8_t byte1_base;     // item 24100
    uint8_t byte2_base;     // item 24101
    uint16_t first_value;   // item 24102
    uint16_t second_value;  // item 24103
    uint8_t byte1_add;      // item 24104
    uint8_t byte2_add;      // item 24105
};

struct PRINTER_PARAM_STRUCT_tag {
    int32_t plane_count;          // planes of the ink kind
    int32_t reserved_key50;       // always -1 (selection key 50)
    // The print-flag bits of the job settings, each 0 or 1.
    int32_t weave_on;
    int32_t super_flag;
    int32_t direction;
    int32_t print_flag_selector;
    int32_t print_flag_spare;
    // Option bits 0 to 26 of the job settings, each 0 or 1, indexed by
    // JobOptionBit; bit 31 has a field of its own.
    int32_t option_bit[kOptionBitFields];
    int32_t source_given;         // kOptionSourceGiven
    int32_t horizontal_unit;      // the wide-command bit of W
    int32_t weave_kind2;          // weave ON and weave_kind_code 0
    int32_t media_index;          // item 10000: the media's place in the print-mode table
    int32_t weave_media_code;     // item 10001: media code of the weave mode records
    uint16_t ph_value;            // item 10003: PH value
    uint16_t mt_value;            // item 10004: MT value
    int32_t resolution_code;      // item 10100: (h / 60) x 256 + v / 60
    int32_t resolution_subcode;   // item 10101: selection key of later records
    uint16_t esc_e_value;         // item 11000: ESC ( e value
    uint16_t weave_kind_code;     // item 11001: 0 asks for weave kind 2 with weave ON
    uint16_t flag_w;              // W = (11002 << 8) + 11003
    uint16_t flag_f2;             // F2 = (11004 << 8) + 11005
    uint32_t flag_f3;             // F3 = (11007 << 16) + (11008 << 8) + 11009
    uint16_t top_correction;      // item 11010: page-format top correction
    uint16_t bottom_correction;   // item 11011: page-format bottom correction
    uint16_t t4auto_top_correction;     // item 11012: the same for T4AUTO pages
    uint16_t t4auto_bottom_correction;  // item 11013
    uint16_t band_sub_type;       // item 11014: sub-type of the band processor
    uint16_t band_bits_per_dot;   // item 11015: bits per dot of the band processor
    uint16_t band_ink_kind;       // item 11016: ink kind of the band processor
    int16_t esc_k_value;          // item 11017, or 1 / -1 from kF2EscKOne
    int32_t settings_string_flag; // item 11018 is 1: the plane-offset string is used
    uint16_t stream_key;          // item 11019: selection key of record 21000
    uint16_t dot_table_key;       // item 11020: selection key of the dot-table records
    uint16_t band_color_kind;     // item 12000: pixel layout reaching the halftone engine
    uint16_t band_halving_switch; // item 12001: halving-tag switch of the band processor
    uint16_t option_word;         // (12002 << 8) + 12003: band processor options
    int32_t dot_table_kind;       // item 12600
    int32_t dot_table_pass;       // which half of a kind-0 table is being loaded
    int32_t media_dot_key;        // item 10002: the media's dot-table selector
    int32_t paper_dot_key;        // item 20000: the paper's dot-table selector
    int32_t dot_select_key;       // item 20001: from media and paper
    int32_t dot_group_key;        // item 20002: from dot_select_key and resolution
    int32_t paper_dot_row;        // item 20003: row of the paper's dot-table part
    int32_t dot_table_source;     // paper source the dot table is loaded for
    int32_t dot_table_option;     // item 12602, or 0 / 1 by kOptionDotOptionZero / One
    uint16_t dot_table_length;    // item 12601
    uint8_t dot_table[kDotTableSize];
    uint8_t dot_table_first[kDotTableSize];   // two-source form: source 1
    uint8_t dot_table_second[kDotTableSize];  // two-source form: source 2
    int32_t two_source_count;     // -1 without the two-source form
    AF_VALUES_STRUCT_tag af;
    AF7_VALUES_STRUCT_tag af7;
    SETTING_PAIR_STRUCT_tag first_pairs[kPairTableSize];   // SN pairs
    SETTING_PAIR_STRUCT_tag second_pairs[kPairTableSize];  // DR pairs
    int32_t fp_value;             // (12210 << 8) + 12211
    int32_t ex_count;             // item 12220
    uint8_t ex_bytes[8];          // items 12221 to 12228
    uint16_t ik_value;            // item 12102
    int32_t leading_blank_lines;  // from item 12100: output lines sent blank at a page top
    int32_t roll_advance;         // item 12101
    int32_t spare_stream_value;   // item 12103: kept, read by nothing
};

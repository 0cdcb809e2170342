// Records shared by the band processors, the colour-table builder and both
// halftone engines.  Each is laid out in the order of the original 32-bit
// word records; words that hold addresses are pointer members, and "copied
// whole" is a struct copy.
#pragma once

#include <cstddef>
#include <cstdint>

// One optional setting: a key and the address of its data.
//   1      page gamma x 100 (int32_t)
//   0x100  tone-curve blob (TONE_BLOB_STRUCT_tag), which may begin "TUNA"
//   0x101  four 256-byte user tone curves
//   0x110  text; a non-empty text switches the cLUT pre-conversion on
//   0x120  one byte choosing the cLUT id offset
//   0x200  the "CW:" head-ID rows (text)
//   0x300  density record: first int32_t is the scale in 1/1024
struct SETTINGS_ENTRY_STRUCT_tag {
    uint32_t key;
    const void* value;
};

// The settings list the band processor hands to the colour stages through
// the device record.  count entries are read; a count of 0 or below holds
// nothing.
struct SETTINGS_LIST_STRUCT_tag {
    int32_t count;
    const SETTINGS_ENTRY_STRUCT_tag* entries;
};

enum : uint32_t {
    kSettingGamma = 0x1,
    kSettingToneBlob = 0x100,
    kSettingUserCurves = 0x101,
    kSettingClutText = 0x110,
    kSettingClutOffset = 0x120,
    kSettingHeadIdRows = 0x200,
    kSettingDensity = 0x300,
};

// Value of key 0x100: three 256-byte replacement curves (channels 0, 1, 2),
// either bare or after a header that begins "TUNA" and gives its own length
// as LE32 at byte 100.  size is the blob's length in bytes; nothing past it
// is read.
struct TONE_BLOB_STRUCT_tag {
    const uint8_t* data;
    size_t size;
};

// Device record (15 words), filled by the band processor and read by the
// colour-table builder, the image adjustment and the head-ID correction.
struct DEVICE_INFO_STRUCT_tag {
    int32_t reserved0;        // 0: must be 0
    int32_t brightness;       // 1: -50..50
    int32_t contrast;         // 2: -50..50
    int32_t saturation;       // 3: -50..50
    int32_t channel_offset[3];  // 4-6: offsets of channels 0, 1, 2, each -50..50
    int32_t sub_type;         // 7: 0 when the print settings have none
    int32_t media_index;      // 8: position in the print-mode table's media list
    int32_t page_check;       // 9: page record word 11 (0)
    int32_t doc_kind;         // 10: document kind of the table being built
    int32_t output_kind;      // 11: 0 (0x32 would mark a mono-output build)
    int32_t reserved12;       // 12
    int32_t reserved13;       // 13
    const SETTINGS_LIST_STRUCT_tag* settings;  // 14: or null
};

// Halftone creation record (13 words), filled by the band processor and read
// by the halftone selector, both engines and the colour-table builder.
struct HALFTONE_PARAM_STRUCT_tag {
    int32_t halftone_code;  // 0: page record halftone code
    int32_t reserved1;      // 1: 0
    int32_t color_kind;     // 2: pixel layout reaching the engine; 0 for black ink only
    int32_t ink_kind;       // 3
    int32_t hres;           // 4: output horizontal resolution (dpi)
    int32_t vres;           // 5: output vertical resolution (dpi)
    int32_t bits_per_dot;   // 6: 1 or 2
    int32_t repeat_code;    // 7: horizontal scale step: dots per input pixel - 1,
                            //    -1 for two input pixels per dot
    int32_t second_line;    // 8: 0
    int32_t line_width;     // 9: dots, phase + output width rounded up to 8
    int32_t halving;        // 10: 1 when the host's pixels are halved
    int32_t tag;            // 11: kHalvingTag when the halving switch is on, else 0
    int32_t reserved12;     // 12
};

inline constexpr int32_t kHalvingTag = 0x300C8;

// Per-ink table along the grey axis, hung on the colour table descriptor:
// L levels (positions 0..255, increasing) of C 16-bit ink amounts each.
struct INK_TABLE_STRUCT_tag {
    int32_t depth;           // 0: value bit depth (8 in the built-in set)
    int32_t levels;          // 1: L, at most 256
    int32_t channels;        // 2: C
    int32_t gamma;           // 3: x 100
    int32_t unused;          // 4
    uint8_t level_pos[256];  // words 5-68: the first L are used
    uint16_t* values;        // 69: L x C amounts, level by level
    void* values_handle;     // 70
};

// Colour table descriptor (168 words): the RGB -> ink lookup table with its
// node grid, grey curve, ink table and the ids of the tables that belong to
// the matched print mode.  Made by the colour-table builder, copied whole by
// both halftone engines.
struct COLOR_LUT_STRUCT_tag {
    int32_t reserved0;              // 0
    int32_t table_kind;             // 1: a stored 2 reads as 1
    int32_t channels;               // 2: output channels per node (bytes per entry)
    int32_t color_output;           // 3: 1 when the colour kind is non-zero
    int32_t fixed_values[4];        // 4-7: signed 16-bit values (fixed-layout resources)
    int32_t dot_gain_a;             // 8: dot gain at zero ink, percent
    int32_t dot_gain_b;             // 9: dot gain at full ink, percent
    int32_t reserved10[3];          // 10-12
    uint8_t channel_codes[16];      // 13-16: 0xFF after the last channel
    int32_t nodes[4];               // 17-20: nodes per input axis (axis 3 is 1 for 3 inputs)
    uint8_t node_pos[4][64];        // 21-84: node positions per axis
    uint8_t grey_curve[256];        // 85-148: K amount per grey input level
    uint8_t* grid;                  // 149: channels x nodes0 x nodes1 x nodes2 x nodes3 bytes
    void* grid_handle;              // 150
    int32_t cmm_id;                 // 151: CMM-ID of the matched print-mode row
    int32_t ht_id;                  // 152: first halftone table id
    int32_t smb_id;                 // 153: dot-size table id
    int32_t smb_ex;                 // 154
    int32_t encd[3];                // 155-157: container encd values (unused)
    int32_t reserved158[2];         // 158-159
    const uint8_t* data_header;     // 160: fixed-layout resources only
    void* data_header_handle;       // 161
    int32_t data_header_size;       // 162: bytes in the data header block (0 without one)
    int32_t reserved163;            // 163
    void* own_handle;               // 164
    void* ink_table_handle;         // 165
    INK_TABLE_STRUCT_tag* ink_table;  // 166: null when the resource has no ink data
    int32_t mode_table_version;     // 167: low 16 bits
};

// One ink level's dot amounts {small, medium, big}, as the dot-size split
// tables give them; read by the Original engine, the head-ID correction and
// the Refine engine.
struct SMB_STRUCT_tag {
    int32_t small;
    int32_t medium;
    int32_t big;
};

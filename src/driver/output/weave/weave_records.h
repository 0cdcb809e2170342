// Internal records of the weave engine.
//
// The weave engine turns the halftoned dot rows of one page into print-head
// passes with paper feeds between them.  One context (WEAVE_CONTEXT_STRUCT_tag)
// holds everything of one page: the decoded head and mode parameters, the six
// zones with their nozzle layouts, the pass state, the line-slot pool and the
// buffers.  Every entry point takes the context first, answers 1 for success
// and 0 for failure, and leaves the reason in the context's error word
// (pass_state.error, codes below).
//
// Line numbers are raster lines of the page in output resolution; zones above
// the page start at negative lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_options.h"
#include "libinkdrv_weave.h"

// The argument types, flag bits, error codes, line blocks, page descriptors
// and the exported entry points are those of the public header.

// Zones of a weaved page, top to bottom.
enum TAG_ZONE : int32_t {
    ZONE_TOP_EDGE = 0,
    ZONE_TOP_TRANSITION = 1,
    ZONE_BODY = 2,
    ZONE_BOTTOM_TRANSITION = 3,
    ZONE_BOTTOM_EDGE = 4,
    ZONE_EXTRA = 5,
};

// Special pass counts of a zone.
enum : int32_t {
    ZONE_PASSES_DERIVED = -100,     // still to be derived by the zone initialiser
    ZONE_PASSES_OPEN = 0xFFFFFF,    // open-ended
};

inline constexpr int kWeaveMaxPlanes = 12;
inline constexpr int kWeaveZones = 6;
inline constexpr int kWeavePhaseCursors = 32;
inline constexpr int kWeaveLineTable = 256;  // entries of a zone's line table
inline constexpr int kWeaveByteList = 16;
inline constexpr int kWeaveSlotPadUnit = 256;  // a slot's plane lines pad to a multiple of it

// Line input and page descriptor records are the public header's.  Their
// tagged data is read through accessors that check the kind.
inline const LINE_BLOCK6_STRUCT_tag* LineBlock6Of(const RASTER_INPUT_STRUCT_tag& input) {
    return input.kind == 0 ? static_cast<const LINE_BLOCK6_STRUCT_tag*>(input.data) : nullptr;
}
inline const LINE_BLOCK_STRUCT_tag* LineBlockOf(const RASTER_INPUT_STRUCT_tag& input) {
    return input.kind == 1 ? static_cast<const LINE_BLOCK_STRUCT_tag*>(input.data) : nullptr;
}
static_assert(sizeof(LINE_BLOCK_STRUCT_tag::planes) / sizeof(LINE_BLOCK_STRUCT_tag::planes[0]) ==
              kWeaveMaxPlanes);

inline const PAGE_INFO0_STRUCT_tag* PageInfo0Of(const PAGE_INFO_STRUCT_tag& page) {
    return page.kind == 0 ? static_cast<const PAGE_INFO0_STRUCT_tag*>(page.data) : nullptr;
}
inline const PAGE_INFO1_STRUCT_tag* PageInfo1Of(const PAGE_INFO_STRUCT_tag& page) {
    return page.kind == 1 ? static_cast<const PAGE_INFO1_STRUCT_tag*>(page.data) : nullptr;
}

// ---------------------------------------------------------------------------
// Parameter blocks built at open.
// ---------------------------------------------------------------------------

namespace inkdrv {
class KeptSlotMemory;
}

struct HEAD_PARAM_STRUCT_tag {
    int32_t mirror;             // 1: flag bit 2
    int32_t option_bits;        // 2: 16 bits used
    int32_t option_flag;        // 3: QV_SetOption selector 0; 1 with a negative PackBits threshold
    int8_t packbits_threshold;  // 4: signed byte (mode parameter 0)
    int32_t long_page;          // 5: the page is longer than the nominal page
    int32_t end_flag;           // 6: set by the drain at page end
    int32_t hpos_flag;          // 7: horizontal positioning (option item 2 is 0)
    int32_t form_feed_at_end;   // 8: option row
    int32_t last_zone;          // 9: 5 with bit 10, 4 for a long page, else 3
    int32_t put_refused;        // 10: flag bit 11
    int32_t head_word;          // 11: plane-check byte of the mode record, -1 none
    int32_t any_media;          // 12: flag bit 12
    int32_t reset_at_end;       // 13: option row
    int32_t plane_offset_flag;  // 14: a plane-offset string was given
    int32_t window_mode;        // 15: zone row; lines are released in line order
    int32_t record_flag;        // 16: extra words of mode-record forms 4 and 5
};

// Byte list of the print mode: {count; up to 16 bytes}.
struct WEAVE_BYTE_LIST_STRUCT_tag {
    uint16_t count;
    uint8_t bytes[kWeaveByteList];
    uint16_t pad;
};

struct PRINT_MODE_STRUCT_tag {
    int32_t head_code;             // 1
    int32_t media;                 // 2
    uint16_t hres;                 // 3
    uint16_t vres;
    int32_t weave_kind;            // 4: 0, 1, 2
    int16_t super_flag;            // 5
    uint8_t record_byte;           //    reported by QV_GetInfo
    uint8_t pad5;
    uint16_t top_offset;           // 6: lines (mode parameter 1 or 5)
    int16_t second_offset;         //    mode parameter 2 or 3
    int32_t output_x;              // 7: positioned part of the output x
    int32_t line_bytes;            // 8: stored line length of one plane
    int32_t nominal_page_lines;    // 9
    int32_t page_lines;            // 10
    int32_t planes;                // 11
    int32_t bits_per_pixel;        // 12: 1 or 2
    int32_t nozzle_pitch;          // 13: lines between neighbouring nozzles
    int32_t bytes_added;           // 14: bytes added by the layout rule
    int32_t right_pad;             // 15
    int32_t bottom_remainder;      // 16: set when the bottom is planned
    WEAVE_BYTE_LIST_STRUCT_tag byte_list;  // 17-21
    int32_t slot_pad;              // 22: rounds planes x line bytes up to a multiple of 256
    int32_t left_bit_offset;       // 23: remainder of the output x, in bits
    uint16_t remap_index_rule;     // 24: mode parameter 4, index rule of the weave-id remap
    int32_t window_step;           // 25: the page lines
    int32_t zone8_page;            // 26: flag bit 10, a zone-family-8 (six-zone) page
    int32_t page_info_kind;        // 27
    int32_t first_printable_line;  // 28: mode parameter 6
    int32_t limit_line;            // 29: lines below it are stored blank (QV_SetOption 2)
    int16_t record_form;           // 30: mode parameter 7
    int16_t plane_offset_row;      //     mode parameter 8 (row of table 107, -1 none)
    int32_t vertical_offset[kWeaveMaxPlanes];  // 31-42: lines
    int32_t plane_order[kWeaveMaxPlanes];      // 43-54: by vertical offset, largest first
    uint16_t page_extra;           // 55
    int32_t align_unit;            // 56: bytes
    int32_t horizontal_offset[kWeaveMaxPlanes];  // 57-68: bits
    uint16_t offset_margin_hres;   // 69: mode parameter 11, resolution of the plane-offset margin
    int32_t base_bit_offset;       // 70: mode parameter 12 x bits per pixel
    int32_t first_pass_parity;     // 71: parity of the first pass's head line
    int32_t vertical_base;         // 72: vertical base override (zone row)
    int32_t bottom_margin;         // 73: bottom margin lines (zone row)
    int32_t bottom_fit_override;   // 74: mode parameter 13, how a fitted bottom starts
    int16_t body_start_line;       // 75: record extra of forms 2, 4, 5
    uint16_t plane_offset_switch;  //     record extra of form 4
    int16_t top_start_line;        // 76: record extra of form 3; 32767 = derived
    uint16_t pad76;
    int32_t odd_even_split;        // 77: form 4
    int32_t zone_table_six_zones;  // 78: flag bit 14, a six-zone page from the zone tables
    uint16_t extra_bottom_lines;   // 79: mode parameter 16, scaled
    uint16_t pad79;
};

// ---------------------------------------------------------------------------
// Zones.
// ---------------------------------------------------------------------------

// A feed sequence: 16-bit feeds in lines, taken in turn.  id -1: none.
struct FEED_SEQUENCE_STRUCT_tag {
    int32_t id;
    int32_t count;
    int16_t* values;  // owned (buf_alloc), null without a sequence
};

// A dot-mask sequence: 16-bit column masks.  id -1: none.
struct MASK_SEQUENCE_STRUCT_tag {
    int32_t id;
    int32_t count;
    uint16_t* values;  // owned (buf_alloc), null without a sequence
};

struct ZONE_STRUCT_tag {
    int32_t zone;                    // 1: TAG_ZONE
    int32_t start_line;              // 2: head line of the zone's first pass
    int32_t pass_count;              // 3: ZONE_PASSES_DERIVED, ZONE_PASSES_OPEN or a count
    int32_t feed_code;               // 4: feed rule; -5 = the feed sequence
    FEED_SEQUENCE_STRUCT_tag feeds;  // 5-7
    MASK_SEQUENCE_STRUCT_tag masks;  // 8-10
    int32_t rule_value;              // 11: zone-specific rule
    int32_t rule_zone;               // 12: zone whose line positions the line table follows
    int32_t line_table[kWeaveLineTable];  // 13-268: head lines of consecutive passes
    int32_t line_table_length;       // 269
    int32_t end_line;                // 270: the zone is left when the head line reaches it
    int32_t limit_line;              // 271: lines at or beyond it are not printed here
};

// Nozzle layout of a zone.  The column tables are 256-byte tables indexed by
// (phase, part); the table of (0, 0) of each grid is the start of one block
// of phases x packing x 256 bytes taken with buf_alloc and owned by the grid.
struct ZONE_LAYOUT_STRUCT_tag {
    int32_t parts[5];            // 1-5: main, overlap, leading, trailing blank, edge nozzles
    int32_t pitch;               // 6: nozzle pitch in lines
    int32_t packing;             // 7: input bytes combined into one output byte (1, 2, 4, 8)
    int32_t phases;              // 8: column phases, also the mask depth
    int32_t phases_given;        // 9: as given by the row, -1 derived
    int32_t weave_id;            // 10: weave id, or second id for the bottom edge
    int32_t packing_override;    // 11: -1 none
    uint8_t* grid_full[8][8];    // 12-75
    uint8_t* grid_even[8][8];    // 76-139: masked with 0xAA / 0xCC
    uint8_t* grid_odd[8][8];     // 140-203: masked with 0x55 / 0x33
    // Set with the column tables when every part of every phase's table
    // takes one pixel of its input byte (bits per pixel x packing = 8): the
    // phase's columns are then gathered from 64-bit words; pixel_shift[i]
    // is the position of phase i's pixel in an input byte.
    uint8_t word_extract;
    uint8_t pixel_shift[8];
};

// ---------------------------------------------------------------------------
// Passes.
// ---------------------------------------------------------------------------

struct LINE_SLOT_STRUCT_tag;

// Flags of a pass entry.
enum : uint8_t {
    PASS_ENTRY_BLANK = 0x1,      // the nozzle prints nothing
    PASS_ENTRY_COMPLETES = 0x2,  // this pass prints the last columns of the line
};

struct PASS_ENTRY_STRUCT_tag {
    int32_t nozzle;                   // 1
    int32_t line;                     // 2: head line + nozzle x pitch
    uint8_t flags;                    // 3: PASS_ENTRY_ bits
    uint16_t mask;                    // 4: dot mask
    LINE_SLOT_STRUCT_tag* slot;       // 5: valid only during a planner step
};

struct PASS_STRUCT_tag {
    int32_t head_line;                // 1: raster line under nozzle 0
    int32_t entry_count;              // 2: largest nozzle count of the six layouts
    int32_t start_byte;               // 3: of the plane being emitted
    int32_t right_trim;               // 4
    PASS_ENTRY_STRUCT_tag* entries;   // 5: entry_count entries
    uint16_t pass_mask;               // 6: middle-segment mask
    int32_t width;                    // 7: bytes of the plane being emitted
    uint8_t compress;                 // 8
};

struct PASS_STATE_STRUCT_tag {
    int32_t pass_number;        // 1: -1 before the first pass
    int32_t zone;               // 2: TAG_ZONE
    int32_t pass_in_zone;       // 3
    int32_t head_position;      // 4: head line the printer was last moved to
    int32_t last_stored_line;   // 5
    int32_t error;              // 6: error code
    int32_t phase_word;         // 7: written, not used
    int32_t prologue_sent;      // 8
    int32_t advance_pending;    // 9
    int32_t raster_sent;        // 10: raster data since the last code-13 command
    int32_t current_head_line;  // 11
    int32_t window_line;        // 12: window mode: first line not yet released
};

// ---------------------------------------------------------------------------
// Line slots.
// ---------------------------------------------------------------------------

// Flags of a slot.
enum : uint8_t {
    SLOT_FREE = 0x1,
    SLOT_RESIDENT = 0x2,  // the data lives in memory
    SLOT_OWNER = 0x4,     // the slot owns the memory block of the resident slots
    SLOT_STALE = 0x8,     // the data holds an earlier page's bytes: zeroed when first taken
};

struct LINE_SLOT_STRUCT_tag {
    int32_t line;                           // 1: raster line
    int32_t taken;                          // 2: -1 when taken
    uint16_t printed_mask;                  // 3: OR of the masks that printed it; 0xFFFF done
    uint8_t flags;                          // 4: SLOT_ bits
    uint8_t* data;                          // 5: planes one after another, then the slot pad
    int32_t left_blank[kWeaveMaxPlanes];    // 6
    int32_t right_blank[kWeaveMaxPlanes];   // 7
    uint8_t empty[kWeaveMaxPlanes];         // 8: the plane's line has no dot
    uint8_t done[kWeaveMaxPlanes];          // 9: the plane needs no more printing
};

// The slot pool.  With pitch P and G = slot_count / P, the slots of line
// phase p are the G slots from index p x G.
struct SLOT_POOL_STRUCT_tag {
    int32_t slot_count;
    LINE_SLOT_STRUCT_tag* slots;
    void* swap_file;                        // never opened on this platform
    uint8_t* staging;                       // only with a swap file
    int32_t cursors[kWeavePhaseCursors];    // last slot taken per phase, -1 at page start
};

// State restored at every page start.  The sequences of the saved zones are
// copies of their own, so a page that rewrites its live sequences leaves the
// saved ones untouched.
struct WEAVE_SAVED_STRUCT_tag {
    ZONE_STRUCT_tag zones[kWeaveZones];
    int32_t nominal_page_lines;
    int32_t page_lines;
};

// Where the engine reads its weave tables: the built-in directory by default;
// tests hand in small tables of their own.  `get` answers a little-endian
// byte table of the directory's format, or null when the id is unknown;
// `size` answers its size in bytes (0 when unknown).
typedef const uint8_t* (*WEAVE_TABLE_FN)(int id, void* user);
typedef size_t (*WEAVE_TABLE_SIZE_FN)(int id, void* user);
struct WEAVE_TABLE_PROVIDER_STRUCT_tag {
    WEAVE_TABLE_FN get;
    WEAVE_TABLE_SIZE_FN size;
    void* user;
};

// A line split into the columns of its phases when it is stored, for
// layouts whose phases are gathered from words: `arrays` arrays of
// line bytes / `group` bytes, array a holding what the phase's mask
// extracts from the whole line.  arrays 0: lines are not split.
struct WEAVE_PHASE_SPLIT_STRUCT_tag {
    int32_t arrays;     // 4 or 8
    int32_t group;      // input bytes per output byte
    int32_t stride;     // 2: every second byte (2 bits per pixel, 8 phases)
    int32_t bits_per_pixel;
    int32_t phases;     // of the layout the split follows
    int32_t packing;
    uint8_t shift[8];   // pixel place of each array's pixel (+ 8 for the odd bytes)
    size_t offset;      // of the split planes in a slot's data
    int32_t only;       // 1: slots keep the split form alone (it holds every bit of the line)
};

struct WEAVE_CONTEXT_STRUCT_tag {
    HEAD_PARAM_STRUCT_tag head;                      // 1
    OPTION_FLAGS_STRUCT_tag options;                 // 2
    uint16_t default_masks[2];                       // 3: A, B
    ZONE_STRUCT_tag zones[kWeaveZones];              // 4
    ZONE_LAYOUT_STRUCT_tag layouts[kWeaveZones];     // 5
    PASS_STATE_STRUCT_tag pass_state;                // 6
    PRINT_MODE_STRUCT_tag mode;                      // 7
    PASS_STRUCT_tag* pass;                           // 8
    SLOT_POOL_STRUCT_tag pool;                       // 9
    HOST_BLOCK_STRUCT_tag* host;                     // 10: handed on unchanged to command_sink
    WEAVE_SAVED_STRUCT_tag saved;                    // 11
    uint8_t* line_buffer;                            // 12
    uint8_t* packed_buffer;
    uint8_t* blank_buffer;
    // Sizes of the three buffers and of one slot's data, for bounds checks.
    size_t line_buffer_size;
    size_t packed_buffer_size;
    size_t blank_buffer_size;
    size_t slot_bytes;
    WEAVE_TABLE_PROVIDER_STRUCT_tag tables;          // table source of this context
    // The lines of one plane of a pass, encoded while deciding whether the
    // plane is sent compressed (layouts without packing), and reused when a
    // line is sent as it was measured: encoded_count lines of
    // encoded_stride bytes, with their encoded lengths.
    uint8_t* encoded_lines;
    size_t* encoded_lengths;
    size_t encoded_stride;
    int32_t encoded_count;
    WEAVE_PHASE_SPLIT_STRUCT_tag split;
    // With split.only: a line before it is split, or a window of a stored
    // line rebuilt from its split form (line bytes).
    uint8_t* whole_line;
    // Work of the open: planner steps of its planning trial and the page
    // length the trial planned (a long page is tried as a shorter page with
    // the same bottom; see plan_trial).
    int64_t trial_steps;
    int32_t trial_lines;
    int32_t trial_only;  // opened only to try a plan: see weave_slots.cpp
    // Where the slot block goes at the close and comes from at the open:
    // the owner's, or null (the context frees its block).  Not owned.
    inkdrv::KeptSlotMemory* kept_slots;
    // Work of the page since it started: planner steps run, and lines of
    // blank gaps stored one by one (the rest of a long gap is skipped: see
    // put_gap).
    int64_t planner_steps;
    int64_t gap_lines_stored;
};

// Table `id` of the context's table source, or null.
inline const uint8_t* weave_table(const WEAVE_CONTEXT_STRUCT_tag* context, int id) {
    if (context == nullptr || context->tables.get == nullptr) return nullptr;
    return context->tables.get(id, context->tables.user);
}
// Size in bytes of table `id` of the context's table source (0 when unknown).
inline size_t weave_table_size(const WEAVE_CONTEXT_STRUCT_tag* context, int id) {
    if (context == nullptr || context->tables.size == nullptr) return 0;
    return context->tables.size(id, context->tables.user);
}

// Mode records, mode parameters, option words, plane offsets and the line
// layout of the weave engine: the open-time steps that pick the weave for a
// page from the weave tables and fix the stored line length.
//
// The steps run in this order while a context is opened (after the weave
// flag word is decoded into the head and print-mode records):
//   weave_mode_directory            planes of the head code
//   weave_load_page_descriptor      page lines, plane offsets
//   weave_load_mode_parameters      table 1001
//   weave_load_option_flags         table 1014
//   weave_select_mode_record        the first matching mode record
//   (zone tables are loaded here)
//   weave_clear_offsets_without_weave
//   weave_load_plane_offsets        table 107 and the plane order
//   weave_apply_layout_rule         line bytes, pads, alignment
// Every step answers 1 for success and 0 for failure; a failure fails the
// open without an error code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// --- Mode-table directory ----------------------------------------------------

// Planes and mode-record table of a head code (0 to 7).  Form 1 answers the
// alternative table id.  Fails for a head code above 7 or without a valid row.
int weave_mode_directory(int form, int head_code, int32_t* planes, int32_t* table_id);

// --- Mode records ------------------------------------------------------------

// One mode record of forms 0 and 2 to 5: 13 values and up to 3 extras.
struct MODE_RECORD_STRUCT_tag {
    int32_t media;              // -1 any
    int32_t hres;
    int32_t vres;
    int32_t weave;              // weave kind to match
    int32_t dot_code;           // SUPER / zone-family selector
    int32_t weave_id;           // 0 = no weave
    int32_t record_byte;
    int32_t bits;               // below 1: any
    int32_t nozzle_resolution;  // nozzle pitch = v-res / this value
    int32_t second_id;
    int32_t byte_list;          // low byte becomes the one-byte byte list
    int32_t option;             // -1 any, 0 option bits 0, other: option bits non-zero
    int32_t head_word;          // plane-check byte, -1 none
    int32_t extra[3];           // form extras (0 when the form has fewer)
};

// Values per record of a form: 13, 14 (forms 2 and 3), 16 (form 4), 15
// (form 5); 0 for form 1 and unknown forms.
int weave_record_length(int form);

// Whether a record's dot code matches: F = 8 with flag bit 10, else 4;
// -1 always; -4 and -8 when equal to -F; 0 and 1 when equal to the SUPER flag;
// 4, 5, 8 and 9 when code - F equals the SUPER flag; nothing else.
bool weave_dot_code_matches(int32_t dot_code, int32_t super_flag, int32_t bit10);

// The page values a record is matched against.
struct MODE_MATCH_STRUCT_tag {
    int32_t media;
    int32_t any_media;       // flag bit 12
    int32_t hres;
    int32_t vres;
    int32_t weave_kind;
    int32_t super_flag;
    int32_t bit10;
    int32_t bit14;
    int32_t bits_per_pixel;
    int32_t option_bits;
};

// Record flag of a record of the form (forms 4 and 5; 0 otherwise).
int32_t weave_record_flag(int form, const MODE_RECORD_STRUCT_tag& record);

// Reads record `index` of a mode-record table {count; records}.
int weave_read_mode_record(const uint8_t* table, size_t bytes, int form, int index,
                           MODE_RECORD_STRUCT_tag* record);

// The FIRST record of the table that matches; 0 when none does.
int weave_find_mode_record(const uint8_t* table, size_t bytes, int form,
                           const MODE_MATCH_STRUCT_tag& match, MODE_RECORD_STRUCT_tag* record);

// Weave-id remap through a table {count; entries {key; rule; n; n values}}
// (tables 1015 and 1016).  The index starts from the page extra (65535: 5
// with mode parameter 4 = 1, else 1); with mode parameter 4 = 1 it is the page
// extra AND the rule (shifted right by 2 for rule 12); otherwise rule 3 gives
// page extra mod 3 (0 becomes 3), rule 12 page extra / 3 + 1, rule -1 keeps
// it and other rules fail.  An index outside 1..n becomes 1.
int weave_remap_id(const uint8_t* table, size_t bytes, int32_t id, uint16_t page_extra,
                   int32_t remap_index_rule, int32_t* out);

// What the mode record decides besides the print-mode and head records.
struct WEAVE_SELECTION_STRUCT_tag {
    int32_t weave_id;   // row of table 1 or table of table 106
    int32_t second_id;  // row of table 105 or a special value
};

// Steps 1 to 7 of the mode-record choice: clears the record extras, finds
// the record (mode-table directory, form of mode parameter 7), takes weave id,
// second id, weave kind, record byte, nozzle pitch, byte list, head word and
// the form's extras, remaps the ids, turns weave ids 8 and 76 into 100 with
// non-zero option bits and clears the zone-row option tail.  Needs the head
// code, media, resolutions, weave kind, SUPER, bit-10 and bit-14 flags, bits
// per pixel, record form, page extra and mode parameter 4 in context->mode,
// and the option bits and any-media flag in context->head.
int weave_select_mode_record(WEAVE_CONTEXT_STRUCT_tag* context, WEAVE_SELECTION_STRUCT_tag* out);

// After the zone tables are loaded: without weave (weave id 0) or with a top
// transition of feed code -9, no plane-offset row and no top or second offset.
void weave_clear_offsets_without_weave(WEAVE_CONTEXT_STRUCT_tag* context, int32_t weave_id);

// --- Mode parameters and option words ---------------------------------------

// Scales a length in 1/360 inch to lines of the vertical resolution:
// value / (360 / v-res) below 360 dpi, else value x (v-res / 360).
int64_t weave_scale_length(int64_t value, int32_t vres);

// Loads mode parameters (table 1001) into context->mode and context->head.
// Needs the resolutions, flag bits 10 and 14, weave kind, bits per pixel,
// page lines, long-page flag, plane-offset flag and option bits.
int weave_load_mode_parameters(WEAVE_CONTEXT_STRUCT_tag* context);

// Decodes the option items of a table {count; values} into the 13 option
// words and the horizontal-positioning flag (set when item 2 is 0).  Fails
// for a null table or an item number above 11.
int weave_decode_option_items(const uint8_t* table, size_t bytes,
                              OPTION_FLAGS_STRUCT_tag* options, int32_t* hpos_flag);
// The same for table 1014 of the context, into context->options and
// context->head.hpos_flag.
int weave_load_option_flags(WEAVE_CONTEXT_STRUCT_tag* context);

// --- Page descriptor and plane offsets ---------------------------------------

// Reads a plane-offset string: three characters skipped, then two hex digits
// per plane.  Reading stops at the terminating NUL: missing digits count 0,
// as does any character that is not a hex digit.  Values of 128 or more are
// negative; each is multiplied by the bits per pixel (offsets in bits).
void weave_parse_plane_offset_string(const char* text, int planes, int bits_per_pixel,
                                     int32_t offsets[kWeaveMaxPlanes]);

// Scales a vertical offset given at `resolution` to lines at v-res: times
// the larger, divided by the smaller of the two.  Fails for a resolution or
// v-res of 0 or less, or a result outside 32 bits.
int weave_scale_plane_offset(int32_t offset, int32_t resolution, int32_t vres, int32_t* out);

// Page descriptor: page lines (at least the nominal lines), page extra,
// long-page flag, descriptor kind, horizontal offsets from the plane-offset
// string and vertical offsets (-1 unless the descriptor has a list); with
// non-zero option bits a long page fails; the window step becomes the page
// lines.  Needs planes, bits per pixel, v-res and nominal page lines in
// context->mode and the option bits in context->head.
int weave_load_page_descriptor(WEAVE_CONTEXT_STRUCT_tag* context, const PAGE_INFO_STRUCT_tag* page);

// Plane vertical offsets from table 107 when plane 0's offset is still -1,
// then the plane order: planes sorted by vertical offset, largest first,
// equal offsets in index order.
int weave_load_plane_offsets(WEAVE_CONTEXT_STRUCT_tag* context);
// The plane order alone (exposed for tests).
void weave_sort_planes(const int32_t offsets[kWeaveMaxPlanes], int planes,
                       int32_t order[kWeaveMaxPlanes]);

// --- Line layout ------------------------------------------------------------

// Splits an output x into the positioned part (a multiple of 8 x packing x
// bits per pixel, rescaled between the resolutions unless option word 7 is
// set) and the left bit offset in bits.  Fails for bits per pixel below 1.
int weave_split_output_x(const WEAVE_CONTEXT_STRUCT_tag* context, int32_t packing, uint32_t x,
                         int32_t* positioned, int32_t* left_bits);

// The layout rule: output x split, line bytes, alignment unit, bytes added,
// right pad, slot pad; limit line 0 and no right blank bytes.  `packing` is
// the packing factor of the body layout.
int weave_apply_layout_rule(WEAVE_CONTEXT_STRUCT_tag* context, int32_t packing, uint32_t output_x,
                            uint32_t bytes_per_line);

}  // namespace inkdrv

// Dot masks and column extraction of the weave engine.
//
// A 16-bit dot mask names the columns a pass prints over two consecutive
// line bytes: its high byte applies to the even byte, its low byte to the odd
// byte, and the pattern repeats along the line.  With 2, 4 or 8 column phases
// each pass prints every 2nd, 4th or 8th pixel; the column tables built at
// open turn a stored line into the (optionally packed) data of one phase.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv {

// Default masks {A, B}: {0xAAAA, 0x5555} with 1 bit per pixel, {0xCCCC,
// 0x3333} with 2 bits per pixel.
void weave_default_masks(int bits_per_pixel, uint16_t masks[2]);

// Mask of pass k of zone z: the zone's mask sequence at k mod count, else the
// body's; without either, B for even and A for odd k when the zone's layout
// has 1 or 2 column phases.  Fails (0) otherwise.
int weave_mask_of_pass(const WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k,
                       uint16_t* mask);

// Converts a mask at depth 2 or 4: the first row of the depth's set that holds
// the mask decides; with `full` clear the row's full mask, otherwise with
// which = 3 the mask's own column, else column `which` (0 left half, 1 full,
// 2 right half).  Depth 8: the mask must be one of the 16 single masks and
// stays.  Other depths: unchanged.  Fails when the mask is not in the set.
int weave_convert_mask(uint16_t mask, int full, int depth, int which, uint16_t* out);

// Canonical single-phase mask of a mask: depth 4 with 1 or 2 bits per pixel,
// depth 8 with 2 bits per pixel; fails for other combinations and for masks
// without a bit the rule can use.
int weave_canonical_mask(uint16_t mask, int depth, int bits_per_pixel, uint16_t* out);

// Adjusts the mask of segment s (0 first, 1 middle, 2 last) of pass k in zone
// z for a line whose printed-columns mask is `printed` (the first entry of
// the pass whose line is stored and not yet fully printed).  Fails (0) where
// the rules leave no mask; the caller fails the pass.
int weave_adjust_segment_mask(const WEAVE_CONTEXT_STRUCT_tag* context, int zone, int32_t k,
                              uint16_t printed, uint16_t* mask, int segment);

// Builds the column tables of a layout from the column-table resource
// (table 103 for 1 bit, 104 for 2 bits per pixel, `bytes` long): grid 1 with
// phases x packing tables of 256 bytes, phase-major, from one buf_alloc block;
// grids 2 and 3 (grid 1 ANDed with 0xAA/0x55 or 0xCC/0x33) only when the
// layout has edge nozzles (part 5).  The grid pointers are cleared first and
// not freed (a layout copied from another does not own the copied pointers).
// Fails, leaving the grids cleared, for a combination the resource has no
// tables for, or when memory is short.
int weave_build_column_tables(ZONE_LAYOUT_STRUCT_tag* layout, int bits_per_pixel,
                              const uint8_t* resource, size_t bytes);
// The same with the resource of the context's table source.
int weave_build_layout_tables(const WEAVE_CONTEXT_STRUCT_tag* context,
                              ZONE_LAYOUT_STRUCT_tag* layout);

// Frees the three grids of a layout and clears their pointers.
void weave_free_column_tables(ZONE_LAYOUT_STRUCT_tag* layout);

// Width in bytes of the extracted data of a line of `width` bytes.
size_t weave_extracted_width(size_t width, uint16_t mask, const ZONE_LAYOUT_STRUCT_tag& layout,
                             int bits_per_pixel);

// Extracts the columns of mask m (not 0xFFFF) from a line of `width` bytes
// into `out` (capacity `capacity` bytes): each byte goes through the table of
// its phase and part, E input bytes make one output byte.  Answers 1 with
// the new width in `out_width`, or 0 when the mask or the layout has no
// tables or the result does not fit; the caller then sets error 8.
int weave_extract_columns(const uint8_t* line, size_t width, uint16_t mask,
                          const ZONE_LAYOUT_STRUCT_tag& layout, int bits_per_pixel, uint8_t* out,
                          size_t capacity, size_t* out_width);

// The phase split of lines for a layout (see WEAVE_PHASE_SPLIT_STRUCT_tag):
// answers 0 (no split) unless the layout's phases are gathered from words
// and `line_bytes` is a whole number of 8-byte words.
int weave_phase_split(const ZONE_LAYOUT_STRUCT_tag& layout, int bits_per_pixel, int32_t line_bytes,
                      WEAVE_PHASE_SPLIT_STRUCT_tag* split);

// Splits a stored line of `line_bytes` bytes (a multiple of 8) into the
// split's arrays at `out`.
void weave_split_line(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line,
                      size_t line_bytes, uint8_t* out);

// The same with the portable word form only (the form 32-bit builds run);
// both write the same bytes.  Exposed for tests.
void weave_split_line_portable(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line,
                               size_t line_bytes, uint8_t* out);

// The forms of the split this build runs on this processor, as bits: the
// portable word form always; SSE2 on x86-64; AVX2 where the processor has
// it.  All write the same bytes; weave_split_line runs the one fast_path()
// chooses.
inline constexpr unsigned kSplitPortable = 1;
inline constexpr unsigned kSplitSse2 = 2;
inline constexpr unsigned kSplitAvx2 = 4;
unsigned weave_split_forms();

// Splits with one form (a bit of weave_split_forms(); a form the build or
// processor lacks, or one the split has no such path for, runs the portable
// form).  Exposed for tests.
void weave_split_line_form(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* line,
                           size_t line_bytes, uint8_t* out, unsigned form);

// 1 when the split's arrays hold every bit of the line once, so that the
// line can be rebuilt from them.
int weave_split_whole(const WEAVE_PHASE_SPLIT_STRUCT_tag& split);

// Rebuilds bytes [first, first + count) of a line of `line_bytes` bytes from
// its split form at `arrays` (a split whose arrays hold the whole line) into
// `out`.
void weave_merge_line(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const uint8_t* arrays,
                      size_t line_bytes, size_t first, size_t count, uint8_t* out);

// The array of the split that holds what `mask` extracts in `layout`, and the
// bits of each output byte the mask keeps; 0 when the layout does not follow
// the split or the mask is not one of its phase masks.
int weave_split_array(const WEAVE_PHASE_SPLIT_STRUCT_tag& split, const ZONE_LAYOUT_STRUCT_tag& layout,
                      uint16_t mask, int* array, uint8_t* keep);

}  // namespace inkdrv

// Internal records and operations of the Original halftone engine.
//
// The engine halftones one or two rows of 8-bit input into dot planes in one
// of five modes fixed at creation:
//   6   grey -> 1 plane, 2 bits per dot, cascaded big/medium/small error diffusion
//   10  RGB  -> 4 planes, 2 bits per dot, colour LUT with ordered dither
//   12  grey -> 1 plane, 1 bit per dot, error diffusion with a random threshold
//   13  RGB  -> 6 planes, 1 bit per dot, colour LUT with ordered dither
//   14  RGB  -> 6 planes, 2 bits per dot, colour LUT with ordered dither
// Its working memory is a list of 19 blocks; the tables of a mode are loaded
// in stages, one built-in resource per set-table call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/foundation/records/color_records.h"
#include "driver/halftone/halftone_engines.h"

namespace inkdrv::original {

// Result codes of the engine beside the shared ones of
// driver/foundation/results.h and the split-table codes of
// halftone_engines.h.
enum OriginalResult : int {
    kBadParameters = 513,    // bad parameters; no kernel-zone record (mode 6)
    kNoLut = 514,            // no LUT descriptor; a node list of the wrong size
    kReservedNotNull = 515,  // the reserved argument of create is not null
    kSpanTooWide = 518,      // a processing span beyond the line width
};

// One block of working memory.  A block with a handle owns its memory; a block
// without one is a view into another block (its size then counts for nothing).
struct WORK_BLOCK_STRUCT_tag {
    int32_t size;
    void* ptr;
    void* handle;
};

// Roles of the work blocks.
enum : int {
    kBlockLut1 = 1,     // LUT 1 data; mode 6: padded grey curve; mode 12: level words
    kBlockLut2 = 2,     // LUT 2 data
    kBlockErr = 3,      // error lines 3..6
    kBlockMatrix = 7,   // threshold matrix, then 256 level thresholds
    kBlockLevels = 8,   // view: the 256 level thresholds of block 7
    kBlockTables = 9,   // table area of the load
    kBlockTableA = 10,  // view: mode 6 level-threshold curve T
    kBlockTableB = 11,  // view: LUT modes grid index
    kBlockTableC = 12,  // view: dot-size split
    kBlockReplica = 13, // mode 6: replicated input line
    kBlockPlans = 14,   // mode 6: pixel plans of every level, derived at load
    kBlockCount = 19,
};

inline constexpr int kErrMargin = 40;        // words of margin on each side of an error line
inline constexpr int kMaxErrLines = 4;
inline constexpr int kLutNodes = 32;         // the engine's LUT grid: 32 nodes per axis
inline constexpr int kLutEntries = kLutNodes * kLutNodes * kLutNodes;
inline constexpr int32_t kMaxLineWidth = 1 << 22;  // dots; wider lines are refused
// Bytes of a table of one 32-bit word per 8-bit level (level thresholds,
// mode 12's level words).
inline constexpr int32_t kLevelTableBytes = 256 * sizeof(int32_t);

// Dot-size split of one level, as the loads keep it: {small, medium, big, 4th}.
struct SPLIT_ENTRY_STRUCT_tag {
    int16_t small;
    int16_t medium;
    int16_t big;
    int16_t extra;  // 0 (LUT modes) or the sum (mode 6)
};

// Grid index entry: the lower node of an 8-bit value and how near it lies to
// that node (255: on the node).
struct GRID_INDEX_STRUCT_tag {
    uint8_t node;
    uint8_t fraction;
};

// The engine instance: one zero-filled block, locked for the instance's life;
// its address is the handle callers hold.
struct ORIGINAL_INSTANCE_STRUCT_tag {
    HALFTONE_PARAM_STRUCT_tag param;  // line_width holds the stored width (line width + 1)
    int16_t set_list[16];             // ids of the halftone set list, -1 after the last
    int32_t lut_count;                // 1 or 2
    COLOR_LUT_STRUCT_tag lut[2];      // descriptors 1 and 2
    WORK_BLOCK_STRUCT_tag blocks[kBlockCount];
    int32_t err_line_count;
    int32_t prev_line;                // line number of the last processing call
    int32_t prev_end;                 // x0 + width of the last processing call
    int32_t load_stage;               // set-table calls so far
    void* own_handle;
    int32_t matrix_width;
    int32_t matrix_height;
    int32_t matrix_cells;
    int32_t zone[3];                  // kernel-zone bounds Z1, Z2, Z3 (mode 6)
    int32_t curve_id;                 // SmbTable id found at creation
    int32_t replication;              // mode 6 input replication factor
    int32_t mode;                     // 6, 10, 12, 13 or 14
    int32_t level_curve[256];         // mode 12: level-threshold curve C
    SPLIT_ENTRY_STRUCT_tag split12[512];  // mode 12: dot-size split (first 256 kept)
    uint32_t random_state;            // mode 12 generator
    int32_t load_state;               // 0 loading, 1 loaded, -1 a stage failed
    int32_t unlocked;                 // 1 between an unlock and the next lock
};

// ---------------------------------------------------------------------------
// Work blocks
// ---------------------------------------------------------------------------

// Allocates (zeroed) and locks one block (mem_alloc_locked).  Memory the
// block held before is released first.
int orig_alloc_block(WORK_BLOCK_STRUCT_tag* block, int64_t size);
// Fills a view.
void orig_set_block(WORK_BLOCK_STRUCT_tag* block, void* ptr, void* handle, int32_t size);
// Releases one owning block (its pointer and handle are cleared).
int orig_release_block(WORK_BLOCK_STRUCT_tag* block);

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

// Mode from bits per dot and ink kind; kResultUnsupported when no mode fits.
int orig_choose_mode(int32_t bits_per_dot, int32_t ink_kind, int32_t halftone_code, int32_t* mode);
// SmbTable id from a descriptor's SMB id or its data header; -1 (success)
// when neither names one.
int orig_find_curve_id(const COLOR_LUT_STRUCT_tag* lut, int32_t* curve_id);

// ---------------------------------------------------------------------------
// Dot-size split tables
// ---------------------------------------------------------------------------

// Header fields of a split table as the readers understand them.
struct SMB_HEADER_STRUCT_tag {
    int32_t type;         // -1 headerless, 0, 2 or 3
    int32_t channels;
    int32_t count;
    int32_t bits;
    int32_t shift;
    int32_t flag;
    int32_t data_offset;
};

// LUT modes: 256 levels {small, medium, big, 0}, 16-bit values shifted right
// by the table's shift.
int orig_read_smb_lut(const uint8_t* table, size_t size, SPLIT_ENTRY_STRUCT_tag out[256]);
// Mode 6: grey tables only; 256 levels {small, medium, big, sum}.
int orig_read_smb_ml(const uint8_t* table, size_t size, SPLIT_ENTRY_STRUCT_tag out[256]);
// Mode 12: the entries as stored (up to 512) and the header.
int orig_read_smb_split(const uint8_t* table, size_t size, SPLIT_ENTRY_STRUCT_tag out[512],
                        SMB_HEADER_STRUCT_tag* header);

// ---------------------------------------------------------------------------
// Tables and helpers of the loads
// ---------------------------------------------------------------------------

// Level-threshold curves: the computed curve and the built-in 360, 720 and
// 2880 curves, 256 entries each.
enum ThresholdCurve : int { kCurveComputed, kCurve360, kCurve720, kCurve2880 };
const int32_t* threshold_curve(ThresholdCurve which);

int orig_read_set_list(const uint8_t* list, size_t size, int16_t out[16]);
int orig_pick_matrix_id(const int16_t list[16], int32_t hres, int32_t vres, int32_t* id);
int orig_load_matrix(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size);
int orig_alloc_err_lines(ORIGINAL_INSTANCE_STRUCT_tag* inst, int first_block, int n);
void orig_build_grid_index(const uint8_t nodes[kLutNodes], GRID_INDEX_STRUCT_tag out[256]);
int orig_kernel_zones(int32_t hres, int32_t vres, int32_t zone[3]);
int orig_load_lut_nodes(WORK_BLOCK_STRUCT_tag* block, COLOR_LUT_STRUCT_tag* lut, const uint8_t* list, size_t size);
// Error-line reset between processing calls (previous line p and end e, new
// line n and first column x0, stored width w).
void orig_clear_err_span(int32_t* line, int32_t p, int32_t e, int32_t n, int32_t x0, int32_t w);
// Mode 6: writes `pixels` bytes-per-pixel-sized pixels into `out`, each input
// pixel `factor` times in a row (the last one cut short).
void orig_replicate_pixels(const uint8_t* in, uint8_t* out, int32_t pixels, int32_t factor, int32_t bytes_per_pixel);
int32_t bytes_per_pixel_of_colour_kind(int32_t colour_kind);

// First word of error line i (0-based), past its left margin.
int32_t* orig_err_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, int i);

// Rebuilds a colour LUT on the destination descriptor's grid by tetrahedral
// interpolation; kResultBadTable (nothing written) for a source it cannot
// read.
int resample_color_lut(const COLOR_LUT_STRUCT_tag* src, COLOR_LUT_STRUCT_tag* dst);

// ---------------------------------------------------------------------------
// Staged loads: each takes the resource the previous stage named.
// ---------------------------------------------------------------------------

int orig_load_ml_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id);
int orig_load_lut_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id);
int orig_load_binary_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id);

// ---------------------------------------------------------------------------
// Processing.  The span, phase and line count are checked by the caller.
// ---------------------------------------------------------------------------

struct PROCESS_ARGS_STRUCT_tag {
    const uint8_t* const* in;  // input rows 0, 1, selector rows 0, 1
    uint8_t* const* out;       // output rows 0, 1 (plane 0)
    uint32_t plane_stride;
    int32_t phase;
    int32_t width;
    int32_t x0;
    int32_t lines;
    uint32_t line_no;
};

// Mode 12: the random generator (x' = x * 1812433253 mod 2^32) and one
// pixel (dot or not; updates the running error and the error line around x).
uint32_t orig_next_random(uint32_t x);
bool orig_ed_binary_pixel(int32_t* line, int x, int32_t* running, uint32_t word, int32_t threshold);

int orig_process_mode6(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a);
int orig_process_mode10(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a);
int orig_process_mode12(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a);
int orig_process_mode13(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a);
int orig_process_mode14(ORIGINAL_INSTANCE_STRUCT_tag* inst, const PROCESS_ARGS_STRUCT_tag& a);

}  // namespace inkdrv::original

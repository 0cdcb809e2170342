// The print-mode table: the built-in text resource 0 that names, for every
// halftone method, DocType, media, resolution, sub-type and bits per dot, the
// colour container (CMM-ID), the head-ID curve set, the dot-size tables and
// the first halftone table of a colour build.
//
// Text layout (TAB-separated fields, CR LF line ends, NUL at the end):
//   free lines, then the version line "//<number>" (a first digit below 3
//   reads as version 200);
//   from version 500 a mark line and the header line of column names,
//   below 500 one header line;
//   mode rows, one a line, until a line whose first token begins with "/";
//   the halftone name list (one line), the media name list (a name ending
//   in "@" continues on the next line; a first token not beginning with "P"
//   is a media offset added to every media index), the DocType name list,
//   the default DocType;
//   above version 400 the region block: an optional "//" comment line, then
//   a count below 4 and exactly that many id offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"

// One parsed row.  A name that is not found in its list leaves index 0.
struct MODE_ROW_STRUCT_tag {
    int32_t cmm_id;            // colour container id
    int32_t ht_id;             // first halftone table id; a 0 in the text reads as -1
    int32_t halftone_index;    // key: index in the halftone list
    char halftone_name[12];
    int32_t doc_type_index;    // key: index in the DocType list
    char doc_type_name[12];
    int32_t media_index;       // key: index in the media list plus the media offset
    char media_name[52];
    int32_t sub_type;          // key
    int32_t hres;              // key
    int32_t vres;              // key
    int32_t out_bit;           // key from version 300
    int32_t clut_id;           // -1 none
    int32_t ecnv_id;           // -1 none
    int32_t csmat_id;          // -1 none
    int32_t ink_id;            // head-ID curve set id
    int32_t csmb_id;           // dot-size table of colour builds
    int32_t msmb_id;           // dot-size table of mono builds
    int32_t csmb_ex;
    int32_t msmb_ex;
    char ink_set[16];          // empty without the ink_set column
};

namespace inkdrv {

// Rows the parser and the matcher hold at most.
inline constexpr size_t kModeRowCapacity = 300;

// Parses the table text (size bytes, or up to its NUL) into rows (room for
// capacity rows).  Stores the version, the default DocType index and the
// region offsets {0, offset 1, offset 2, offset 3} in the context, and the
// version in the context's descriptor when it has one.  Returns the number
// of rows and sets *code to 0; on failure returns 0 with *code
// kResultAllocFailed or kResultLockFailed (working memory),
// kResultUnlockFailed (releasing it) or kResultBadTable (malformed or
// oversized table).
int parse_print_mode_table(MODE_ROW_STRUCT_tag* rows, size_t capacity, const uint8_t* text, size_t size,
                           COLOR_TABLE_STRUCT_tag* ctx, int* code);

// Parses the table and takes the last row whose keys equal the build's:
// halftone code, DocType key (a mono build uses the table's default DocType
// from version 301 on, else 0), media index and sub-type of the device
// record, both resolutions and, from version 300, the bits per dot.  The
// row's ids, the SMB id and SMB_Ex (colour or mono column) and a non-empty
// ink-set text go to the context.  Returns the CMM-ID of the matched row, 0
// when no row matches or on failure (*code then non-zero).
int match_print_mode(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* text, size_t size, int* code);

// Unlocks and frees a working block (null is accepted): 0, or
// kResultUnlockFailed when either fails.  The memory functions are those of
// the context's build.
int release_block(const COLOR_TABLE_STRUCT_tag* ctx, void* handle);

}  // namespace inkdrv

// Head-ID density correction.
//
// Print heads differ in how much ink a nozzle row puts down; each head
// carries one ID value per ink.  The host passes them as "CW:" rows (settings
// key 0x200):
//
//   'C' 'W' ':' key  id id ... id  0xFE     one record, 1..20 ids of 0..127
//   ... up to four records with the same key and id count ...
//   0xFF                                    end of the rows
//
// The correction compares the head's IDs with the reference IDs of the
// parameter data (resource 990), turns each difference into a rank 0..50
// (25: no change) and sends every value of the ink's LUT channel, and of the
// ink table, through the tone curve of that rank from the print mode's ID
// curve set.  In the dual mode the rank is found per ink level from the IDs
// of the small, medium and big dots, weighted by the dot-size split table.
//
// The builder drives it in steps, each consuming the resource the previous
// one named:
//   create  -> 980 (ink order) -> 990 (parameters)
//           -> [older print-mode table | dot-size split table]
//           -> ID curve set (applies the curves) -> -1
//
// Parameter data, text form (white space is every byte up to 0x20; the text
// ends at its NUL or its size, whichever comes first):
//
//   zzzz <ic_data>
//     <version="10_01"> <ink_num=N> <id_row=N> <id=row:v-v-...-v>
//     <color_cnv=set:name::g:g,g:...>  or  <color_cnv=set::g:g,g:...>
//     <default_id_step=N> <default_id_lowest_value=N>
//     <default_rank_lower_limmt=N> <default_rank_upper_limmt=N>
//     <default_nc_range=N>
//     <mode> h_res v_res mode &  (rows: field... single|dual item... &) </mode>
//     <!comment>
//   </ic_data>
//
// A tag name selects the first key that is a prefix of it ("identity" reads
// as "id", "id_row" as "id_row").  The two "limmt" keys are spelt as the
// parameter texts spell them.
//
// ID-byte form: an optional type byte (below 10), then one ID byte (30..70)
// per LUT channel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"

namespace inkdrv {

// Inks (ID values per row) the correction handles at most.
inline constexpr int kIdMaxInks = 20;
// Curves of an ID curve set, one per rank, and the identity's rank.
inline constexpr int kIdRanks = 51;
inline constexpr int kIdIdentityRank = 25;
inline constexpr size_t kIdCurveSetSize = static_cast<size_t>(kIdRanks) * 256;

}  // namespace inkdrv

// The correction's state: one zero-filled block, made by create_id_correction
// and released by release_id_correction.
struct ID_CORRECT_STRUCT_tag {
    void* own_handle;
    int32_t state;                 // 0 done, 1 ink order, 2 parameters, 3 older table,
                                   // 4 dot-size table, 10 curve set
    COLOR_TABLE_STRUCT_tag* ctx;   // the builder context (halftone record, ids, ink set)
    COLOR_LUT_STRUCT_tag* lut;     // the builder's descriptor, rewritten in place
    int32_t cw_key;                // key byte of the "CW:" records
    uint8_t ink_map[20];           // ink i's curve goes to buffer row (LUT channel) ink_map[i]

    // The "CW:" rows.
    int32_t cw_count;              // ids per row, 1..20
    int32_t cw_rows;               // 1..4
    uint8_t cw[4][20];

    // Block H: the rows used as the heads' IDs (1 row single, 3 rows dual).
    int32_t head_count;
    int32_t head_rows;
    uint8_t head[3][20];

    // Reference rows of the parameter text.
    int32_t ref_id_count;          // ids per reference row (the last "id" key)
    int32_t id_row;                // reference rows the mode items may name
    uint8_t ref_rows[4][20];

    // Block R: the rows used as reference IDs.
    int32_t ref_count;
    int32_t ref_block_rows;
    uint8_t ref[3][20];

    uint8_t level_ids[20][256];    // dual mode: the head ID of ink i at level v

    int32_t mode;                  // 1 single, 2 dual
    int32_t cnv_applied;           // a color_cnv entry applies
    uint8_t cnv[20][2];            // {first, second} ink per LUT channel, 0xFF none

    void* curve_handle;            // cw_count curves of 256 bytes
    uint8_t* curves;

    int32_t step;
    int32_t nc_range;
    int32_t lowest;
    int32_t upper_limit;
    int32_t lower_limit;
};

// A dot-size split table as the correction reads it: count entries of
// {small, medium, big} as stored (not shifted) and the three weights of the
// trailer.
struct IC_SMB_STRUCT_tag {
    int32_t count;  // 256 or 512
    int32_t entries[512][3];
    int32_t weights[3];
};

namespace inkdrv {

// Reads the "CW:" rows into the correction.  False (and the correction
// untouched) when the rows are malformed: a wrong byte where a record or the
// end mark belongs, no ids, more than 20 ids, an id of 128 or more, a fifth
// record, or records whose keys or id counts differ.
bool ic_read_cw_rows(ID_CORRECT_STRUCT_tag* ic, const uint8_t* rows);

// The ink-order records (resource 980): {key, ink indexes..., 0xFE}, ended
// by a key of 0xFF.  The map starts as identity and every record with the CW
// key is copied over it from its start.  kResultBadTable for a truncated
// list, a record of more than 20 indexes, or a map entry of an ink that
// points past the CW ids.
int ic_load_ink_order(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size);

// Parameter data (resource 990): detects the form, parses it and merges the
// colour conversion.  0 or kResultBadTable.
int ic_parse(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size);
int ic_parse_text(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size);
int ic_parse_binary(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size);
// Rank parameters of the ID-byte form by its type.
void ic_set_defaults(ID_CORRECT_STRUCT_tag* ic, int32_t type);
// Rebuilds blocks H and R from the colour-conversion pairs: 0 or
// kResultBadTable.
int ic_merge_color_cnv(ID_CORRECT_STRUCT_tag* ic);

// The rank 0..50 of a head ID against its reference ID; -1 for a step of 0.
int32_t ic_rank(const ID_CORRECT_STRUCT_tag* ic, int32_t head, int32_t ref);

// Reads a dot-size split table with header (type 0 with byte values, type 3
// with 16-bit values): 0, or kResultBadTable when it is refused.
int ic_read_smb(const uint8_t* table, size_t size, IC_SMB_STRUCT_tag* out);

}  // namespace inkdrv

// The straightforward forms of the engine's hot paths, kept as oracles for
// the fast forms: PackBits byte by byte with a counting pass, column
// extraction through the column tables byte by byte, and the plane stores
// byte by byte.  Tests compare the engine's answers with these on random
// input; the engine never runs them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/output/weave/weave_records.h"

namespace inkdrv::test {

// PackBits with the same tokens as the engine's encoder; with `write` clear
// only the length is counted and `destination` may be null.
size_t reference_packbits(const uint8_t* source, uint8_t* destination, size_t length, int write,
                          int threshold);

// Column extraction byte by byte through the layout's column tables: each
// input byte goes through the table of its phase and part.  Answers 0 where
// the engine's extraction answers 0.
int reference_extract_columns(const uint8_t* line, size_t width, uint16_t mask,
                              const ZONE_LAYOUT_STRUCT_tag& layout, int bits_per_pixel, uint8_t* out,
                              size_t capacity, size_t* out_width);

// The plane stores byte by byte: forward with a bit shift, and mirrored.
struct ReferenceStore {
    bool ok;
    bool has_data;
    int32_t left_blank;
    int32_t right_blank;
};
ReferenceStore reference_store_forward(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                       int32_t source_bytes, int32_t leading_bytes,
                                       int32_t bit_offset);
ReferenceStore reference_store_mirrored(uint8_t* out, int32_t line_bytes, const uint8_t* source,
                                        int32_t source_bytes, int32_t leading_bytes,
                                        int32_t bit_offset, int32_t right_pad,
                                        int32_t bits_per_pixel);

}  // namespace inkdrv::test

// Threshold curves of the dot generators and the dot-size tables that split
// each ink level into small, medium and big dot amounts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// One knot table: n knots (x ascending 0..255, y the curve value / 4).
struct DotCurveKnots {
    int n;
    const int32_t* x;
    const int32_t* y;
};

// The knot table of a curve kind (the resolution mode) and bit depth, or
// n = 0 when the kind or depth has none.
DotCurveKnots dot_curve_knots(int kind, int bits_per_dot);

// Writes curve[0..255] for the kind and bit depth: the knots interpolated
// with y x 4, rounded half up; leaves the curve untouched when there is no
// table.
void build_dot_curve(int kind, int bits_per_dot, int32_t* curve);

// Reads a dot-size table of `size` bytes into table 0 ({small, medium,
// big}, 0..4080) and table 1 ({S + M + B, M + B, B}).  0; kSmbBadForm for
// a bad signature, type, channel count or bit depth; kSmbBadValues for a bad
// flag, shift or record count, or when a cumulative amount falls outside
// 0..4080; kResultBadTable when the data does not fit in size; a memory code
// when the widening scratch cannot be had.
int load_smb_table(const uint8_t* resource, size_t size, SMB_STRUCT_tag* table0, SMB_STRUCT_tag* table1);

}  // namespace inkdrv::refine

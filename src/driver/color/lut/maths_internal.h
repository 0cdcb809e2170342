// Helpers shared by the colour maths stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/color/builder/color_table.h"

namespace inkdrv::maths {

// A point layout: bytes per point and the byte positions of the three
// channels.
struct PointLayout {
    int32_t bytes;
    int32_t pos[3];
};

// The layout the container stages work in: x, R, G, B.
inline constexpr PointLayout kContainerLayout = {4, {1, 2, 3}};

// The context's channel order as a layout; false when it is not usable
// (1..4 bytes per point, positions inside the point).
bool context_layout(const COLOR_TABLE_STRUCT_tag* ctx, PointLayout* layout);

// Evaluates count points through the descriptor's grid (three-input
// arithmetic; a four-input table is read in its first slice).  The table
// must have passed lut_table_valid.
void interpolate_points(const COLOR_LUT_STRUCT_tag& lut, uint32_t count, const uint8_t* in,
                        const PointLayout& layout, uint8_t* out);

// Whether a pre-conversion table holds a usable grid (at least 3 channels,
// valid node lists).
bool clut_valid(const CLUT_STRUCT_tag* clut);

// Converts count points in place through a checked pre-conversion table.
void clut_points(const CLUT_STRUCT_tag& clut, uint8_t* points, uint32_t count, const PointLayout& layout);

// Whether positions[0..n) run strictly upward from 0 to 255.
template <typename Pos>
bool node_list_valid(const Pos* pos, int32_t n) {
    if (n < 2 || n > 64) return false;
    if (pos[0] != 0 || pos[n - 1] != 255) return false;
    for (int32_t i = 1; i < n; ++i) {
        if (!(pos[i] > pos[i - 1])) return false;
    }
    return true;
}

}  // namespace inkdrv::maths

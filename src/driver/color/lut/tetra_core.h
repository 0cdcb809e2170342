// The tetrahedral interpolation shared by the colour table and the
// pre-conversion tables: cell search, fractions in units of the axis-1
// cell, and the six tetrahedra with their tie rules.  Callers have checked
// the node lists (strictly increasing, first 0, last 255).
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkdrv::maths {

// Cell of v on one axis: the first i >= 1 whose position is not below v,
// so a value on a node lies at the top of the cell below it and 0 lies in
// cell [0, 1].  The search stops at the last node; with a last position of
// 255 it would stop there anyway.
template <typename Pos>
inline int32_t find_cell(const Pos* pos, int32_t n, uint32_t v) {
    int32_t i = 1;
    while (i < n - 1 && static_cast<uint32_t>(pos[i]) < v) ++i;
    return i;
}

// One axis of a table: node count, positions and the index stride of one
// node step.
template <typename Pos>
struct TetraAxis {
    const Pos* pos;
    int32_t n;
    size_t stride;
};

// The corners and weights of one point: out = sum(weight x corner) / w.
struct Tetra {
    uint32_t w;
    size_t base;          // node index of corner c000
    size_t offset[4];     // node offsets of the four corners from c000
    uint32_t weight[4];   // add up to w
};

template <typename Pos>
inline void tetra_locate(const TetraAxis<Pos>& a1, const TetraAxis<Pos>& a2, const TetraAxis<Pos>& a3, uint32_t x,
                         uint32_t y, uint32_t z, Tetra* t) {
    const int32_t i = find_cell(a1.pos, a1.n, x);
    const int32_t j = find_cell(a2.pos, a2.n, y);
    const int32_t k = find_cell(a3.pos, a3.n, z);
    const uint32_t x0 = static_cast<uint32_t>(a1.pos[i - 1]);
    const uint32_t y0 = static_cast<uint32_t>(a2.pos[j - 1]);
    const uint32_t z0 = static_cast<uint32_t>(a3.pos[k - 1]);
    const uint32_t w = static_cast<uint32_t>(a1.pos[i]) - x0;
    // All three fractions in units of the axis-1 cell, truncated.
    const uint32_t dx = x - x0;
    const uint32_t dy = (y - y0) * w / (static_cast<uint32_t>(a2.pos[j]) - y0);
    const uint32_t dz = (z - z0) * w / (static_cast<uint32_t>(a3.pos[k]) - z0);
    const size_t s1 = a1.stride;
    const size_t s2 = a2.stride;
    const size_t s3 = a3.stride;
    t->w = w;
    t->base = static_cast<size_t>(i - 1) * s1 + static_cast<size_t>(j - 1) * s2 + static_cast<size_t>(k - 1) * s3;
    t->offset[0] = 0;
    t->offset[3] = s1 + s2 + s3;
    t->weight[3] = 0;
    // The six tetrahedra, tested in this order; equal fractions fall where
    // the comparisons put them (dx = dy = dz takes the x, y, z tetrahedron).
    if (dx < dy) {
        if (dx < dz) {
            if (dz <= dy) {  // y, z, x
                t->offset[1] = s2; t->offset[2] = s2 + s3;
                t->weight[0] = w - dy; t->weight[1] = dy - dz; t->weight[2] = dz - dx; t->weight[3] = dx;
            } else {  // z, y, x
                t->offset[1] = s3; t->offset[2] = s2 + s3;
                t->weight[0] = w - dz; t->weight[1] = dz - dy; t->weight[2] = dy - dx; t->weight[3] = dx;
            }
        } else {  // y, x, z
            t->offset[1] = s2; t->offset[2] = s1 + s2;
            t->weight[0] = w - dy; t->weight[1] = dy - dx; t->weight[2] = dx - dz; t->weight[3] = dz;
        }
    } else if (dx < dz) {  // z, x, y
        t->offset[1] = s3; t->offset[2] = s1 + s3;
        t->weight[0] = w - dz; t->weight[1] = dz - dx; t->weight[2] = dx - dy; t->weight[3] = dy;
    } else if (dz <= dy) {  // x, y, z
        t->offset[1] = s1; t->offset[2] = s1 + s2;
        t->weight[0] = w - dx; t->weight[1] = dx - dy; t->weight[2] = dy - dz; t->weight[3] = dz;
    } else {  // x, z, y
        t->offset[1] = s1; t->offset[2] = s1 + s3;
        t->weight[0] = w - dx; t->weight[1] = dx - dz; t->weight[2] = dz - dy; t->weight[3] = dy;
    }
}

// Weighted sum of channel ch over the four corners (before the division by
// w), the nodes being `channels` bytes apart in `grid`, shifted by `extra`
// nodes (the slice of a fourth axis).
inline uint32_t tetra_sum(const Tetra& t, const uint8_t* grid, size_t channels, size_t extra, size_t ch) {
    uint32_t sum = 0;
    for (int c = 0; c < 4; ++c) sum += t.weight[c] * grid[(t.base + extra + t.offset[c]) * channels + ch];
    return sum;
}

}  // namespace inkdrv::maths

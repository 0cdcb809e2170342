// Dense ink LUTs of the Refine engine.
#include "driver/halftone/refine/refine_lut.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "driver/halftone/refine/refine_work.h"

namespace inkdrv::refine {

// Steps are 5 or 4 up to 231, then 3 and finally 2, so the grid is finest near 255. The values
// index the 256-entry grid tables directly and must stay within 0 to 255.
const int32_t LUT_NODE_POSITIONS[64] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,  71,  75,  79,  83,  88, 92,
    96,  100, 105, 109, 113, 117, 122, 126, 130, 134, 139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185,
    190, 194, 198, 202, 207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};

namespace {

constexpr uint32_t kFullInk = 8160;  // 255 x 32
// One entry for each node of the 64 x 64 x 64 grid.
constexpr size_t kEntries = size_t{1} << 18;

// A node list of n positions: strictly increasing from 0 to 255.
bool good_nodes(const uint8_t* node, int n) {
    // The count is tested first because it bounds the index n - 1.
    if (n < 2 || n > 64 || node[0] != 0 || node[n - 1] != 255) return false;
    for (int i = 1; i < n; ++i) {
        // A repeated position would give a zero span, by which prepare_lut_grid divides.
        if (node[i] <= node[i - 1]) return false;
    }
    return true;
}

// Byte of a mixed density X (weights summing to 128): the inverse table's
// ink t_J plus the fraction of the step to the next level, rounded to 1/32.
inline uint8_t density_byte(uint32_t X, const int32_t* t, const int32_t* d) {
    // The top bits pick the density level and the next eight the fraction. The largest X, 128 x
    // 65280, gives level 255 with fraction 0, so the tables are not overrun.
    const uint32_t J = X >> 15;
    return static_cast<uint8_t>((static_cast<uint32_t>(t[J]) + ((((X >> 7) & 255u) * static_cast<uint32_t>(d[J])) >> 8) +
                                 16u) >> 5);
}

// The pass along the neutral axis: entries (i, i, i) from the per-level ink
// table, interpolated between levels in density space.
bool neutral_axis_pass(uint8_t* lut, int e, const INK_TABLE_STRUCT_tag* ink, const int32_t* pos, const uint32_t* G,
                       const int32_t* t, const int32_t* d) {
    // A first level at 0 guarantees that a node falling between levels has a level below it.
    if (ink->depth != 8 || ink->values == nullptr || ink->levels < 1 || ink->levels > 256 || ink->channels != e ||
        ink->level_pos[0] != 0)
        return false;
    const int levels = ink->levels;
    for (int j = 0; j < levels * e; ++j) {
        // The values index the 256-entry density table, so larger ones must be refused before the
        // loop below.
        if (ink->values[j] > 255) return false;
    }
    for (int i = 0; i < LUT_GRID_SIZE; ++i) {
        const int p = pos[i];
        int j = 0;
        while (j < levels && ink->level_pos[j] < p) ++j;
        if (j == levels) return false;  // the levels stop below this node
        uint8_t* entry = lut + ((static_cast<size_t>(i) * 64 + i) * 64 + i) * static_cast<size_t>(e);
        const int Lj = ink->level_pos[j];
        if (Lj == p) {
            // A node lying exactly on a level takes its inks unchanged, without a trip through
            // density. A value of 1 survives here, since the dropping of lone levels has already
            // run.
            for (int c = 0; c < e; ++c) entry[c] = static_cast<uint8_t>(ink->values[j * e + c] & 0xFF);
            continue;
        }
        const int Lp = ink->level_pos[j - 1];  // j >= 1: level 0 is at 0 <= p
        for (int c = 0; c < e; ++c) {
            // For node 5 between levels 0 and 8, with inks 0 and 16 and both dot gains 100, this
            // is (3 x 0 + 5 x 4096) / 8 = 2560, which becomes ink 10. The scan above ensures Lp <
            // p < Lj, so the divisor is positive.
            const uint32_t X = (static_cast<uint32_t>(Lj - p) * G[ink->values[(j - 1) * e + c]] +
                                static_cast<uint32_t>(p - Lp) * G[ink->values[j * e + c]]) /
                               static_cast<uint32_t>(Lj - Lp);
            // The shift by 7 stands in for the weight sum of 128 that density_byte expects.
            entry[c] = density_byte(X << 7, t, d);
        }
    }
    return true;
}

}  // namespace

// Maps ink t, in 1/32 levels from 0 to 8160, to a density that rises with t. A larger t would wrap
// the subtraction below, and b must not exceed a.
uint32_t lut_density(uint32_t t, int32_t a, int32_t b) {
    // Each division truncates, in this order; the products are taken in 64
    // bits so large dot gains cannot wrap.
    const uint64_t rest = kFullInk - t;
    // With a = 200, b = 100 and t = 4080, spread is 2040 and the divisor 10200, giving 26112. With
    // a = b = 100 the spread vanishes and the density is simply 8t, here 32640.
    const uint64_t spread = static_cast<uint64_t>(a - b) * rest / 100 * rest / kFullInk;
    const uint64_t divisor = spread + static_cast<uint64_t>(b) * kFullInk / 100;
    return static_cast<uint32_t>(uint64_t{t} * 65280 / divisor);
}

// Turns the source grid's node list into lookup tables, then replaces the descriptor's nodes with
// the dense ones and builds the LUT. The descriptor's grid pointer still refers to the source data
// afterwards, so a descriptor must be loaded afresh before being prepared again.
int prepare_lut_grid(REFINE_INSTANCE_STRUCT_tag* inst, int k) {
    COLOR_LUT_STRUCT_tag& d = inst->lut_desc[k];
    COLOR_GRID_STRUCT_tag& grid = inst->state->grid;
    const int n = d.nodes[0];
    // One index and fraction table, made from axis 0, serves all three axes, hence the equal
    // counts.
    if (!good_nodes(d.node_pos[0], n) || d.nodes[1] != n || d.nodes[2] != n || d.grid == nullptr)
        return kResultBadTable;
    const uint8_t* node = d.node_pos[0];
    int i = 0;
    for (int v = 0; v < 255; ++v) {
        while (v >= node[i + 1]) ++i;
        const int span = node[i + 1] - node[i];
        grid.index[v] = i;
        // The fraction is in 1/128 of the cell, rounded to nearest: value 5 in a cell from 0 to 17
        // gives (640 + 8) / 17 = 38.
        grid.fraction[v] = ((v - node[i]) * 128 + span / 2) / span;
    }
    // 255 is the far end of the last cell rather than the start of a new one, so the upper corner
    // n - 1 stays inside the grid.
    grid.index[255] = n - 2;
    grid.fraction[255] = 128;
    grid.nodes = n;
    grid.entry_size = d.channels;
    grid.data = d.grid;

    for (int axis = 0; axis < 3; ++axis) {
        d.nodes[axis] = LUT_GRID_SIZE;
        for (int j = 0; j < LUT_GRID_SIZE; ++j) d.node_pos[axis][j] = static_cast<uint8_t>(LUT_NODE_POSITIONS[j] & 0xFF);
    }
    return build_lut_3d(inst->state->lut[k], &d, &grid, LUT_NODE_POSITIONS);
}

// Each dense node is interpolated between four corners of its source cell, mixing densities
// instead of ink bytes, and the mix is turned back to ink through the inverse table. lut must have
// room for 64 x 64 x 64 entries of e bytes.
int build_lut_3d(uint8_t* lut, const COLOR_LUT_STRUCT_tag* d, const COLOR_GRID_STRUCT_tag* grid, const int32_t* pos) {
    const int32_t a = d->dot_gain_a, b = d->dot_gain_b;
    const int e = d->channels;
    // These limits on a and b keep the spread in lut_density non-negative and its divisor above
    // zero.
    if ((b != 100 && b != 200) || b > a || e < 6 || e > 8 || grid->entry_size != e || grid->nodes < 2 ||
        grid->nodes > 64 || grid->data == nullptr || lut == nullptr)
        return kResultBadTable;

    // Scratch: the forward table G, the inverse table t and its steps d.
    WORK_STRUCT_tag scratch{};
    // 3072 bytes are three tables of 256 four-byte values. From here on, failures go through
    // result so that the scratch is released.
    const int code = alloc_workstruct(&scratch, 3072, 1);
    if (code != 0) return code;
    auto* G = static_cast<uint32_t*>(scratch.pointer);
    auto* t = reinterpret_cast<int32_t*>(G + 256);
    auto* dt = t + 256;

    int result = 0;
    for (uint32_t i = 0; i < 256; ++i) G[i] = lut_density(32 * i, a, b);
    const uint32_t top = lut_density(kFullInk, a, b);
    uint32_t ink = 0;
    for (uint32_t j = 0; j < 256 && result == 0; ++j) {
        // Full ink has density 65280 when b is 100 but 32640 when b is 200. Without the cap,
        // levels from 128 up could not be reached in the second case.
        const uint32_t target = std::min(j * 256, top);
        while (ink <= kFullInk && lut_density(ink, a, b) < target) ++ink;
        if (ink > kFullInk) result = kResultBadTable;
        t[j] = static_cast<int32_t>(ink);
    }
    if (result == 0) {
        for (int j = 0; j < 255; ++j) dt[j] = t[j + 1] - t[j];
        // No level lies above 255, so there is no step to interpolate.
        dt[255] = 0;

        const size_t n = static_cast<size_t>(grid->nodes), es = static_cast<size_t>(e);
        const size_t s0 = n * n * es, s1 = n * es, s2 = es;
        uint8_t* out = lut;
        for (int i0 = 0; i0 < 64; ++i0) {
            const int p0 = pos[i0];
            const int q0 = grid->fraction[p0];
            for (int i1 = 0; i1 < 64; ++i1) {
                const int p1 = pos[i1];
                const int q1 = grid->fraction[p1];
                for (int i2 = 0; i2 < 64; ++i2, out += es) {
                    const int p2 = pos[i2];
                    const int q2 = grid->fraction[p2];
                    const uint8_t* o =
                        grid->data + ((static_cast<size_t>(grid->index[p0]) * n + static_cast<size_t>(grid->index[p1])) * n +
                                      static_cast<size_t>(grid->index[p2])) * es;
                    size_t c1, c2;
                    uint32_t w0, w1, w2, w3;
                    // The six cases order the fractions. From the cell's low corner, the path
                    // steps first along the axis with the largest fraction, then the next, and the
                    // differences are the weights. Fractions 100, 60, 20 give weights 28, 40, 40,
                    // 20, which sum to 128. On a tie the corner between the equal axes has weight
                    // 0.
                    if (q0 >= q1 && q1 >= q2) {
                        c1 = s0; c2 = s0 + s1; w0 = 128 - q0; w1 = q0 - q1; w2 = q1 - q2; w3 = q2;
                    } else if (q0 >= q2 && q2 > q1) {
                        c1 = s0; c2 = s0 + s2; w0 = 128 - q0; w1 = q0 - q2; w2 = q2 - q1; w3 = q1;
                    } else if (q2 > q0 && q0 >= q1) {
                        c1 = s2; c2 = s0 + s2; w0 = 128 - q2; w1 = q2 - q0; w2 = q0 - q1; w3 = q1;
                    } else if (q1 > q0 && q0 >= q2) {
                        c1 = s1; c2 = s0 + s1; w0 = 128 - q1; w1 = q1 - q0; w2 = q0 - q2; w3 = q2;
                    } else if (q1 >= q2 && q2 > q0) {
                        c1 = s1; c2 = s1 + s2; w0 = 128 - q1; w1 = q1 - q2; w2 = q2 - q0; w3 = q0;
                    } else {
                        c1 = s2; c2 = s1 + s2; w0 = 128 - q2; w1 = q2 - q1; w2 = q1 - q0; w3 = q0;
                    }
                    // The far corner is shared by all six cases.
                    const size_t c3 = s0 + s1 + s2;
                    for (size_t c = 0; c < es; ++c) {
                        const uint32_t X = w0 * G[o[c]] + w1 * G[o[c1 + c]] + w2 * G[o[c2 + c]] + w3 * G[o[c3 + c]];
                        out[c] = density_byte(X, t, dt);
                    }
                    // A lone single level of inks 0, 2 and 5 is dropped.
                    if (es > 5) {
                        if (out[0] == 1) out[0] = 0;
                        if (out[2] == 1) out[2] = 0;
                        if (out[5] == 1) out[5] = 0;
                    }
                }
            }
        }
        // This runs last so that the ink table's values replace the interpolated ones on the
        // diagonal. On failure the LUT has already been written, and only the result code tells.
        if (d->ink_table != nullptr && !neutral_axis_pass(lut, e, d->ink_table, pos, G, t, dt))
            result = kResultBadTable;
    }

    const int released = release_workstruct(&scratch);
    // A build error takes precedence over a release error.
    return result != kResultOk ? result : released;
}

// Rewrites each LUT in place into the byte order the colour conversion reads. A second run would
// reorder the bytes again. Ink counts other than 4, 6 and 7 leave the LUT unchanged.
void refine_repack_lut(uint8_t* const* luts, int lut_count, int ink_count, int entry_size) {
    const size_t e = static_cast<size_t>(entry_size);
    for (int k = 0; k < lut_count && k < 2; ++k) {
        uint8_t* lut = luts[k];
        if (lut == nullptr) continue;
        if (ink_count == 6 || ink_count == 7) {
            if (e > 8 || e < 6) continue;  // does not fit the 8-byte layout in place
            const uint8_t* src = lut + (8 - e) * kEntries;
            // Entries grow to 8 bytes, so the data first moves to the end of the buffer, which
            // must hold 8 x 262144 bytes. With e = 6, entry i is then read at 524288 + 6i and
            // written at 8i, so writing never overtakes unread entries.
            if (e != 8) std::memmove(lut + (8 - e) * kEntries, lut, e * kEntries);
            for (size_t i = 0; i < kEntries; ++i, src += e) {
                uint8_t b[8] = {};
                // The entry is copied out first because the last writes overlap the entry being
                // read.
                std::memcpy(b, src, e);
                const uint32_t w0 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
                const uint32_t w1 = ink_count == 6 ? (uint32_t{b[5]} << 24) | (uint32_t{b[4]} << 16)
                                                   : (uint32_t{b[5]} << 24) | (uint32_t{b[4]} << 16) |
                                                         (uint32_t{b[6]} << 8) | b[7];
                // Stored low byte first, so channel 0 lands in byte 3 and channel 3 in byte 0.
                write_le32(lut + 8 * i, w0);
                write_le32(lut + 8 * i + 4, w1);
            }
        } else if (ink_count == 4) {
            if (e < 4) continue;
            const uint8_t* src = lut;
            // Entries shrink or keep their size here, so a forward pass needs no move: 4i never
            // passes e x i. Channels after the fourth are dropped.
            for (size_t i = 0; i < kEntries; ++i, src += e) {
                const uint32_t w0 = (uint32_t{src[0]} << 24) | (uint32_t{src[1]} << 16) | (uint32_t{src[2]} << 8) | src[3];
                write_le32(lut + 4 * i, w0);
            }
        }
    }
}

}  // namespace inkdrv::refine

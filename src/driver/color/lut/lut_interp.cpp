// Tetrahedral interpolation of the colour table and its resampling.
#include "driver/color/lut/lut_interp.h"

#include <algorithm>

#include "driver/color/lut/maths_internal.h"
#include "driver/color/lut/tetra_core.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// Brings a coordinate into the byte range before the cell search: -5 reads as 0 and 300 as 255.
// Valid node lists run from 0 to 255, so a clamped value lies within the grid.
uint32_t clamp_input(int32_t v) {
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// The axes of a descriptor with their index strides: node (i, j, k, l) is
// ((i x N2 + j) x N3 + k) x N4 + l, N4 being 1 for a three-input table.
struct LutAxes {
    maths::TetraAxis<uint8_t> a[4];
};

// Strides count nodes, not bytes, and grow from the fastest axis outwards: 9 x 9 x 9 x 5 nodes
// give 405, 45, 5 and 1. The axes point into the descriptor's own position lists, so they hold
// only while those lists stay unchanged.
LutAxes lut_axes(const COLOR_LUT_STRUCT_tag& lut) {
    LutAxes axes;
    size_t stride = 1;
    for (int ax = 3; ax >= 0; --ax) {
        axes.a[ax] = {lut.node_pos[ax], lut.nodes[ax], stride};
        stride *= static_cast<size_t>(lut.nodes[ax]);
    }
    return axes;
}

// The cell and its weights depend on the point alone, so one search serves every channel. Dividing
// by t.w drops the fraction.
void evaluate3(const COLOR_LUT_STRUCT_tag& lut, const LutAxes& axes, uint32_t x, uint32_t y, uint32_t z,
               uint8_t* out) {
    maths::Tetra t;
    maths::tetra_locate(axes.a[0], axes.a[1], axes.a[2], x, y, z, &t);
    const size_t channels = static_cast<size_t>(lut.channels);
    for (size_t ch = 0; ch < channels; ++ch) {
        out[ch] = static_cast<uint8_t>(maths::tetra_sum(t, lut.grid, channels, 0, ch) / t.w);
    }
}

// Interpolates the first three inputs in the two slices around d, then blends along the fourth
// axis. With a cell from 16 to 32 and d = 20, w4 is 16 and dd is 4, so slices worth 100 and 200
// give (100 x 12 + 200 x 4) / 16 = 125.
void evaluate4(const COLOR_LUT_STRUCT_tag& lut, const LutAxes& axes, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
               uint8_t* out) {
    maths::Tetra t;
    maths::tetra_locate(axes.a[0], axes.a[1], axes.a[2], a, b, c, &t);
    const maths::TetraAxis<uint8_t>& a4 = axes.a[3];
    const int32_t l = maths::find_cell(a4.pos, a4.n, d);
    const uint32_t d0 = a4.pos[l - 1];
    const uint32_t w4 = a4.pos[l] - d0;
    const uint32_t dd = d - d0;
    const size_t channels = static_cast<size_t>(lut.channels);
    const size_t lower = static_cast<size_t>(l - 1) * a4.stride;
    const size_t upper = static_cast<size_t>(l) * a4.stride;
    for (size_t ch = 0; ch < channels; ++ch) {
        const uint32_t s0 = maths::tetra_sum(t, lut.grid, channels, lower, ch);
        const uint32_t s1 = maths::tetra_sum(t, lut.grid, channels, upper, ch);
        // The slice sums are still scaled by t.w here, so the fraction is dropped once instead of
        // once per slice and again in the blend.
        out[ch] = static_cast<uint8_t>((s0 * (w4 - dd) + s1 * dd) / (t.w * w4));
    }
}

}  // namespace

namespace maths {

// An order of {4, 1, 2, 3} gives the container layout. Only the range of each position is checked,
// so repeated positions pass. The layout may be partly filled when the result is false.
bool context_layout(const COLOR_TABLE_STRUCT_tag* ctx, PointLayout* layout) {
    const int32_t bytes = ctx->channel_order[0];
    if (bytes < 1 || bytes > 4) return false;
    layout->bytes = bytes;
    for (int k = 0; k < 3; ++k) {
        const int32_t p = ctx->channel_order[k + 1];
        if (p < 0 || p >= bytes) return false;
        layout->pos[k] = p;
    }
    return true;
}

void interpolate_points(const COLOR_LUT_STRUCT_tag& lut, uint32_t count, const uint8_t* in, const PointLayout& layout,
                        uint8_t* out) {
    const LutAxes axes = lut_axes(lut);
    const size_t channels = static_cast<size_t>(lut.channels);
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* p = in + n * static_cast<size_t>(layout.bytes);
        evaluate3(lut, axes, p[layout.pos[0]], p[layout.pos[1]], p[layout.pos[2]], out + n * channels);
    }
}

}  // namespace maths

bool lut_table_valid(const COLOR_LUT_STRUCT_tag* lut) {
    if (lut == nullptr || lut->grid == nullptr) return false;
    if (lut->channels < 1 || lut->channels > 16) return false;
    for (int ax = 0; ax < 3; ++ax) {
        if (!maths::node_list_valid(lut->node_pos[ax], lut->nodes[ax])) return false;
    }
    // A fourth count of 1 means a three-input table, whose fourth list is not looked at; a count
    // of 0 fails the list check.
    return lut->nodes[3] == 1 || maths::node_list_valid(lut->node_pos[3], lut->nodes[3]);
}

int interpolate_lut(const COLOR_TABLE_STRUCT_tag* ctx, uint32_t count, const uint8_t* in, uint8_t* out) {
    if (ctx == nullptr) return kColorBadArgument;
    maths::PointLayout layout;
    if (!maths::context_layout(ctx, &layout)) return kColorBadArgument;
    if (!lut_table_valid(ctx->lut)) return kResultBadTable;
    // An empty request succeeds even with null buffers, but only after the layout and the table
    // have been checked.
    if (count == 0) return 0;
    if (in == nullptr || out == nullptr) return kColorBadArgument;
    maths::interpolate_points(*ctx->lut, count, in, layout, out);
    return 0;
}

int evaluate_lut3(const COLOR_LUT_STRUCT_tag* lut, int32_t x, int32_t y, int32_t z, uint8_t* out) {
    if (out == nullptr) return kColorBadArgument;
    if (!lut_table_valid(lut)) return kResultBadTable;
    evaluate3(*lut, lut_axes(*lut), clamp_input(x), clamp_input(y), clamp_input(z), out);
    return 0;
}

int evaluate_lut4(const COLOR_LUT_STRUCT_tag* lut, int32_t a, int32_t b, int32_t c, int32_t d, uint8_t* out) {
    if (out == nullptr) return kColorBadArgument;
    if (!lut_table_valid(lut)) return kResultBadTable;
    evaluate4(*lut, lut_axes(*lut), clamp_input(a), clamp_input(b), clamp_input(c), clamp_input(d), out);
    return 0;
}

// The new grid is computed completely from the old one before the descriptor changes, so a refused
// argument or a failed allocation leaves the table as it was.
int resample_lut(COLOR_LUT_STRUCT_tag* lut, int32_t n, const int32_t* positions) {
    if (!lut_table_valid(lut)) return kResultBadTable;
    if (positions == nullptr || !maths::node_list_valid(positions, n)) return kColorBadNodeList;
    const bool four = lut->nodes[3] > 1;
    const size_t un = static_cast<size_t>(n);
    // With at most 64 nodes per axis and 16 channels the grid is at most 64^4 x 16 = 268435456
    // bytes, which fits a 32-bit size.
    const size_t nodes = un * un * un * (four ? un : 1);
    const size_t channels = static_cast<size_t>(lut->channels);
    void* handle = nullptr;
    uint8_t* grid = nullptr;
    const int rc = mem_alloc_locked_array(nodes * channels, &handle, &grid);
    if (rc != 0) return rc;

    const LutAxes axes = lut_axes(*lut);
    uint8_t* out = grid;
    // The nesting follows the grid's index order, last axis fastest, so out simply advances by one
    // node each time.
    for (size_t a = 0; a < un; ++a) {
        for (size_t b = 0; b < un; ++b) {
            for (size_t c = 0; c < un; ++c) {
                const uint32_t pa = static_cast<uint32_t>(positions[a]);
                const uint32_t pb = static_cast<uint32_t>(positions[b]);
                const uint32_t pc = static_cast<uint32_t>(positions[c]);
                if (!four) {
                    evaluate3(*lut, axes, pa, pb, pc, out);
                    out += channels;
                    continue;
                }
                for (size_t d = 0; d < un; ++d) {
                    evaluate4(*lut, axes, pa, pb, pc, static_cast<uint32_t>(positions[d]), out);
                    out += channels;
                }
            }
        }
    }
    // The node lists may change only now, because the evaluation above reads them through axes.
    // Unused entries are zeroed, and a three-input table keeps its fourth count of 1.
    const int axes_used = four ? 4 : 3;
    for (int ax = 0; ax < axes_used; ++ax) {
        lut->nodes[ax] = n;
        for (int32_t i = 0; i < 64; ++i) lut->node_pos[ax][i] = i < n ? static_cast<uint8_t>(positions[i]) : 0;
    }
    void* old = lut->grid_handle;
    lut->grid = grid;
    lut->grid_handle = handle;
    // The new grid is already installed here, so a failure code reports the release of the old
    // block, not a failed resampling.
    return mem_unlock_free(old);
}

}  // namespace inkdrv

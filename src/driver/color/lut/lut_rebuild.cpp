// The colour-table rebuild: every grid node goes through the pre-conversion
// tables and the page's image adjustment, and the container's table is
// evaluated at the adjusted coordinates, so the finished table carries the
// page's adjustments and the engines need one lookup per pixel.
#include <algorithm>
#include <cstring>

#include "driver/color/containers/color_resource_common.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/adjust/image_adjust.h"
#include "driver/color/lut/ink_tables.h"
#include "driver/color/lut/lut_interp.h"
#include "driver/color/lut/maths_internal.h"
#include "driver/color/lut/pre_conversion.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// Blocks of one rebuild, released on every path.
struct RebuildBlocks {
    void* grid_handle = nullptr;
    uint8_t* grid = nullptr;
    void* points_handle = nullptr;
    uint8_t* points = nullptr;
    ADJUST_STATE_STRUCT_tag* state = nullptr;

    ~RebuildBlocks() {
        adjust_destroy(state);
        mem_unlock_free(points_handle);
        mem_unlock_free(grid_handle);
    }
};

// The node (i, j, k) as a point x, R, G, B.
void put_node(uint8_t* p, const COLOR_LUT_STRUCT_tag& lut, size_t i, size_t j, size_t k) {
    p[0] = 0;
    p[1] = lut.node_pos[0][i];
    p[2] = lut.node_pos[1][j];
    p[3] = lut.node_pos[2][k];
}

}  // namespace

int rebuild_lut(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return kColorBadArgument;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    // The rebuild evaluates three-input tables.
    if (!lut_table_valid(lut) || lut->nodes[3] != 1) return kResultBadTable;
    const size_t n1 = static_cast<size_t>(lut->nodes[0]);
    const size_t n2 = static_cast<size_t>(lut->nodes[1]);
    const size_t n3 = static_cast<size_t>(lut->nodes[2]);
    const size_t channels = static_cast<size_t>(lut->channels);
    // All nodes are counted in 32 bits (at most 64^3 = 262144).
    const uint32_t count = static_cast<uint32_t>(n1 * n2 * n3);
    const maths::PointLayout& layout = maths::kContainerLayout;

    DEVICE_INFO_STRUCT_tag record = ctx->device;
    if (record.doc_kind == 2) record.saturation = std::min(50, record.saturation + ctx->saturation_boost);
    ADJUST_OPTION_STRUCT_tag options{};
    options.sharpen_mode = 0;

    RebuildBlocks blocks;
    int rc = mem_alloc_locked_array(static_cast<size_t>(count) * channels, &blocks.grid_handle, &blocks.grid);
    if (rc != 0) return rc;

    if (ctx->mode_table_version < 500) {
        rc = adjust_create(&record, &options, 3, &blocks.state, 150);
        if (rc != 0) return rc;
        rc = mem_alloc_locked_array(n3 * 4, &blocks.points_handle, &blocks.points);
        if (rc != 0) return rc;
        uint8_t* row = blocks.points;
        const uint32_t row_count = static_cast<uint32_t>(n3);
        for (size_t i = 0; i < n1; ++i) {
            for (size_t j = 0; j < n2; ++j) {
                for (size_t k = 0; k < n3; ++k) put_node(row + 4 * k, *lut, i, j, k);
                // Black (the first node) and white (the last) stay as they are.
                if (i == 0 && j == 0) {
                    rc = adjust_line(blocks.state, row_count - 1, row + 4, row + 4);
                } else if (i == n1 - 1 && j == n2 - 1) {
                    rc = adjust_line(blocks.state, row_count - 1, row, row);
                } else {
                    rc = adjust_line(blocks.state, row_count, row, row);
                }
                if (rc != 0) return kColorLineFailed;
                maths::interpolate_points(*lut, row_count, row, layout, blocks.grid + (i * n2 + j) * n3 * channels);
            }
        }
    } else {
        rc = adjust_create(&record, &options, 3, &blocks.state, ctx->gamma);
        if (rc != 0) return rc;
        rc = mem_alloc_locked_array(static_cast<size_t>(count) * 4, &blocks.points_handle, &blocks.points);
        if (rc != 0) return rc;
        uint8_t* p = blocks.points;
        for (size_t i = 0; i < n1; ++i) {
            for (size_t j = 0; j < n2; ++j) {
                for (size_t k = 0; k < n3; ++k, p += 4) put_node(p, *lut, i, j, k);
            }
        }
        // Pre-conversions, in the order cLUT, eCnv, csMat, on every node.
        for (int t = 0; t < 2; ++t) {
            if ((t == 0 ? ctx->clut_id : ctx->ecnv_id) == -1) continue;
            if (!maths::clut_valid(ctx->clut[t])) return kResultBadTable;
            maths::clut_points(*ctx->clut[t], blocks.points, count, layout);
        }
        if (ctx->csmat_id != -1) {
            int32_t linear[256];
            int32_t output[512];
            int32_t matrix[9];
            rc = build_gamma_tables(linear, output, ctx->gamma, ctx->csmat_gamma);
            if (rc != 0) return rc;
            multiply_matrix(ctx, matrix);
            apply_matrix_gamma(ctx, blocks.points, linear, output, matrix, count);
        }
        // Every node but black (the first) and white (the last) takes the
        // page's adjustments.
        if (adjust_line(blocks.state, count - 2, blocks.points + 4, blocks.points + 4) != 0) return kColorLineFailed;
        maths::interpolate_points(*lut, count, blocks.points, layout, blocks.grid);
        if (lut->ink_table != nullptr) {
            rc = build_ink_tables(ctx, &record, &options, 3, blocks.state, ctx->gamma);
            if (rc == kResultNotApplicable) {
                rc = color_resource::drop_ink_table(lut);
                if (rc != 0) return rc;
            } else if (rc != 0) {
                // Any other failure of the ink tables reads as a lock failure.
                return kResultLockFailed;
            }
        }
    }

    // Install the new grid and release the old one.
    std::swap(lut->grid, blocks.grid);
    std::swap(lut->grid_handle, blocks.grid_handle);
    rc = adjust_destroy(blocks.state);
    blocks.state = nullptr;
    if (rc != 0) return rc;
    rc = mem_unlock_free(blocks.grid_handle);
    blocks.grid_handle = nullptr;
    return rc;
}

}  // namespace inkdrv

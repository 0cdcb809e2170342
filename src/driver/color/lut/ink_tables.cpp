// Grey curve, per-ink grey tables and the density pass.
#include "driver/color/lut/ink_tables.h"

#include <algorithm>
#include <cstring>

#include "driver/color/builder/color_stages.h"
#include "driver/color/lut/lut_interp.h"
#include "driver/color/lut/maths_internal.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// Density scales are in 1/1024: a scale of 1024 changes nothing.
constexpr int32_t kDensityUnchanged = 1024;

// An ink table the stages can read: 2..256 levels strictly increasing from
// 0 to 255, 1..16 channels and a block of values.
bool ink_table_valid(const INK_TABLE_STRUCT_tag* ink) {
    if (ink == nullptr || ink->values == nullptr) return false;
    if (ink->levels < 2 || ink->levels > 256 || ink->channels < 1 || ink->channels > 16) return false;
    const uint8_t* level = ink->level_pos;
    if (level[0] != 0 || level[ink->levels - 1] != 255) return false;
    for (int32_t i = 1; i < ink->levels; ++i) {
        if (level[i] <= level[i - 1]) return false;
    }
    return true;
}

// Linear interpolation of the ink table between the levels around each
// point's value.  The two fractions and the sum are doubles (SSE2 on every
// platform), so the truncation below sees the same value everywhere: for
// instance a third of the way between two levels of 100 the sum is
// 99.99999999999999 and gives 99.
void interpolate_ink(const INK_TABLE_STRUCT_tag& ink, uint32_t count, const uint8_t* points, size_t bytes,
                     int32_t first, uint16_t* out) {
    const int32_t levels = ink.levels;
    const size_t channels = static_cast<size_t>(ink.channels);
    const uint8_t* level = ink.level_pos;
    for (size_t p = 0; p < count; ++p) {
        const int32_t v = points[p * bytes + static_cast<size_t>(first)];
        int32_t i = 1;
        while (i < levels - 1 && level[i] < v) ++i;
        const int32_t lo = level[i - 1];
        const int32_t hi = level[i];
        const double upper = static_cast<double>(v - lo) / static_cast<double>(hi - lo);
        const double lower = static_cast<double>(hi - v) / static_cast<double>(hi - lo);
        const uint16_t* above = ink.values + static_cast<size_t>(i) * channels;
        const uint16_t* below = above - channels;
        for (size_t ch = 0; ch < channels; ++ch) {
            const double sum = upper * above[ch] + lower * below[ch];
            out[p * channels + ch] = static_cast<uint16_t>(static_cast<int32_t>(sum));
        }
    }
}

// Dot-gain divisor and gain-corrected amounts for the density map, in
// signed 64-bit arithmetic: a pair with a below b makes (a - b) negative,
// which unsigned arithmetic would wrap into a huge divisor.
bool corrected_amounts(int32_t a, int32_t b, int64_t d[256]) {
    for (int32_t v = 0; v < 256; ++v) {
        const int64_t u = 255 - v;
        const int64_t t = (255 * static_cast<int64_t>(b) + ((static_cast<int64_t>(a) - b) * u * u + 1) / 255) / 100;
        if (t <= 0) return false;
        d[v] = (t / 2 + 255 * static_cast<int64_t>(v)) / t;
    }
    return true;
}

// The part both density curves share: the map, the grey curve and the grid.
int density_on_table(uint8_t* grid, size_t grid_length, int32_t kind, uint8_t* curve, size_t curve_length, int32_t s,
                     int32_t b, int32_t a) {
    if (kind == 0 || s < 0) return kResultBadTable;
    uint32_t map[256];
    const int rc = build_ink_limit_map(map, s, b, a);
    if (rc != 0) return rc;
    if (curve != nullptr) {
        for (size_t i = 0; i < curve_length; ++i) curve[i] = static_cast<uint8_t>(map[curve[i]]);
    }
    if (grid == nullptr) return 0;
    if (kind == 1) {
        for (size_t i = 0; i < grid_length; ++i) grid[i] = static_cast<uint8_t>(map[grid[i]]);
    } else {
        for (size_t i = 0; i < grid_length; ++i) {
            grid[i] = static_cast<uint8_t>(std::min<int64_t>(255, (grid[i] * static_cast<int64_t>(s) + 512) >> 10));
        }
    }
    return 0;
}

}  // namespace

int build_gray_curve(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return kColorBadArgument;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    if (!lut_table_valid(lut) || ctx->k_channel < 0 || ctx->k_channel >= lut->channels) return kResultBadTable;
    const size_t channels = static_cast<size_t>(lut->channels);
    const size_t k = static_cast<size_t>(ctx->k_channel);
    uint8_t out[256 * 16];
    if (lut->nodes[3] > 1) {
        for (int32_t v = 0; v < 256; ++v) {
            evaluate_lut4(lut, 0, 0, 0, v, out);
            lut->grey_curve[255 - v] = out[k];
        }
        return 0;
    }
    maths::PointLayout layout;
    if (!maths::context_layout(ctx, &layout)) return kColorBadArgument;
    uint8_t points[256 * 4] = {};
    for (int32_t v = 0; v < 256; ++v) {
        for (int c = 0; c < 3; ++c) points[v * layout.bytes + layout.pos[c]] = static_cast<uint8_t>(v);
    }
    maths::interpolate_points(*lut, 256, points, layout, out);
    for (int32_t v = 0; v < 256; ++v) {
        uint8_t kv = out[static_cast<size_t>(v) * channels + k];
        // Every grey but white keeps some ink: a table of kind 0 never
        // gives full K before white, any other kind never gives none.
        if (v != 255 && lut->table_kind == 0 && kv == 255) kv = 254;
        if (v != 255 && lut->table_kind != 0 && kv == 0) kv = 1;
        lut->grey_curve[v] = kv;
    }
    return 0;
}

int build_ink_tables(COLOR_TABLE_STRUCT_tag* ctx, const DEVICE_INFO_STRUCT_tag* device,
                     const ADJUST_OPTION_STRUCT_tag* options, int32_t layout, ADJUST_STATE_STRUCT_tag* state,
                     int32_t /*gamma*/) {
    if (ctx == nullptr || device == nullptr || state == nullptr || ctx->lut == nullptr) return kColorBadArgument;
    if (device->doc_kind == 4 || device->channel_offset[0] != 0 || device->channel_offset[1] != 0 ||
        device->channel_offset[2] != 0) {
        return kResultNotApplicable;
    }
    INK_TABLE_STRUCT_tag* ink = ctx->lut->ink_table;
    if (!ink_table_valid(ink)) return kResultBadTable;
    int32_t pos[3];
    int32_t bytes = 0;
    if (!pixel_layout(layout, pos, &bytes)) return kColorBadLayout;
    const size_t levels = static_cast<size_t>(ink->levels);
    const size_t channels = static_cast<size_t>(ink->channels);

    void* points_handle = nullptr;
    uint8_t* points = nullptr;
    int rc = mem_alloc_locked_array(levels * static_cast<size_t>(bytes), &points_handle, &points);
    if (rc != 0) return rc;
    void* values_handle = nullptr;
    uint16_t* values = nullptr;
    rc = mem_alloc_locked_array(levels * channels, &values_handle, &values);
    if (rc != 0) {
        mem_unlock_free(points_handle);
        return rc;
    }
    for (size_t l = 0; l < levels; ++l) {
        for (int c = 0; c < 3; ++c) points[l * static_cast<size_t>(bytes) + static_cast<size_t>(pos[c])] = ink->level_pos[l];
    }
    // The first and last levels (no ink, full ink) keep their amounts; the
    // others follow the page's tone curves.
    rc = tone_curve_create(device, options, layout, state, ink->gamma);
    if (rc == 0) rc = tone_curve_line(state, static_cast<uint32_t>(levels - 2), points + bytes, points + bytes);
    if (rc != 0) {
        mem_unlock_free(values_handle);
        mem_unlock_free(points_handle);
        return rc;
    }
    interpolate_ink(*ink, static_cast<uint32_t>(levels), points, static_cast<size_t>(bytes), pos[0], values);
    void* old = ink->values_handle;
    ink->values = values;
    ink->values_handle = values_handle;
    rc = mem_unlock_free(old);
    const int rc_points = mem_unlock_free(points_handle);
    return rc != 0 ? rc : rc_points;
}

int interpolate_ink_tables(const COLOR_TABLE_STRUCT_tag* ctx, uint32_t count, const uint8_t* points,
                           uint16_t* out) {
    if (ctx == nullptr) return kColorBadArgument;
    maths::PointLayout layout;
    if (!maths::context_layout(ctx, &layout)) return kColorBadArgument;
    if (ctx->lut == nullptr || !ink_table_valid(ctx->lut->ink_table)) return kResultBadTable;
    if (count == 0) return 0;
    if (points == nullptr || out == nullptr) return kColorBadArgument;
    interpolate_ink(*ctx->lut->ink_table, count, points, static_cast<size_t>(layout.bytes), layout.pos[0], out);
    return 0;
}

int apply_density(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return kColorBadArgument;
    if (ctx->device.settings == nullptr) return 0;
    const void* record = find_setting(kSettingDensity, ctx->device.settings);
    if (record == nullptr) return 0;
    const int32_t s = *static_cast<const int32_t*>(record);
    if (s == kDensityUnchanged) return 0;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    if (!lut_table_valid(lut)) return kResultBadTable;
    size_t length = static_cast<size_t>(lut->channels);
    for (int ax = 0; ax < 4; ++ax) length *= static_cast<size_t>(lut->nodes[ax]);
    const INK_TABLE_STRUCT_tag* ink = lut->ink_table;
    if (ink == nullptr || ink->values == nullptr) {
        return apply_density_curve(lut->grid, length, lut->table_kind, lut->grey_curve, 256, s, lut->dot_gain_b,
                                   lut->dot_gain_a);
    }
    if (ink->levels < 1 || ink->levels > 256 || ink->channels < 1 || ink->channels > 16) return kResultBadTable;
    const size_t values = static_cast<size_t>(ink->levels) * static_cast<size_t>(ink->channels);
    return apply_density_curve16(lut->grid, length, lut->table_kind, lut->grey_curve, 256, ink->values, values,
                                 ink->depth, s, lut->dot_gain_b, lut->dot_gain_a);
}

int apply_density_curve(uint8_t* grid, size_t grid_length, int32_t kind, uint8_t* curve, size_t curve_length,
                        int32_t s, int32_t b, int32_t a) {
    return density_on_table(grid, grid_length, kind, curve, curve_length, s, b, a);
}

int apply_density_curve16(uint8_t* grid, size_t grid_length, int32_t kind, uint8_t* curve, size_t curve_length,
                          uint16_t* values, size_t values_length, int32_t depth, int32_t s, int32_t b, int32_t a) {
    // The ink amounts are depth-bit values that the halftone engines use as
    // table indexes, so the scaled amounts stay within depth bits.
    if (depth < 1 || depth > 16) return kResultBadTable;
    const int rc = density_on_table(grid, grid_length, kind, curve, curve_length, s, b, a);
    if (rc != 0 || values == nullptr) return rc;
    const int64_t cap = (int64_t{1} << depth) - 1;
    for (size_t i = 0; i < values_length; ++i) {
        values[i] = static_cast<uint16_t>(std::min<int64_t>(cap, (values[i] * static_cast<int64_t>(s) + 512) >> 10));
    }
    return 0;
}

int build_ink_limit_map(uint32_t map[256], int32_t s, int32_t b, int32_t a) {
    if (map == nullptr || s < 0) return kResultBadTable;
    int64_t d[256];
    if (!corrected_amounts(a, b, d)) return kResultBadTable;
    for (int32_t u = 0; u < 256; ++u) {
        const int64_t target = (static_cast<int64_t>(s) * d[u] + 512) >> 10;
        uint32_t m = 0;
        while (m < 256 && d[m] < target) ++m;
        map[u] = m < 256 ? m : 255;
    }
    return 0;
}

}  // namespace inkdrv

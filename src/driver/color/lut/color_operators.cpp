// Colour adjustment operators, the graphics-page table pass that chains
// them, the ink limit and the user-curve point of the container stage.
#include "driver/color/lut/color_operators.h"

#include <algorithm>
#include <cstring>

#include "driver/color/builder/color_stages.h"
#include "driver/color/lut/lut_interp.h"
#include "driver/color/lut/maths_internal.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

int32_t clamp255(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}

// Negative percentages can push a component past 255 and strong positive
// ones below 0; every operator ends with its components back in 0..255, so
// the byte they become is the clamped value rather than a wrapped one.
void clamp_all(int32_t* a, int32_t* b, int32_t* c) {
    *a = clamp255(*a);
    *b = clamp255(*b);
    *c = clamp255(*c);
}

// Percent of a difference, truncating toward zero.
int32_t percent_of(int32_t diff, int32_t p) {
    return static_cast<int32_t>(static_cast<int64_t>(diff) * p / 100);
}

// Percent of a difference rounded half away from zero.
int32_t rounded_percent_of(int32_t diff, int32_t p) {
    const int64_t r = p >= 0 ? 50 : -50;
    return static_cast<int32_t>((static_cast<int64_t>(diff) * p + r) / 100);
}

// The gain-corrected amount of every byte value under the dot-gain pair
// (a, b): t(v) = (255 b + ((a - b)(255 - v)^2 + 1) / 255) / 100 in signed
// arithmetic, and v' = (t / 2 + 255 v) / t.  False when the pair lets t(v)
// reach 0 or below.  A pair with t(v) below 255 (a gain under 100 percent)
// raises amounts, and those are clamped to 255.
bool ink_limit_table(int32_t a, int32_t b, uint8_t table[256]) {
    for (int32_t v = 0; v < 256; ++v) {
        const int64_t u = 255 - v;
        const int64_t t = (255 * static_cast<int64_t>(b) + ((static_cast<int64_t>(a) - b) * u * u + 1) / 255) / 100;
        if (t <= 0) return false;
        table[v] = static_cast<uint8_t>(clamp255((t / 2 + 255 * static_cast<int64_t>(v)) / t));
    }
    return true;
}

}  // namespace

void adjust_max(int32_t* a, int32_t* b, int32_t* c, int32_t p1, int32_t p2, int32_t p3) {
    if (*a > *b && *a > *c) {
        *a -= percent_of(*a - std::max(*b, *c), p1);
    } else if (*b > *a && *b > *c) {
        *b -= percent_of(*b - std::max(*a, *c), p2);
    } else if (*c > *a && *c > *b) {
        *c -= percent_of(*c - std::max(*a, *b), p3);
    }
    clamp_all(a, b, c);
}

void adjust_two(int32_t* a, int32_t* b, int32_t* c, int32_t p1, int32_t p2, int32_t p3) {
    if (*a < *b && *a < *c) {
        const int32_t d = percent_of(std::min(*b, *c) - *a, p1);
        *b -= d;
        *c -= d;
    } else if (*b < *a && *b < *c) {
        const int32_t d = percent_of(std::min(*a, *c) - *b, p2);
        *a -= d;
        *c -= d;
    } else if (*c < *a && *c < *b) {
        const int32_t d = percent_of(std::min(*a, *b) - *c, p3);
        *a -= d;
        *b -= d;
    }
    clamp_all(a, b, c);
}

void adjust_shift(int32_t* a, int32_t* b, int32_t* c, int32_t p1, int32_t p2, int32_t p3) {
    if (*a < *b && *a < *c) {
        const int32_t d = rounded_percent_of(std::min(*b, *c) - *a, p1);
        if (p1 < 0) {
            *c += d;
        } else {
            *b -= d;
        }
    } else if (*b < *a && *b < *c) {
        const int32_t d = rounded_percent_of(std::min(*a, *c) - *b, p2);
        if (p2 < 0) {
            *a += d;
        } else {
            *c -= d;
        }
    } else if (*c < *a && *c < *b) {
        const int32_t d = rounded_percent_of(std::min(*a, *b) - *c, p3);
        if (p3 < 0) {
            *b += d;
        } else {
            *a -= d;
        }
    }
    clamp_all(a, b, c);
}

void blend_curve(int32_t* a, int32_t* b, int32_t* c, const uint8_t curve[256]) {
    clamp_all(a, b, c);
    const int32_t m = std::min({*a, *b, *c});
    for (int32_t* x : {a, b, c}) {
        const int32_t v = *x;
        if (v == 0) continue;
        *x = ((v - m) * v + m * curve[v] + v / 2) / v;
    }
}

void apply_color_matrix(int32_t* a, int32_t* b, int32_t* c, const int16_t m[9]) {
    const int64_t x = *a;
    const int64_t y = *b;
    const int64_t z = *c;
    *a = clamp255((m[0] * x + m[1] * y + m[2] * z + 50) / 100);
    *b = clamp255((m[3] * x + m[4] * y + m[5] * z + 50) / 100);
    *c = clamp255((m[6] * x + m[7] * y + m[8] * z + 50) / 100);
}

int adjust_lut_colors(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return kColorBadArgument;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    maths::PointLayout layout;
    if (!maths::context_layout(ctx, &layout)) return kColorBadArgument;
    // The pass walks a cubic three-input table and its grey diagonal.
    if (!lut_table_valid(lut) || lut->nodes[3] != 1 || lut->nodes[1] != lut->nodes[0] ||
        lut->nodes[2] != lut->nodes[0]) {
        return kResultBadTable;
    }
    const size_t n = static_cast<size_t>(lut->nodes[0]);
    const size_t channels = static_cast<size_t>(lut->channels);
    const int32_t format = ctx->resource_format;
    const bool grey_diagonal = lut->color_output == 1 && format != '1';
    if (grey_diagonal && ctx->grey_axis == nullptr) return kResultBadTable;
    const bool blend = format == '3' || (format > '4' && ctx->grey_balance[0] != 255);

    void* handle = nullptr;
    uint8_t* grid = nullptr;
    const int rc = mem_alloc_locked_array(n * n * n * channels, &handle, &grid);
    if (rc != 0) return rc;

    uint8_t row[64 * 4];
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            std::memset(row, 0, sizeof row);
            for (size_t k = 0; k < n; ++k) {
                int32_t a = 255 - lut->node_pos[0][i];
                int32_t b = 255 - lut->node_pos[1][j];
                int32_t c = 255 - lut->node_pos[2][k];
                if (blend) blend_curve(&a, &b, &c, ctx->grey_balance);
                adjust_max(&a, &b, &c, ctx->max_reduction[0], ctx->max_reduction[1], ctx->max_reduction[2]);
                adjust_two(&a, &b, &c, ctx->two_reduction[0], ctx->two_reduction[1], ctx->two_reduction[2]);
                adjust_shift(&a, &b, &c, ctx->hue_shift[0], ctx->hue_shift[1], ctx->hue_shift[2]);
                uint8_t* p = row + k * static_cast<size_t>(layout.bytes);
                p[layout.pos[0]] = static_cast<uint8_t>(255 - a);
                p[layout.pos[1]] = static_cast<uint8_t>(255 - b);
                p[layout.pos[2]] = static_cast<uint8_t>(255 - c);
            }
            uint8_t* out = grid + (i * n + j) * n * channels;
            maths::interpolate_points(*lut, static_cast<uint32_t>(n), row, layout, out);
            if (grey_diagonal && i == j) std::memcpy(out + i * channels, ctx->grey_axis + i * channels, channels);
        }
    }
    void* old = lut->grid_handle;
    lut->grid = grid;
    lut->grid_handle = handle;
    return mem_unlock_free(old);
}

int apply_ink_limit(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return kColorBadArgument;
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    if (!lut_table_valid(lut)) return kResultBadTable;
    uint8_t table[256];
    if (!ink_limit_table(lut->dot_gain_a, lut->dot_gain_b, table)) return kResultBadTable;
    size_t length = static_cast<size_t>(lut->channels);
    for (int ax = 0; ax < 4; ++ax) length *= static_cast<size_t>(lut->nodes[ax]);
    for (size_t i = 0; i < length; ++i) lut->grid[i] = table[lut->grid[i]];
    return 0;
}

int apply_user_curves(COLOR_TABLE_STRUCT_tag* ctx) {
    // The user tone curves of key 0x101 are looked up here but not applied:
    // the finished table does not depend on them.
    if (ctx != nullptr && ctx->device.settings != nullptr) {
        (void)find_setting(kSettingUserCurves, ctx->device.settings);
    }
    return 0;
}

}  // namespace inkdrv

// Tables and helpers shared by the staged loads: the level-threshold curves,
// the halftone set list, the threshold matrix, error lines, the grid index,
// kernel zones, the LUT rebuild onto the engine's node list, the error-line
// reset between processing calls and mode 6's input replication.
#include <array>
#include <cstring>

#include "common/bytes.h"
#include "driver/halftone/original/original_engine.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::original {

namespace {

using Curve = std::array<int32_t, 256>;

// The computed curve: a third of the way from 128 toward the dot amount,
// steep ramps at both ends, lowered in the highlights and raised in the
// shadows, with 128 for the empty and the full amount.
constexpr Curve computed_curve() {
    Curve t{};
    for (int k = 1; k <= 254; ++k) t[k] = (128 + 2 * k) / 3;
    for (int k = 1; k <= 9; ++k) {
        t[k] = 20 + 29 * k / 10;
        t[255 - k] = 255 - t[k];
    }
    for (int k = 1; k <= 254; ++k) t[k] += (128 - k) * 20 / 128;  // truncates toward zero
    t[0] = 128;
    t[255] = 128;
    t[1] = 30;
    return t;
}

constexpr Curve curve_360() {
    Curve t = computed_curve();
    t[2] = 38;
    return t;
}

struct Knot {
    int x;
    int y;
};

// Non-decreasing curve through the knots (x from 1 to 255), rounded to the
// nearest integer between them; entry 0 is 128.
template <size_t N>
constexpr Curve knotted_curve(const Knot (&k)[N]) {
    Curve t{};
    t[0] = 128;
    for (size_t i = 0; i + 1 < N; ++i) {
        for (int x = k[i].x; x <= k[i + 1].x; ++x) {
            const int dx = k[i + 1].x - k[i].x;
            t[x] = k[i].y + ((k[i + 1].y - k[i].y) * (x - k[i].x) * 2 + dx) / (2 * dx);
        }
    }
    return t;
}

// 720 and 1440 dpi: from 29 up to 215, 125 at the middle.
constexpr Knot kKnots720[] = {{1, 29}, {2, 35}, {3, 36}, {4, 38}, {5, 39}, {128, 125}, {255, 215}};
// 2880 dpi: from 30 up to 193, 161 at the middle.
constexpr Knot kKnots2880[] = {{1, 30}, {2, 36}, {3, 39}, {4, 41}, {5, 43}, {128, 161}, {255, 193}};

constexpr Curve kComputed = computed_curve();
constexpr Curve k360 = curve_360();
constexpr Curve k720 = knotted_curve(kKnots720);
constexpr Curve k2880 = knotted_curve(kKnots2880);

constexpr bool rises_from_one(const Curve& t) {
    for (int i = 2; i < 256; ++i)
        if (t[i] < t[i - 1]) return false;
    return t[0] == 128;
}
static_assert(kComputed[1] == 30 && kComputed[2] == 44 && kComputed[9] == 64 && kComputed[128] == 128 &&
              kComputed[254] == 214);
static_assert(k360[2] == 38 && k360[1] == 30);
static_assert(rises_from_one(k720) && k720[1] == 29 && k720[2] == 35 && k720[5] == 39 && k720[128] == 125 &&
              k720[255] == 215);
static_assert(rises_from_one(k2880) && k2880[1] == 30 && k2880[2] == 36 && k2880[5] == 43 && k2880[128] == 161 &&
              k2880[255] == 193);

bool power_of_two(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

void clear_range(int32_t* line, int64_t from, int64_t to_inclusive, int32_t w) {
    if (from < 0) from = 0;
    if (to_inclusive > static_cast<int64_t>(w) - 1) to_inclusive = static_cast<int64_t>(w) - 1;
    for (int64_t i = from; i <= to_inclusive; ++i) line[i] = 0;
}

}  // namespace

const int32_t* threshold_curve(ThresholdCurve which) {
    switch (which) {
    case kCurve360: return k360.data();
    case kCurve720: return k720.data();
    case kCurve2880: return k2880.data();
    case kCurveComputed: break;
    }
    return kComputed.data();
}

int orig_read_set_list(const uint8_t* list, size_t size, int16_t out[16]) {
    if (list == nullptr) return kResultBadTable;
    // The end mark must come within the first 15 entries: at most 14 ids.
    int count = -1;
    for (int i = 0; i < 15 && static_cast<size_t>(2 * i + 2) <= size; ++i) {
        if (read_le16(list + 2 * i) == 0xFFFF) {
            count = i;
            break;
        }
    }
    if (count < 0) return kResultBadTable;
    for (int i = 0; i < 16; ++i) out[i] = i < count ? read_le16s(list + 2 * i) : int16_t{-1};
    return kResultOk;
}

int orig_pick_matrix_id(const int16_t list[16], int32_t hres, int32_t vres, int32_t* id) {
    const int64_t h = hres, v = vres;
    int index;
    if (h == 1440 && v == 720) index = 3;
    else if (h >= 4 * v || (h == v && h == 720)) index = 3;
    else if (h == 2 * v || h > v) index = 2;
    else if (2 * h != v) index = 1;
    else index = 4;
    *id = list[index];
    return *id < 0 ? kResultBadTable : kResultOk;
}

int orig_load_matrix(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size) {
    if (res == nullptr || size < 4) return kResultBadTable;
    const int w = res[0] == 255 ? 256 : res[0];
    const int h = res[1] == 255 ? 256 : res[1];
    if (!power_of_two(w) || !power_of_two(h)) return kResultBadTable;
    const int n = w * h;
    if (size < 4u + 2u * static_cast<size_t>(n)) return kResultBadTable;
    for (int i = 0; i < n; ++i)
        if (read_le16(res + 4 + 2 * i) >= n) return kResultBadTable;
    WORK_BLOCK_STRUCT_tag* block = &inst->blocks[kBlockMatrix];
    const int rc = orig_alloc_block(block, 4 * static_cast<int64_t>(n) + kLevelTableBytes);
    if (rc != kResultOk) return rc;
    auto* cells = static_cast<int32_t*>(block->ptr);
    for (int i = 0; i < n; ++i) cells[i] = read_le16(res + 4 + 2 * i);
    orig_set_block(&inst->blocks[kBlockLevels], cells + n, nullptr, kLevelTableBytes);
    inst->matrix_width = w;
    inst->matrix_height = h;
    inst->matrix_cells = n;
    return kResultOk;
}

int orig_alloc_err_lines(ORIGINAL_INSTANCE_STRUCT_tag* inst, int first_block, int n) {
    if (n < 1 || n > kMaxErrLines) return kBadParameters;
    const int64_t s = 4 * static_cast<int64_t>(inst->param.line_width) + 4 * 2 * kErrMargin;
    if (s <= 65535 / n) {
        const int rc = orig_alloc_block(&inst->blocks[first_block], n * s);
        if (rc != kResultOk) return rc;
        auto* base = static_cast<uint8_t*>(inst->blocks[first_block].ptr);
        for (int i = 1; i < n; ++i)
            orig_set_block(&inst->blocks[first_block + i], base + i * s, nullptr, static_cast<int32_t>(s));
        return kResultOk;
    }
    for (int i = 0; i < n; ++i) {
        const int rc = orig_alloc_block(&inst->blocks[first_block + i], s);
        if (rc != kResultOk) return rc;
    }
    return kResultOk;
}

int32_t* orig_err_line(ORIGINAL_INSTANCE_STRUCT_tag* inst, int i) {
    return static_cast<int32_t*>(inst->blocks[kBlockErr + i].ptr) + kErrMargin;
}

void orig_build_grid_index(const uint8_t nodes[kLutNodes], GRID_INDEX_STRUCT_tag out[256]) {
    int k = 0;
    for (int v = 0; v < 256; ++v) {
        while (k + 1 < kLutNodes && nodes[k + 1] <= v) ++k;
        if (nodes[k] == v || k + 1 >= kLutNodes) {
            out[v] = {static_cast<uint8_t>(k), 255};
        } else {
            const int d = nodes[k + 1] - nodes[k];
            out[v] = {static_cast<uint8_t>(k), static_cast<uint8_t>((nodes[k + 1] - v) * 255 / d)};
        }
    }
}

int orig_kernel_zones(int32_t hres, int32_t vres, int32_t zone[3]) {
    const int64_t h = hres, v = vres;
    if (h == 2 * v || h == 4 * v || (h == v && h == 720)) {
        zone[0] = 14, zone[1] = 3, zone[2] = 0;
    } else if (h == v) {
        zone[0] = 15, zone[1] = 3, zone[2] = 1;
    } else if (2 * h == v || h == 3 * v) {
        zone[0] = 111, zone[1] = 8, zone[2] = 2;
    } else {
        return kBadParameters;
    }
    return kResultOk;
}

int orig_load_lut_nodes(WORK_BLOCK_STRUCT_tag* block, COLOR_LUT_STRUCT_tag* lut, const uint8_t* list, size_t size) {
    const COLOR_LUT_STRUCT_tag old = *lut;
    if (lut->grid == nullptr || lut->grid_handle == nullptr) return kBadParameters;
    if (list == nullptr || size < 2) return kResultBadTable;
    if (read_le16(list) != kLutNodes) return kNoLut;
    if (size < 2u + kLutNodes) return kResultBadTable;
    const uint8_t* nodes = list + 2;
    // The grid index needs both ends covered and no empty cell.
    if (nodes[0] != 0 || nodes[kLutNodes - 1] != 255) return kResultBadTable;
    for (int i = 1; i < kLutNodes; ++i)
        if (nodes[i] <= nodes[i - 1]) return kResultBadTable;
    // Only 4- and 6-channel LUTs can be rebuilt; check before sizing the block.
    const int c = lut->channels;
    if (c != 4 && c != 6) return kResultBadTable;
    const int64_t bytes = c <= 4 ? int64_t{c} * kLutEntries : 2 * int64_t{c} * kLutEntries;

    for (int axis = 0; axis < 3; ++axis) {
        lut->nodes[axis] = kLutNodes;
        std::memcpy(lut->node_pos[axis], nodes, kLutNodes);
    }
    const int rc = orig_alloc_block(block, bytes);
    if (rc != kResultOk) return rc;
    lut->grid = static_cast<uint8_t*>(block->ptr);
    lut->grid_handle = nullptr;  // the data belongs to the engine's block
    return resample_color_lut(&old, lut) == kResultOk ? kResultOk : kResultBadTable;
}

void orig_clear_err_span(int32_t* line, int32_t p, int32_t e, int32_t n, int32_t x0, int32_t w) {
    const auto un = static_cast<uint32_t>(n), up = static_cast<uint32_t>(p);
    if (un == up) {
        // A further segment of the same rows: clear the gap since the last one.
        if (static_cast<int64_t>(e) + 1 < x0) clear_range(line, static_cast<int64_t>(e) + 1, static_cast<int64_t>(x0) - 1, w);
    } else if (un == up + 2u) {
        // The next row pair: keep the error under the span of the last call.
        clear_range(line, 0, static_cast<int64_t>(x0) - 1, w);
        clear_range(line, e, static_cast<int64_t>(w) - 1, w);
    } else {
        clear_range(line, 0, static_cast<int64_t>(w) - 1, w);
    }
}

void orig_replicate_pixels(const uint8_t* in, uint8_t* out, int32_t pixels, int32_t factor, int32_t bytes_per_pixel) {
    for (int32_t j = 0; j < pixels; ++j)
        std::memcpy(out + static_cast<size_t>(j) * bytes_per_pixel,
                    in + static_cast<size_t>(j / factor) * bytes_per_pixel, static_cast<size_t>(bytes_per_pixel));
}

int32_t bytes_per_pixel_of_colour_kind(int32_t colour_kind) {
    switch (colour_kind) {
    case 0: return 1;
    case 3:
    case 4:
    case 7: return 4;
    case 6: return 6;
    case 8: return 8;
    default: return 3;
    }
}

// ---------------------------------------------------------------------------
// Work blocks
// ---------------------------------------------------------------------------

int orig_alloc_block(WORK_BLOCK_STRUCT_tag* block, int64_t size) {
    if (block->handle != nullptr) orig_release_block(block);
    *block = WORK_BLOCK_STRUCT_tag{};
    // The size word is 32 bits: a larger block cannot be recorded.
    if (size <= 0 || size > INT32_MAX) return kResultAllocFailed;
    void* handle = nullptr;
    void* ptr = nullptr;
    const int rc = mem_alloc_locked(static_cast<size_t>(size), &handle, &ptr);
    if (rc != kResultOk) return rc;
    *block = {static_cast<int32_t>(size), ptr, handle};
    return kResultOk;
}

void orig_set_block(WORK_BLOCK_STRUCT_tag* block, void* ptr, void* handle, int32_t size) {
    *block = {size, ptr, handle};
}

int orig_release_block(WORK_BLOCK_STRUCT_tag* block) {
    const int rc = mem_discard(block->handle, block->ptr != nullptr);
    *block = WORK_BLOCK_STRUCT_tag{};
    return rc;
}

}  // namespace inkdrv::original

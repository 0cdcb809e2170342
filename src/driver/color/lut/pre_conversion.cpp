// Pre-conversion tables: loading the cLUT / eCnv tables and the csMat
// matrix from their resources, and converting points through them.
#include "driver/color/lut/pre_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/color/builder/color_stages.h"
#include "driver/color/lut/maths_internal.h"
#include "driver/color/lut/tetra_core.h"
#include "common/bytes.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// The directory of a table resource: LE32 entry count at byte 20, then
// entries of {4-byte tag, LE32 chunk offset} from byte 24.
struct Directory {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t count = 0;

    // The entry count is compared by division, so a huge count cannot wrap a multiplication: a
    // 40-byte resource has room for (40 - 24) / 8 = 2 entries. The other methods rely on this
    // check having passed and on e being below count.
    bool open(const uint8_t* resource, size_t resource_size) {
        if (resource == nullptr || resource_size < 24) return false;
        data = resource;
        size = resource_size;
        count = read_le32(resource + 20);
        return count <= (size - 24) / 8;
    }
    bool tag_is(uint32_t e, const char* tag) const {
        return std::memcmp(data + 24 + 8 * static_cast<size_t>(e), tag, 4) == 0;
    }
    size_t offset(uint32_t e) const {
        return read_le32(data + 28 + 8 * static_cast<size_t>(e));
    }
    // Whether `length` bytes from chunk offset `at` lie inside the resource.
    bool holds(size_t at, size_t length) const {
        // Subtracting after the first test keeps an arbitrary offset from wrapping: in 100 bytes,
        // offset 90 holds a length of 10 but not 11.
        return at <= size && length <= size - at;
    }
};

}  // namespace

// Returns 0 when no cLUT is wanted and also sets clut_id to -1, which makes rebuild_lut skip that
// conversion. Otherwise clut_id keeps its base value and only the result carries the offset: base
// 300 with a chosen offset of 20 gives 320.
int clut_resource_id(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return 0;
    const SETTINGS_LIST_STRUCT_tag* list = ctx->device.settings;
    const char* text = list != nullptr ? static_cast<const char*>(find_setting(kSettingClutText, list)) : nullptr;
    if (ctx->clut_id == -1 || text == nullptr || text[0] == '\0') {
        ctx->clut_id = -1;
        return 0;
    }
    // The byte of key 0x120 picks one of the print-mode table's three id
    // offsets: 2 the second, 3 the third, anything else (or no byte at all)
    // the first.
    const auto* pick = static_cast<const uint8_t*>(find_setting(kSettingClutOffset, list));
    int32_t offset = ctx->region_offset[1];
    if (pick != nullptr && *pick == 2) offset = ctx->region_offset[2];
    if (pick != nullptr && *pick == 3) offset = ctx->region_offset[3];
    return ctx->clut_id + offset;
}

// Checks the whole chunk before allocating, and touches clut only once the new grid has been
// copied, so an earlier failure keeps the table it held.
int read_clut_tag(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size, CLUT_STRUCT_tag* clut) {
    if (ctx == nullptr || clut == nullptr) return kColorBadArgument;
    Directory dir;
    if (!dir.open(resource, size)) return kResultBadTable;
    // Of several "clut" entries the last one is used; only it is read.
    bool found = false;
    size_t at = 0;
    for (uint32_t e = 0; e < dir.count; ++e) {
        if (dir.tag_is(e, "clut")) {
            found = true;
            at = dir.offset(e);
        }
    }
    // The first 10 bytes must be present before the channel and node counts are read. A bad last
    // entry is refused even if an earlier one was good.
    if (!found || !dir.holds(at, 10)) return kResultBadTable;
    const uint8_t* chunk = resource + at;
    const int32_t channels = chunk[5];
    const int32_t n[3] = {chunk[7], chunk[8], chunk[9]};
    if (channels < 3) return kResultBadTable;
    for (int32_t count : n) {
        if (count < 2 || count > 64) return kResultBadTable;
    }
    // The node lists start after one skipped byte per channel, and the grid follows them. With 3
    // channels and 9 x 9 x 9 nodes the lists start at 13, the grid at 13 + 27 = 40, and it takes
    // 729 x 3 = 2187 bytes.
    const size_t lists = 10 + static_cast<size_t>(channels);
    const size_t nodes = static_cast<size_t>(n[0]) * static_cast<size_t>(n[1]) * static_cast<size_t>(n[2]);
    const size_t grid_at = lists + static_cast<size_t>(n[0]) + static_cast<size_t>(n[1]) + static_cast<size_t>(n[2]);
    const size_t grid_size = nodes * static_cast<size_t>(channels);
    // The first test proves that at + grid_at lies inside the resource, so the sum in the second
    // cannot wrap.
    if (!dir.holds(at, grid_at) || !dir.holds(at + grid_at, grid_size)) return kResultBadTable;
    const uint8_t* pos = chunk + lists;
    for (int ax = 0; ax < 3; ++ax) {
        if (!maths::node_list_valid(pos, n[ax])) return kResultBadTable;
        pos += n[ax];
    }

    void* handle = nullptr;
    uint8_t* grid = nullptr;
    const int rc = mem_alloc_locked_array(grid_size, &handle, &grid);
    if (rc != 0) return rc;
    std::memcpy(grid, chunk + grid_at, grid_size);
    void* old = clut->grid_handle;
    clut->grid_handle = handle;
    clut->grid = grid;
    clut->channels = channels;
    pos = chunk + lists;
    for (int ax = 0; ax < 3; ++ax) {
        clut->nodes[ax] = n[ax];
        // Positions are widened from bytes to the structure's wider entries, and those past the
        // count are cleared.
        for (int32_t i = 0; i < 64; ++i) clut->node_pos[ax][i] = i < n[ax] ? pos[i] : 0;
        pos += n[ax];
    }
    // A table loaded before into the same structure is released, not lost.
    return mem_unlock_free(old);
}

// The results are gathered in locals and stored only when both tags have been found and checked,
// so a failure leaves the context's matrix and gamma alone. Every matching entry is read, so each
// must be in range, and the last of each tag wins.
int read_color_matrix(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size) {
    if (ctx == nullptr) return kColorBadArgument;
    Directory dir;
    if (!dir.open(resource, size)) return kResultBadTable;
    int32_t matrix[9] = {};
    int32_t g2 = 0;
    bool have_matrix = false;
    bool have_gamma = false;
    for (uint32_t e = 0; e < dir.count; ++e) {
        const size_t at = dir.offset(e);
        if (dir.tag_is(e, "clut")) {
            // 22 bytes are the 4 skipped at the start of the chunk plus nine signed 16-bit
            // coefficients, row by row.
            if (!dir.holds(at, 22)) return kResultBadTable;
            for (int i = 0; i < 9; ++i) matrix[i] = read_le16s(resource + at + 4 + 2 * i);
            have_matrix = true;
        } else if (dir.tag_is(e, "gama")) {
            if (!dir.holds(at, 5)) return kResultBadTable;
            g2 = resource[at + 4];
            have_gamma = true;
        }
    }
    // The output gamma divides: 0 is refused here rather than at the rebuild.
    if (!have_matrix || !have_gamma || g2 == 0) return kResultBadTable;
    std::memcpy(ctx->csmat, matrix, sizeof matrix);
    ctx->csmat_gamma = g2;
    return 0;
}

// Stops at the first failed release with that handle still set, so another call tries it again.
// Tables already released have a null handle and are passed over; their null grid also makes
// clut_valid refuse them.
int free_clut_tables(COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx == nullptr) return 0;
    for (CLUT_STRUCT_tag* clut : ctx->clut) {
        if (clut == nullptr || clut->grid_handle == nullptr) continue;
        const int rc = mem_unlock_free(clut->grid_handle);
        if (rc != 0) return rc;
        clut->grid_handle = nullptr;
        clut->grid = nullptr;
    }
    return 0;
}

namespace maths {

// At least three channels are needed because clut_points reads three values from each node;
// further channels are allowed and ignored.
bool clut_valid(const CLUT_STRUCT_tag* clut) {
    if (clut == nullptr || clut->grid == nullptr || clut->channels < 3) return false;
    for (int ax = 0; ax < 3; ++ax) {
        if (!node_list_valid(clut->node_pos[ax], clut->nodes[ax])) return false;
    }
    return true;
}

// Strides are in nodes, 81, 9 and 1 for a 9 x 9 x 9 table, while channels gives the step from node
// to node within the grid. Only the three colour bytes of a point are rewritten; a fourth byte
// keeps its value.
void clut_points(const CLUT_STRUCT_tag& clut, uint8_t* points, uint32_t count, const PointLayout& layout) {
    const size_t channels = static_cast<size_t>(clut.channels);
    const size_t s2 = static_cast<size_t>(clut.nodes[2]);
    const size_t s1 = s2 * static_cast<size_t>(clut.nodes[1]);
    const TetraAxis<int32_t> a1{clut.node_pos[0], clut.nodes[0], s1};
    const TetraAxis<int32_t> a2{clut.node_pos[1], clut.nodes[1], s2};
    const TetraAxis<int32_t> a3{clut.node_pos[2], clut.nodes[2], 1};
    for (size_t n = 0; n < count; ++n) {
        uint8_t* p = points + n * static_cast<size_t>(layout.bytes);
        Tetra t;
        tetra_locate(a1, a2, a3, p[layout.pos[0]], p[layout.pos[1]], p[layout.pos[2]], &t);
        uint8_t v[3];
        for (size_t ch = 0; ch < 3; ++ch) v[ch] = static_cast<uint8_t>(tetra_sum(t, clut.grid, channels, 0, ch) / t.w);
        for (int k = 0; k < 3; ++k) p[layout.pos[k]] = v[k];
    }
}

}  // namespace maths

int apply_clut(const COLOR_TABLE_STRUCT_tag* ctx, uint8_t* points, uint32_t count, const CLUT_STRUCT_tag* clut) {
    if (ctx == nullptr) return kColorBadArgument;
    maths::PointLayout layout;
    if (!maths::context_layout(ctx, &layout)) return kColorBadArgument;
    if (!maths::clut_valid(clut)) return kResultBadTable;
    // Zero points succeed without a buffer, though a bad layout or table is still reported first.
    if (count == 0) return 0;
    if (points == nullptr) return kColorBadArgument;
    maths::clut_points(*clut, points, count, layout);
    return 0;
}

// Both tables keep their end points, 0 and 255 or 511. In between, gamma 220 takes linear[128] to
// 56, and g2 = 220 takes output[256] to 373; a value of 100 makes either table the identity.
int build_gamma_tables(int32_t linear[256], int32_t output[512], int32_t gamma, int32_t g2) {
    if (linear == nullptr || output == nullptr || gamma <= 0 || g2 <= 0) return kResultBadTable;
    // Double precision on every platform (SSE2 on 32-bit x86 too), so the
    // rounding below sees the same value everywhere.
    const double out_exponent = 100.0 / static_cast<double>(g2);
    for (int32_t i = 0; i < 512; ++i) {
        output[i] = static_cast<int32_t>(511.0 * std::pow(static_cast<double>(i) / 511.0, out_exponent) + 0.5);
    }
    // The input exponent is formed in single precision and then widened.
    const float in_exponent = static_cast<float>(gamma) / 100.0f;
    for (int32_t i = 0; i < 256; ++i) {
        linear[i] = static_cast<int32_t>(
            255.0 * std::pow(static_cast<double>(i) / 255.0, static_cast<double>(in_exponent)) + 0.5);
    }
    return 0;
}

// Shifting by 14 removes the input matrix's scale and leaves the product in 1/4096. The sums are
// formed in 64 bits because the products can exceed 32.
void multiply_matrix(const COLOR_TABLE_STRUCT_tag* ctx, int32_t out[9]) {
    // A container without an input matrix converts nothing: the identity in
    // 1/16384, so that the product is the csMat matrix itself.
    static constexpr int32_t kIdentity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
    const int32_t* a = ctx->has_input_matrix != 0 ? ctx->input_matrix : kIdentity;
    const int32_t* b = ctx->csmat;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int64_t sum = static_cast<int64_t>(a[3 * r]) * b[c] + static_cast<int64_t>(a[3 * r + 1]) * b[3 + c] +
                                static_cast<int64_t>(a[3 * r + 2]) * b[6 + c];
            out[3 * r + c] = static_cast<int32_t>(sum >> 14);
        }
    }
    // A row sum of 4096 stands for 1, so equal inputs come out almost equal and greys stay
    // neutral. The difference is spread evenly over the row rather than scaled: a sum of 4000 adds
    // 32 to each entry. Rounding to whole steps can leave the sum off by 1, as 4100 becomes 4097.
    for (int r = 0; r < 3; ++r) {
        const int32_t s = out[3 * r] + out[3 * r + 1] + out[3 * r + 2];
        // The two branches keep the difference from going negative, so adding 0.5 before the cast
        // rounds to the nearest step.
        if (s <= 4096) {
            const int32_t add = static_cast<int32_t>(static_cast<double>(4096 - s) / 3.0 + 0.5);
            for (int c = 0; c < 3; ++c) out[3 * r + c] += add;
        } else {
            const int32_t sub = static_cast<int32_t>(static_cast<double>(s - 4096) / 3.0 + 0.5);
            for (int c = 0; c < 3; ++c) out[3 * r + c] -= sub;
        }
    }
}

// Works on the fixed x, R, G, B layout and leaves byte 0 alone, whatever the context's channel
// order is.
int apply_matrix_gamma(const COLOR_TABLE_STRUCT_tag* /*ctx*/, uint8_t* points, const int32_t linear[256],
                       const int32_t output[512], const int32_t matrix[9], uint32_t count) {
    if (count == 0) return 0;
    if (points == nullptr || linear == nullptr || output == nullptr || matrix == nullptr) return kColorBadArgument;
    for (size_t n = 0; n < count; ++n) {
        uint8_t* p = points + 4 * n;
        const int64_t l[3] = {linear[p[1]], linear[p[2]], linear[p[3]]};
        int32_t v[3];
        for (int r = 0; r < 3; ++r) {
            const int64_t sum = matrix[3 * r] * l[0] + matrix[3 * r + 1] * l[1] + matrix[3 * r + 2] * l[2];
            // Shifting by 11 rather than 12 removes the 1/4096 scale but doubles the value, to
            // index the 512-entry output table: a linear grey of 128 with a row sum of 4096 gives
            // 256, and 255 gives 510. Negative coefficients can push a sum below 0 or past 511, so
            // the clamp keeps the index inside the table.
            v[r] = static_cast<int32_t>(std::clamp<int64_t>(sum >> 11, 0, 511));
        }
        // Halving brings the 0..511 output back to a byte: with g2 = 100, index 256 gives 128 and
        // 510 gives 255.
        for (int r = 0; r < 3; ++r) p[1 + r] = static_cast<uint8_t>(output[v[r]] >> 1);
    }
    return 0;
}

}  // namespace inkdrv

// Head-ID density correction: the steps the colour-table builder drives, the
// rank, the per-level ID table of the dual mode and the rewrite of the LUT
// and ink-table values through the curves of the ID curve set.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/color/builder/color_stages.h"
#include "driver/color/builder/color_table_seam.h"
#include "driver/color/head_id/head_id.h"
#include "driver/color/builder/print_mode_table.h"

namespace inkdrv {

namespace {

enum : int32_t {
    kStateDone = 0,
    kStateInkOrder = 1,
    kStateParameters = 2,
    kStateOlderTable = 3,
    kStateSmbTable = 4,
    kStateCurveSet = 10,
};

// Resources the correction asks for, and the offset of an older print-mode
// table's curve-set table from the CMM base.
constexpr int kInkOrderId = 980;
constexpr int kParametersId = 990;
constexpr int kOlderCurveTableOffset = 900;

// Floor division for a positive or negative divisor.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The 8-bit-scale curve applied to a value of depth 8 + shift bits: the
// curve entries around value >> shift, interpolated by the low bits.
uint16_t curve_value(const uint8_t* curve, uint32_t value, int shift) {
    const uint32_t k = value >> shift;
    if (k > 254) return static_cast<uint16_t>(curve[255] << shift);
    const uint32_t f = value & ((1u << shift) - 1);
    const int32_t base = curve[k] << shift;
    if (f == 0) return static_cast<uint16_t>(base);
    return static_cast<uint16_t>(base + (curve[k + 1] - curve[k]) * static_cast<int32_t>(f));
}

// State 2: the parameter data, then the next table by the print mode.
int step_parameters(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size, int* next) {
    int rc = ic_parse(ic, data, size);
    if (rc != 0) return rc;
    // Head and reference IDs of different inks cannot be compared.
    if (ic->cnv_applied == 0 && ic->cw_count != ic->ref_count) {
        ic->state = kStateDone;
        *next = -1;
        return 0;
    }
    const COLOR_TABLE_STRUCT_tag& ctx = *ic->ctx;
    ic->state = kStateOlderTable;
    if (ctx.mode_table_version <= 499) {
        // Older tables know no dot-size split tables.
        if (ic->mode == 2) return kResultBadTable;
        *next = ctx.cmm_base + kOlderCurveTableOffset;
    } else if (ic->mode == 2) {
        if (ic->lut == nullptr) return kResultBadTable;
        *next = ic->lut->smb_id;
        ic->state = kStateSmbTable;
    } else {
        *next = ctx.cmm_base + ctx.ink_id;
        ic->state = kStateCurveSet;
    }
    return *next >= 0 ? 0 : kResultBadTable;
}

// State 3: an older print-mode table names the curve set by the CMM-ID of
// the build's row.  It is matched on a copy of the context, so the build's
// own ids and its descriptor stay as they are.
int step_older_table(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size, int* next) {
    COLOR_TABLE_STRUCT_tag copy = *ic->ctx;
    copy.lut = nullptr;
    int rc = 0;
    const int32_t id = match_print_mode(&copy, data, size, &rc);
    if (rc != 0) return rc;
    if (id <= 0) return kResultBadTable;
    *next = id;
    ic->state = kStateCurveSet;
    return 0;
}

// State 4: the per-level head IDs of the dual mode, weighted by the dot-size
// split of each level.
int step_smb_table(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size, int* next) {
    const ColorTableStages& s = stages_of(ic->ctx);
    void* handle = nullptr;
    void* address = nullptr;
    int rc = mem_alloc_locked(sizeof(IC_SMB_STRUCT_tag), &handle, &address, s.memory);
    if (rc != 0) return rc;
    auto* smb = static_cast<IC_SMB_STRUCT_tag*>(address);
    rc = ic_read_smb(data, size, smb);
    if (rc == 0) {
        const int64_t w0 = smb->weights[0], w1 = smb->weights[1], w2 = smb->weights[2];
        const int32_t inks = std::min(ic->head_count, kIdMaxInks);
        for (int32_t v = 1; v < 256 && rc == 0; ++v) {
            // 512 entries: level v is entry 2v + 1 (level 0 keeps entry 0).
            const int32_t* e = smb->entries[smb->count == 512 ? 2 * v + 1 : v];
            const int64_t a = w0 * e[0], b = w1 * e[1], c = w2 * e[2];
            const int64_t d = a + b + c;
            if (d == 0) {
                rc = kResultBadTable;
                break;
            }
            for (int32_t i = 0; i < inks; ++i) {
                const int64_t id = floor_div(a * ic->head[0][i] + b * ic->head[1][i] + c * ic->head[2][i], d);
                ic->level_ids[i][v] = static_cast<uint8_t>(std::clamp<int64_t>(id, 0, 255));
            }
        }
        for (int32_t i = 0; i < inks; ++i) ic->level_ids[i][0] = ic->head[0][i];
    }
    const int released = mem_unlock_free(handle, s.memory);
    if (rc != 0) return rc;
    if (released != 0) return released;
    *next = ic->ctx->cmm_base + ic->ctx->ink_id;
    ic->state = kStateCurveSet;
    return *next >= 0 ? 0 : kResultBadTable;
}

// State 10: one curve per ink into the curve buffer, then every LUT value
// and ink-table value of the corrected channels through its channel's curve.
int step_curve_set(ID_CORRECT_STRUCT_tag* ic, const uint8_t* set, size_t size, int* next) {
    *next = -1;
    ic->state = kStateDone;
    if (size < kIdCurveSetSize || ic->step == 0) return kResultBadTable;

    // Everything is checked before the first value changes.
    COLOR_LUT_STRUCT_tag* lut = ic->lut;
    if (lut == nullptr || lut->grid == nullptr || lut->channels < 1 || lut->channels > 16) return kResultBadTable;
    size_t nodes = 1;
    for (int ax = 0; ax < 4; ++ax) {
        if (lut->nodes[ax] < 1 || lut->nodes[ax] > 64) return kResultBadTable;
        nodes *= static_cast<size_t>(lut->nodes[ax]);
    }
    INK_TABLE_STRUCT_tag* ink = lut->ink_table;
    if (ink != nullptr && ink->values == nullptr) ink = nullptr;
    if (ink != nullptr) {
        // Ink amounts of 8 to 16 bits: the low bits below the 8-bit scale
        // interpolate between curve entries.
        if (ink->depth < 8 || ink->depth > 16 || ink->levels < 1 || ink->levels > 256 || ink->channels < 1 ||
            ink->channels > 16)
            return kResultBadTable;
    }
    const int32_t inks = ic->ref_count;
    if (inks < 0 || inks > kIdMaxInks || ic->curves == nullptr) return kResultBadTable;
    // Every ink's curve has a row of the buffer (one row per CW id).
    for (int32_t i = 0; i < inks; ++i) {
        if (ic->ink_map[i] >= ic->cw_count) return kResultBadTable;
    }

    uint8_t* rows = ic->curves;
    for (int32_t r = 0; r < ic->cw_count; ++r) {
        for (int x = 0; x < 256; ++x) rows[r * 256 + x] = static_cast<uint8_t>(x);
    }
    if (ic->mode == 1) {
        bool any = false;
        for (int32_t i = 0; i < inks; ++i) {
            if (std::abs(ic->head[0][i] - ic->ref[0][i]) >= ic->nc_range) any = true;
        }
        // Every head within the no-change range: the table stays as it is.
        if (!any) return 0;
        for (int32_t i = 0; i < inks; ++i) {
            const int32_t rank = ic_rank(ic, ic->head[0][i], ic->ref[0][i]);
            std::memcpy(rows + ic->ink_map[i] * 256, set + rank * 256, 256);
        }
    } else if (ic->mode == 2) {
        for (int32_t i = 0; i < inks; ++i) {
            uint8_t* row = rows + ic->ink_map[i] * 256;
            for (int v = 0; v < 256; ++v) row[v] = set[ic_rank(ic, ic->level_ids[i][v], ic->ref[0][i]) * 256 + v];
        }
    } else {
        return kResultBadTable;
    }

    const size_t channels = static_cast<size_t>(lut->channels);
    const size_t corrected = static_cast<size_t>(std::min<int32_t>({inks, lut->channels, ic->cw_count}));
    uint8_t* p = lut->grid;
    for (size_t n = 0; n < nodes; ++n, p += channels) {
        for (size_t c = 0; c < corrected; ++c) p[c] = rows[c * 256 + p[c]];
    }
    if (ink != nullptr) {
        const int shift = ink->depth - 8;
        const size_t ink_channels = static_cast<size_t>(ink->channels);
        const size_t ink_corrected = static_cast<size_t>(std::min<int32_t>({inks, ink->channels, ic->cw_count}));
        for (size_t l = 0; l < static_cast<size_t>(ink->levels); ++l) {
            uint16_t* v = ink->values + l * ink_channels;
            for (size_t c = 0; c < ink_corrected; ++c) v[c] = curve_value(rows + c * 256, v[c], shift);
        }
    }
    return 0;
}

int run_step(ID_CORRECT_STRUCT_tag* ic, const uint8_t* data, size_t size, int* next) {
    if (ic->state == kStateDone) return 0;
    if (data == nullptr || size == 0 || ic->ctx == nullptr) return kResultBadTable;
    switch (ic->state) {
        case kStateInkOrder: {
            const int rc = ic_load_ink_order(ic, data, size);
            if (rc != 0) return rc;
            ic->state = kStateParameters;
            *next = kParametersId;
            return 0;
        }
        case kStateParameters: return step_parameters(ic, data, size, next);
        case kStateOlderTable: return step_older_table(ic, data, size, next);
        case kStateSmbTable: return step_smb_table(ic, data, size, next);
        case kStateCurveSet: return step_curve_set(ic, data, size, next);
        default: return kResultBadTable;
    }
}

}  // namespace

int32_t ic_rank(const ID_CORRECT_STRUCT_tag* ic, int32_t head, int32_t ref) {
    if (ic == nullptr || ic->step == 0) return -1;
    int64_t rank = (static_cast<int64_t>(head) - ref - ic->lowest + 50) / ic->step;
    rank = std::min<int64_t>(rank, ic->upper_limit);
    rank = std::max<int64_t>(rank, ic->lower_limit);
    // The set holds curves 0..50 whatever the limits say.
    return static_cast<int32_t>(std::clamp<int64_t>(rank, 0, kIdRanks - 1));
}

int create_id_correction(COLOR_TABLE_STRUCT_tag* ctx, const DEVICE_INFO_STRUCT_tag* device,
                         const HALFTONE_PARAM_STRUCT_tag* /*halftone*/, int* next_id, void** handle) {
    if (next_id != nullptr) *next_id = -1;
    if (handle != nullptr) *handle = nullptr;
    if (ctx == nullptr || device == nullptr || next_id == nullptr || handle == nullptr) return kColorBadArgument;
    const ColorTableStages& s = stages_of(ctx);
    void* own = nullptr;
    void* address = nullptr;
    int rc = mem_alloc_locked(sizeof(ID_CORRECT_STRUCT_tag), &own, &address, s.memory);
    if (rc != 0) return rc;
    auto* ic = static_cast<ID_CORRECT_STRUCT_tag*>(address);
    *ic = ID_CORRECT_STRUCT_tag{};
    ic->own_handle = own;
    ic->ctx = ctx;
    *handle = ic;

    // Without well-formed rows the table is built without correction; the
    // block stays until the builder releases it.
    const void* rows = device->settings != nullptr ? find_setting(kSettingHeadIdRows, device->settings) : nullptr;
    if (rows == nullptr || !ic_read_cw_rows(ic, static_cast<const uint8_t*>(rows))) return 0;

    void* curves = nullptr;
    rc = mem_alloc_locked(static_cast<size_t>(ic->cw_count) * 256, &ic->curve_handle, &curves, s.memory);
    if (rc != 0) {
        *handle = nullptr;
        mem_unlock_free(own, s.memory);
        return rc;
    }
    ic->curves = static_cast<uint8_t*>(curves);
    ic->lut = ctx->lut;
    ic->state = kStateInkOrder;
    *next_id = kInkOrderId;
    return 0;
}

int step_id_correction(void* handle, const void* resource, size_t size, int* next_id) {
    if (next_id != nullptr) *next_id = -1;
    auto* ic = static_cast<ID_CORRECT_STRUCT_tag*>(handle);
    if (ic == nullptr || next_id == nullptr) return kResultBadTable;
    int next = -1;
    const int rc = run_step(ic, static_cast<const uint8_t*>(resource), size, &next);
    if (rc != 0) {
        ic->state = kStateDone;
        return rc;
    }
    *next_id = next;
    return 0;
}

int finish_id_correction(void* /*handle*/) {
    return 0;
}

int release_id_correction(void* handle) {
    auto* ic = static_cast<ID_CORRECT_STRUCT_tag*>(handle);
    if (ic == nullptr) return 0;
    const ColorTableStages& s = stages_of(ic->ctx);
    ic->curves = nullptr;
    int rc = mem_unlock_free(ic->curve_handle, s.memory);
    if (rc != 0) return rc;
    ic->curve_handle = nullptr;
    return mem_unlock_free(ic->own_handle, s.memory);
}

}  // namespace inkdrv

// Creation and load steps of the Refine engine.
#include "driver/halftone/refine/refine_setup.h"

#include "common/bytes.h"
#include "driver/halftone/refine/refine_curves.h"
#include "driver/halftone/refine/refine_lut.h"
#include "driver/halftone/refine/refine_mask.h"
#include "driver/halftone/refine/refine_work.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::refine {

// The 720 x 720 test has to come first, since the H == V test below would otherwise claim that
// pair as mode 0.
int refine_mode_of(int32_t h, int32_t v) {
    // 64-bit copies keep 2 * V, 3 * V and 4 * V from overflowing for any int32_t input.
    const int64_t H = h, V = v;
    if (H == 720 && V == 720) return 5;
    if (H == V) return 0;
    if (H == 2 * V) return 2;
    if (H == 4 * V) return 3;
    if (2 * H == V) return 1;
    if (H == 3 * V) return 4;
    return 6;
}

int refine_mask_id(int mode) {
    switch (mode) {
    case 0: return 701;
    case 2:
    case 5: return 702;
    case 3: return 703;
    case 1: return 704;
    default: return -1;
    }
}

int refine_ink_count(int32_t ink_kind) {
    static constexpr int kCount[7] = {1, 4, 3, 6, 7, 4, 7};
    return ink_kind >= 0 && ink_kind <= 6 ? kCount[ink_kind] : -1;
}

// A stored limit of 1001 gives 1061, rounded down to 1060, plus 4: 1064 words. Rounding loses at
// most 3, so a line has at least width_limit + 61 words.
size_t refine_err_line_words(int32_t width_limit) {
    return (static_cast<size_t>(width_limit + 60) & ~size_t{3}) + 4;
}

// Values and nodes both rise, so k carries over from one v to the next instead of being searched
// afresh. The threshold is the remaining distance to the next node in 255ths: with nodes 0 and 4,
// v = 1 gives index 0 and (4 - 1) * 255 / 4 = 191.
void refine_build_pre_tables(REFINE_STATE_STRUCT_tag* s, const uint8_t* node) {
    int k = 0;
    for (int v = 0; v < 256; ++v) {
        while (k + 1 < LUT_GRID_SIZE && node[k + 1] <= v) ++k;
        // Stays 255 for a value exactly on a node and for values beyond the last node, where there
        // is no next node to measure to.
        int32_t threshold = 255;
        if (node[k] != v && k + 1 < LUT_GRID_SIZE)
            threshold = (node[k + 1] - v) * 255 / (node[k + 1] - node[k]);
        s->pre_table.index[v] = k;
        s->pre_table.threshold[v] = threshold;
        s->pre_pairs[v] = COLOR_PRE_PAIR_STRUCT_tag{k, threshold};
    }
}

// The 16-bit word at offset 4 selects where the id lies; each minimum size is that offset plus the
// two bytes of the id. The size word itself is read first, so a non-null header needs at least
// four readable bytes.
int read_lut_header_ids(const uint8_t* h) {
    if (h == nullptr) return -1;
    const uint32_t size = read_le32(h);
    if (size < 6) return -1;
    switch (read_le16(h + 4)) {
    case 1: return size >= 8 ? read_le16s(h + 6) : -1;
    case 2: return size >= 18 ? read_le16s(h + 16) : -1;
    case 3: return size >= 22 ? read_le16s(h + 20) : -1;
    default: return -1;
    }
}

int refine_smb_id(const COLOR_LUT_STRUCT_tag* d) {
    if (d->smb_id >= 0) return d->smb_id;
    return read_lut_header_ids(d->data_header);
}

int refine_setup_create(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                        int* next_id, void** handle) {
    if (param == nullptr || luts == nullptr || luts[0] == nullptr || next_id == nullptr || handle == nullptr)
        return kResultUnsupported;
    // The band halftoners read three-byte RGB (or BGR) pixels; the error
    // lines are sized from the line width.
    if ((param->color_kind != 1 && param->color_kind != 2) || param->ink_kind == 0 || param->ink_kind == 5 ||
        (param->bits_per_dot != 1 && param->bits_per_dot != 2) || param->line_width < 0 ||
        param->line_width > kMaxLineWidth)
        return kResultUnsupported;
    void* own = nullptr;
    REFINE_INSTANCE_STRUCT_tag* inst = nullptr;
    if (const int code = mem_alloc_locked_array(1, &own, &inst); code != kResultOk) return code;
    *handle = inst;
    inst->own_handle = own;
    inst->param = *param;
    // The limit is one more than the caller's width; refine_err_line_words expects this stored
    // value, not the caller's.
    inst->param.line_width = param->line_width + 1;
    inst->lut_desc[0] = *luts[0];
    inst->lut_count = 1;
    // The luts array needs two entries even for a single LUT; a null second entry means there is
    // only one.
    if (luts[1] != nullptr) {
        inst->lut_desc[1] = *luts[1];
        inst->lut_count = 2;
    }
    // Slots not yet filled must hold a null handle, because the loops that lock, unlock and free
    // all slots use it to skip them.
    for (WORK_STRUCT_tag& s : inst->slot) s = WORK_STRUCT_tag{};
    inst->method = param->bits_per_dot == 2 ? 7 : 8;
    *next_id = luts[0]->ht_id;
    return 0;
}

namespace {

// An early return leaves the blocks allocated so far in their slots, where free_work_buffers can
// still find them.
int load_step_1(REFINE_INSTANCE_STRUCT_tag* inst, int* next_id) {
    int code = alloc_workstruct(&inst->slot[SLOT_STATE], sizeof(REFINE_STATE_STRUCT_tag), 1);
    if (code != 0) return code;
    auto* s = static_cast<REFINE_STATE_STRUCT_tag*>(inst->slot[SLOT_STATE].pointer);
    inst->state = s;
    code = alloc_workstruct(&inst->slot[SLOT_LUT], static_cast<size_t>(inst->lut_count) * kLutBlockBytes, 1);
    if (code != 0) return code;
    s->lut[0] = static_cast<uint8_t*>(inst->slot[SLOT_LUT].pointer);
    // With one LUT both entries point to the same block, so either index can be used without
    // asking for the count.
    if (inst->lut_count == 1) s->lut[1] = s->lut[0];
    else if (inst->lut_count == 2) s->lut[1] = s->lut[0] + kLutBlockBytes;
    else return kResultBadTable;
    const size_t words = refine_err_line_words(inst->param.line_width);
    code = alloc_workstruct(&inst->slot[SLOT_LINES], kErrLineCount * words * sizeof(int32_t), 1);
    if (code != 0) return code;
    s->err.size = static_cast<int32_t>(inst->slot[SLOT_LINES].size);
    s->err.base = static_cast<int32_t*>(inst->slot[SLOT_LINES].pointer);
    // Memory line 2s: medium dots of slot s (pointer 7 + s); 2s + 1: small
    // dots (pointer s).
    for (int slot = 0; slot < 7; ++slot) {
        // With 1064 words a line, slot 1 gets its small dots at base + 3192 and its medium dots at
        // base + 2128, each plus the margin. The margin leaves words of the same line in front of
        // the pointer.
        s->err.line[slot] = s->err.base + (2 * slot + 1) * words + kErrLineMargin;
        s->err.line[7 + slot] = s->err.base + (2 * slot) * words + kErrLineMargin;
    }

    s->mode = refine_mode_of(inst->param.hres, inst->param.vres);
    if (s->mode == 6) return kResultBadTable;
    const int inks = refine_ink_count(inst->param.ink_kind);
    if (inks < 0) return kResultBadTable;
    s->ink_count = inks;

    code = prepare_lut_grid(inst, 0);
    if (code != 0) return code;
    if (inst->lut_count == 2) {
        code = prepare_lut_grid(inst, 1);
        if (code != 0) return code;
    } else {
        inst->lut_desc[1] = inst->lut_desc[0];
    }
    refine_repack_lut(s->lut, inst->lut_count, s->ink_count, inst->lut_desc[0].channels);
    // There is one set of pre-tables, built from the first node list of LUT 0 even when two LUTs
    // are loaded.
    refine_build_pre_tables(s, inst->lut_desc[0].node_pos[0]);
    build_dot_curve(s->mode, inst->param.bits_per_dot, s->curve);
    const int mask = refine_mask_id(s->mode);
    // Mode 4 passes the mode 6 test above but has no mask, so its load ends here.
    if (mask < 0) return kResultBadTable;
    *next_id = mask;
    return 0;
}

int load_step_2(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* resource, size_t size, int* next_id) {
    const int code = load_dither_mask(inst, resource, size);
    if (code != 0) return code;
    const int id = refine_smb_id(&inst->lut_desc[0]);
    // Two-bit dots cannot do without a dot-size table. For one-bit dots a missing id is no error:
    // -1 tells refine_setup_step that loading is complete.
    if (inst->param.bits_per_dot == 2) {
        if (id < 0) return kResultBadTable;
        *next_id = id;
    } else {
        *next_id = id < 0 ? -1 : id;
    }
    return 0;
}

}  // namespace

int refine_setup_step(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* resource, size_t size, int* next_id) {
    if (inst->param.bits_per_dot != 1 && inst->param.bits_per_dot != 2) return kResultUnsupported;
    // The count goes up before the step runs, so a failed step is not repeated by the next call,
    // and a fourth call fails.
    const int step = ++inst->load_step;
    int code;
    switch (step) {
    case 1: code = load_step_1(inst, next_id); break;
    case 2: code = inst->state == nullptr ? kResultBadTable : load_step_2(inst, resource, size, next_id); break;
    case 3:
        code = inst->state == nullptr ? kResultBadTable
                                      : load_smb_table(resource, size, inst->state->smb, inst->state->smb_cum);
        if (code == 0) *next_id = -1;
        break;
    default: code = kResultBadTable; break;
    }
    // An id of -1 after a good step means that nothing more is to be loaded, which makes the
    // instance ready. The failed flag is not cleared here, so a later step that succeeds cannot
    // make a failed instance ready.
    if (code != 0) {
        inst->failed = 1;
        inst->ready = 0;
        *next_id = -1;
    } else if (*next_id == -1 && !inst->failed) {
        inst->ready = 1;
    }
    return code;
}

}  // namespace inkdrv::refine

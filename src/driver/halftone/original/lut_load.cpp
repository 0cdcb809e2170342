// Staged load of the colour LUT modes 10, 13 and 14:
//   1  halftone set list  -> error lines; names the LUT node list
//   2  LUT node list      -> the LUTs rebuilt on the 32-node grid; names the matrix
//   3  threshold matrix   -> matrix, table area, grid index; names the split table
//   4  dot-size split     -> level thresholds and per-level dot limits; done
#include "common/bytes.h"
#include "driver/halftone/original/original_engine.h"

namespace inkdrv::original {

namespace {

constexpr int kLutTableArea = 9728;
constexpr int kLimitTablesOffset = 0;  // A[256] then total[256], 32-bit each
constexpr int kTableAOffset = 3072;
constexpr int kGridIndexOffset = 5120;
constexpr int kSplitOffset = 5632;

// The data header holds at least n bytes.
bool header_holds(const COLOR_LUT_STRUCT_tag& lut, int n) {
    return lut.data_header != nullptr && lut.data_header_size >= n;
}

// The split table's id as the LUT load finds it on descriptor 1: its SMB id,
// or a value from its data header.
int lut_curve_id(const ORIGINAL_INSTANCE_STRUCT_tag* inst, int32_t* id) {
    const COLOR_LUT_STRUCT_tag& lut = inst->lut[0];
    if (lut.smb_id >= 1) {
        *id = lut.smb_id;
        return kResultOk;
    }
    if (!header_holds(lut, 6) || read_le32(lut.data_header) < 4) return kResultBadTable;
    const uint8_t* h = lut.data_header;
    const int kind = read_le16(h + 4);
    int32_t value;
    if (kind == 1 && header_holds(lut, 8)) {
        value = read_le16(h + 6);
    } else if (kind == 2 && header_holds(lut, 20) && h[8] == 0xFB && h[9] == 0x69 && h[10] == 0xF7 && h[11] == 0xDC) {
        value = read_le16s(h + (inst->param.ink_kind != 0 ? 16 : 18));
    } else {
        return kResultBadTable;
    }
    // A negative id would end the load as if it were complete.
    if (value < 0) return kResultBadTable;
    *id = value;
    return kResultOk;
}

int stage_set_list(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    int rc = orig_read_set_list(res, size, inst->set_list);
    if (rc != kResultOk) return rc;
    *next_id = inst->set_list[0];
    inst->err_line_count = 4;
    return orig_alloc_err_lines(inst, kBlockErr, 4);
}

int stage_nodes(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    int32_t id;
    int rc = orig_pick_matrix_id(inst->set_list, inst->param.hres, inst->param.vres, &id);
    if (rc != kResultOk) return rc;
    *next_id = id;
    rc = orig_load_lut_nodes(&inst->blocks[kBlockLut1], &inst->lut[0], res, size);
    if (rc != kResultOk) return rc;
    if (inst->lut_count == 2) return orig_load_lut_nodes(&inst->blocks[kBlockLut2], &inst->lut[1], res, size);
    inst->lut[1] = inst->lut[0];
    return kResultOk;
}

int stage_matrix(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    int32_t id;
    int rc = lut_curve_id(inst, &id);
    if (rc != kResultOk) return rc;
    *next_id = id;
    rc = orig_load_matrix(inst, res, size);
    if (rc != kResultOk) return rc;
    WORK_BLOCK_STRUCT_tag* area = &inst->blocks[kBlockTables];
    rc = orig_alloc_block(area, kLutTableArea);
    if (rc != kResultOk) return rc;
    auto* base = static_cast<uint8_t*>(area->ptr);
    orig_set_block(&inst->blocks[kBlockTableA], base + kTableAOffset, nullptr, kGridIndexOffset - kTableAOffset);
    orig_set_block(&inst->blocks[kBlockTableB], base + kGridIndexOffset, nullptr, kSplitOffset - kGridIndexOffset);
    orig_set_block(&inst->blocks[kBlockTableC], base + kSplitOffset, nullptr, kLutTableArea - kSplitOffset);
    orig_build_grid_index(inst->lut[0].node_pos[0], static_cast<GRID_INDEX_STRUCT_tag*>(inst->blocks[kBlockTableB].ptr));
    if (inst->param.hres != 360 && inst->param.hres != 720) return kResultBadTable;
    return kResultOk;
}

int stage_split(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    *next_id = -1;
    auto* t = static_cast<uint32_t*>(inst->blocks[kBlockLevels].ptr);
    const int64_t n = inst->matrix_cells;
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint32_t>(i * n / 255);
    auto* split = static_cast<SPLIT_ENTRY_STRUCT_tag*>(inst->blocks[kBlockTableC].ptr);
    int rc = orig_read_smb_lut(res, size, split);
    if (rc != kResultOk) return rc;
    auto* limit = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(inst->blocks[kBlockTables].ptr) + kLimitTablesOffset);
    uint32_t* total = limit + 256;
    for (int v = 0; v < 256; ++v) {
        const SPLIT_ENTRY_STRUCT_tag& e = split[v];
        // Amounts index the level thresholds: they must stay within 0..255.
        if (e.small > 255 || e.medium > 255 || e.big > 255) return kResultBadTable;
        const uint32_t big = t[e.big], medium = big + t[e.medium], all = medium + t[e.small];
        if (medium > 65535 || all > 65535) return kResultBadTable;
        limit[v] = big | (medium << 16);
        total[v] = all;
    }
    return kResultOk;
}

}  // namespace

int orig_load_lut_mode(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    switch (inst->load_stage) {
    case 1: return stage_set_list(inst, res, size, next_id);
    case 2: return stage_nodes(inst, res, size, next_id);
    case 3: return stage_matrix(inst, res, size, next_id);
    case 4: return stage_split(inst, res, size, next_id);
    default: return kResultBadTable;
    }
}

}  // namespace inkdrv::original

// Entry points of the Original halftone engine: creation with its ordered
// checks, the staged load, processing, and the operations on the list of
// work blocks (destroy, unlock, lock, size).
#include "driver/halftone/original/original_engine.h"

#include <cstring>
#include <new>

#include "common/bytes.h"
#include "driver/halftone/halftone_engines.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::original {

// Writes `*mode` only on success. The halftone code matters just for ink kind 0 at 2 bits; for
// example, 2 bits with ink kind 5 gives mode 10.
int orig_choose_mode(int32_t bits_per_dot, int32_t ink_kind, int32_t halftone_code, int32_t* mode) {
    if (bits_per_dot == 2) {
        if (ink_kind == 5) *mode = 10;
        else if (ink_kind == 3) *mode = 14;
        else if (ink_kind == 0 && halftone_code == 1) *mode = 6;
        else return kResultUnsupported;
        return kResultOk;
    }
    if (ink_kind == 3) *mode = 13;
    else if (ink_kind == 0) *mode = 12;
    else return kResultUnsupported;
    return kResultOk;
}

// A descriptor id of 1 or more wins without the header being looked at; otherwise the header must
// pass each check below. No header at all still counts as success, with id -1.
int orig_find_curve_id(const COLOR_LUT_STRUCT_tag* lut, int32_t* curve_id) {
    if (lut->smb_id >= 1) {
        *curve_id = lut->smb_id;
        return kResultOk;
    }
    const uint8_t* h = lut->data_header;
    if (h == nullptr) {
        *curve_id = -1;
        return kResultOk;
    }
    // Only bytes the header holds are read.
    const int32_t size = lut->data_header_size;
    // The size test stands first so that the short circuit keeps the reads of bytes 0 to 5 inside
    // the header.
    if (size < 6 || read_le32(h) != 4) return kResultBadTable;
    if (h[4] == 0xFE && h[5] == 0xFF) return kResultBadTable;
    if (size < 12 || h[8] != 0xFB || h[9] != 0x69 || h[10] != 0xF7 || h[11] != 0xDC) return kResultBadTable;
    const int kind = read_le16(h + 4);
    int32_t value;
    // Kind 1 keeps its id in bytes 6 and 7, already covered by the 12-byte minimum; kind 2 keeps
    // it in bytes 16 and 17, hence the extra test for 18. Bytes 2C 01 at the id position give 300.
    if (kind == 1) value = read_le16s(h + 6);
    else if (kind == 2 && size >= 18) value = read_le16s(h + 16);
    else return kResultBadTable;
    // A negative id would end a load as if it were complete.
    if (value < 0) return kResultBadTable;
    *curve_id = value;
    return kResultOk;
}

namespace {

// Channels the LUT data of a mode must have.
int required_channels(int32_t mode) {
    // 0 means the mode sets no channel count, which is the case for modes 6 and 12.
    switch (mode) {
    case 10: return 4;
    case 13:
    case 14: return 6;
    default: return 0;
    }
}

// The order of the checks decides which code a caller sees when several arguments are wrong.
// `*first_id` and `*handle` are set only after the last check has passed.
int create(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts, const void* reserved,
           int* first_id, void** handle) {
    if (reserved != nullptr) return kReservedNotNull;
    if (param == nullptr) return kBadParameters;
    if (luts == nullptr || luts[0] == nullptr) return kNoLut;
    if (param->halftone_code != 1) return kBadParameters;
    const int32_t ink = param->ink_kind;
    if (ink != 0 && ink != 3 && ink != 5) return kBadParameters;
    if (ink == 3 && luts[0]->channels != 8 && luts[0]->channels != 6) return kBadParameters;
    if (first_id == nullptr || handle == nullptr) return kBadParameters;

    void* own = nullptr;
    ORIGINAL_INSTANCE_STRUCT_tag* inst = nullptr;
    // From here on the instance block exists, so each failing return must go through `fail`, which
    // gives the block back; a plain return would leak it.
    if (const int rc = mem_alloc_locked_array(1, &own, &inst); rc != kResultOk) return rc;
    auto fail = [&](int code) {
        mem_discard(own, true);
        return code;
    };

    // Colour kind 0 and ink kind 0 must come together: colour kind 0 with ink kind 3 compares true
    // with false and is refused.
    if ((param->color_kind == 0) != (ink == 0)) return fail(kBadParameters);
    if (param->repeat_code == -1 && param->tag != kHalvingTag) return fail(kResultUnsupported);
    // Repeat codes below -1 have no reading rule.
    if (param->repeat_code < -1) return fail(kResultUnsupported);
    // The upper bound also keeps the later `line_width + 1` from overflowing: the largest accepted
    // width, 4194303, is stored as 4194304.
    if (param->line_width < 0 || param->line_width >= kMaxLineWidth) return fail(kBadParameters);
    int32_t mode = 0;
    if (orig_choose_mode(param->bits_per_dot, ink, param->halftone_code, &mode) != kResultOk)
        return fail(kResultUnsupported);
    // The LUT modes read entries of one layout: 4 inks (mode 10) or 6.
    if (const int need = required_channels(mode); need != 0) {
        if (luts[0]->channels != need) return fail(kBadParameters);
        if (luts[1] != nullptr && luts[1]->channels != need) return fail(kBadParameters);
    }
    int32_t curve_id = -1;
    if (orig_find_curve_id(luts[0], &curve_id) != kResultOk) return fail(kResultBadTable);

    // Zeroing sets `load_state` to loading and leaves each work block without a handle, so an
    // instance can be destroyed before any table has been loaded.
    std::memset(static_cast<void*>(inst), 0, sizeof *inst);
    inst->param = *param;
    inst->param.line_width = param->line_width + 1;
    // The generator only multiplies its state, so a state of 0 would stay 0 for good; the start
    // value must be nonzero.
    inst->random_state = 1;
    inst->prev_line = 0;
    inst->prev_end = 0;
    inst->load_stage = 0;
    inst->own_handle = own;
    // The descriptor is copied by value, so pointers in it still refer to the caller's data.
    inst->lut[0] = *luts[0];
    if (luts[1] != nullptr) {
        inst->lut[1] = *luts[1];
        inst->lut_count = 2;
    } else {
        inst->lut_count = 1;
    }
    inst->replication = 1;
    inst->mode = mode;
    inst->curve_id = curve_id;
    // The zeros left by the memset would not read as an empty list, because -1 is what marks its
    // end.
    for (int i = 0; i < 16; ++i) inst->set_list[i] = -1;
    *first_id = luts[0]->ht_id;
    *handle = inst;
    return kResultOk;
}

int set_table(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* res, size_t size, int* next_id) {
    // After the last stage, or after a failed one, nothing more is loaded.
    if (inst->load_state != 0) return kResultBadTable;
    // Counted before the dispatch, so the loader sees stage 1 on the first call.
    ++inst->load_stage;
    switch (inst->mode) {
    case 6: return orig_load_ml_mode(inst, res, size, next_id);
    case 12: return orig_load_binary_mode(inst, res, size, next_id);
    case 10:
    case 13:
    case 14: return orig_load_lut_mode(inst, res, size, next_id);
    default: return kResultUnsupported;
    }
}

int process(ORIGINAL_INSTANCE_STRUCT_tag* inst, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
            int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no) {
    // The span comes first: nothing is reset or written for a span beyond the line.
    if (static_cast<uint64_t>(x0) + width > static_cast<uint64_t>(inst->param.line_width)) return kSpanTooWide;
    if (inst->load_state != 1) return kResultBadTable;
    // While unlocked, the owning blocks have null pointers, so no kernel may run.
    if (inst->unlocked) return kResultLockFailed;
    if (lines > 2) return kBadParameters;
    // Zero lines succeed before the row pointers are examined, so these may be null then; the
    // span, load and lock checks still apply.
    if (lines == 0) return kResultOk;
    if (in == nullptr || out == nullptr || in[0] == nullptr || out[0] == nullptr) return kBadParameters;
    if (lines == 2 && (in[1] == nullptr || out[1] == nullptr)) return kBadParameters;
    // The phase must be below the number of dots in one output byte: 0 to 7 at 1 bit per dot, 0 to
    // 3 at 2 bits.
    const int per_byte = (inst->mode == 12 || inst->mode == 13) ? 8 : 4;
    if (phase < 0 || phase >= per_byte) return kBadParameters;

    const PROCESS_ARGS_STRUCT_tag a{in, out, plane_stride, phase, static_cast<int32_t>(width), static_cast<int32_t>(x0),
                                    static_cast<int32_t>(lines), line_no};
    switch (inst->mode) {
    case 6: return orig_process_mode6(inst, a);
    case 12: return orig_process_mode12(inst, a);
    case 10: return orig_process_mode10(inst, a);
    case 13: return orig_process_mode13(inst, a);
    case 14: return orig_process_mode14(inst, a);
    default: return kResultUnsupported;
    }
}

// Unlocks all owning blocks, then frees them, going on after a failure and reporting the first
// one. An unlock failure therefore outranks a free failure, even one of an earlier block. Blocks
// already unlocked have a null pointer and skip the first pass.
int destroy(ORIGINAL_INSTANCE_STRUCT_tag* inst) {
    int rc = kResultOk;
    for (WORK_BLOCK_STRUCT_tag& b : inst->blocks) {
        if (b.handle != nullptr && b.ptr != nullptr && mem_unlock(b.handle) != 0 && rc == kResultOk)
            rc = kResultUnlockFailed;
    }
    for (WORK_BLOCK_STRUCT_tag& b : inst->blocks) {
        if (b.handle != nullptr && mem_free(b.handle) != 0 && rc == kResultOk) rc = kResultFreeFailed;
        b = WORK_BLOCK_STRUCT_tag{};
    }
    // The instance block goes last, whatever happened before.
    const int own = mem_discard(inst->own_handle, true);
    // The instance is gone by now, so only locals may be used here.
    return rc != kResultOk ? rc : own;
}

}  // namespace

}  // namespace inkdrv::original

using inkdrv::original::ORIGINAL_INSTANCE_STRUCT_tag;
using inkdrv::original::WORK_BLOCK_STRUCT_tag;
namespace orig = inkdrv::original;

extern "C" {

int Original_HalftoneCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                            const void* reserved, int* first_id, void** handle) {
    // The catch turns an exception into a result code, so that none crosses the C interface.
    try {
        if (first_id != nullptr) *first_id = -1;
        if (handle != nullptr) *handle = nullptr;
        return orig::create(param, luts, reserved, first_id, handle);
    } catch (...) {
        return inkdrv::kResultAllocFailed;
    }
}

// The caller starts with the id from create and passes each named resource in turn, until a
// successful call returns a negative next id.
int Original_HalftoneSetTable(void* handle, const void* resource, size_t size, int* next_id) {
    try {
        if (next_id != nullptr) *next_id = -1;
        if (handle == nullptr || next_id == nullptr) return orig::kBadParameters;
        auto* inst = static_cast<ORIGINAL_INSTANCE_STRUCT_tag*>(handle);
        const int rc = orig::set_table(inst, static_cast<const uint8_t*>(resource), size, next_id);
        // Only a load still in progress is marked as failed. An extra call after a complete load
        // gets an error too, but `load_state` stays 1 and processing remains possible.
        if (rc != inkdrv::kResultOk) {
            // A failed stage ends the load; the caller destroys the instance.
            if (inst->load_state == 0) inst->load_state = -1;
            *next_id = -1;
            return rc;
        }
        // A negative next id on success means that no resource is left, and this is what opens the
        // instance for processing.
        if (*next_id < 0) inst->load_state = 1;
        return inkdrv::kResultOk;
    } catch (...) {
        return inkdrv::kResultBadTable;
    }
}

int Original_HalftoneProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                             int phase, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no,
                             int /*reserved1*/, const void* /*reserved2*/) {
    try {
        if (handle == nullptr) return orig::kBadParameters;
        return orig::process(static_cast<ORIGINAL_INSTANCE_STRUCT_tag*>(handle), in, out, plane_stride, phase, width,
                             x0, lines, line_no);
    } catch (...) {
        return orig::kBadParameters;
    }
}

int Original_HalftoneDestroy(void* handle) {
    try {
        if (handle == nullptr) return orig::kBadParameters;
        return orig::destroy(static_cast<ORIGINAL_INSTANCE_STRUCT_tag*>(handle));
    } catch (...) {
        return inkdrv::kResultFreeFailed;
    }
}

// Can be repeated: blocks without a pointer are skipped, as are views, which have no handle.
int Original_HalftoneUnlock(void* handle) {
    try {
        if (handle == nullptr) return orig::kBadParameters;
        auto* inst = static_cast<ORIGINAL_INSTANCE_STRUCT_tag*>(handle);
        for (WORK_BLOCK_STRUCT_tag& b : inst->blocks) {
            if (b.handle == nullptr || b.ptr == nullptr) continue;
            if (mem_unlock(b.handle) != 0) return inkdrv::kResultUnlockFailed;
            b.ptr = nullptr;
            // Set inside the loop, so that a failure at a later block still leaves processing
            // barred once one pointer has been cleared.
            inst->unlocked = 1;
        }
        return inkdrv::kResultOk;
    } catch (...) {
        return inkdrv::kResultUnlockFailed;
    }
}

int Original_HalftoneLock(void* handle) {
    try {
        if (handle == nullptr) return orig::kBadParameters;
        auto* inst = static_cast<ORIGINAL_INSTANCE_STRUCT_tag*>(handle);
        // Only blocks without a pointer are locked, so a call after a failed one resumes where
        // that one stopped.
        for (WORK_BLOCK_STRUCT_tag& b : inst->blocks) {
            if (b.handle == nullptr || b.ptr != nullptr) continue;
            b.ptr = mem_lock(b.handle);
            if (b.ptr == nullptr) return inkdrv::kResultLockFailed;
        }
        // Reached only when each owning block has its pointer again; an earlier return leaves the
        // flag as it was.
        inst->unlocked = 0;
        return inkdrv::kResultOk;
    } catch (...) {
        return inkdrv::kResultLockFailed;
    }
}

// Counts owning blocks only, since a view lies in memory its owner already accounts for. The
// instance block itself is not included.
int Original_HalftoneMemSize(void* handle) {
    try {
        if (handle == nullptr) return 0;
        const auto* inst = static_cast<const ORIGINAL_INSTANCE_STRUCT_tag*>(handle);
        int64_t total = 0;
        for (const WORK_BLOCK_STRUCT_tag& b : inst->blocks)
            if (b.handle != nullptr) total += b.size;
        // Summed in 64 bits and capped to fit an int: two blocks of 1500000000 bytes report
        // 2147483647.
        return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
    } catch (...) {
        return 0;
    }
}

}

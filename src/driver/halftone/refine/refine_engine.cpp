// Entry points of the Refine engine and its band dispatch.
#include "driver/halftone/halftone_engines.h"
#include "driver/halftone/refine/refine_band.h"
#include "driver/halftone/refine/refine_random.h"
#include "driver/halftone/refine/refine_setup.h"
#include "driver/halftone/refine/refine_work.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::refine {

// Judges the band fields that refine_band has just stored and changes nothing; 0 means accepted.
// The null tests near its end are what let refine_assemble_rows read in[0], and in[1] for two
// lines, without testing them again, so this has to run first.
int refine_check_band(const REFINE_STATE_STRUCT_tag* s) {
    const REFINE_BAND_STRUCT_tag& b = s->band;
    if (s->ink_count != 6) return kResultUnsupported;
    const int32_t rc = b.repeat_code;
    // One bit per dot goes with repeat code 2 alone, and two bits with the other codes. Any other
    // depth passes this test and is refused further down, by the mode test.
    if (b.bits_per_dot == 1) {
        if (rc != 2) return kResultUnsupported;
    } else if (b.bits_per_dot == 2) {
        if (rc != -1 && rc != 0 && rc != 1 && rc != 3 && rc != 7 && rc != 15) return kResultUnsupported;
    }
    // x0 and the width are band words of 32 bits: as signed values a start
    // before column 0 or an empty or negative width is refused (a negative
    // start made the generators write before the error lines' margin).
    if (static_cast<int32_t>(b.x0) < 0 || static_cast<int32_t>(b.width) < 1) return kResultUnsupported;
    const int64_t x0 = b.x0;
    // Every positive code accepted here wants x0 on a multiple of code + 1: with code 7 a band may
    // start at 24 but not at 20. Codes -1 and 0 leave the start free.
    switch (rc) {
    case -1:
    case 0: break;
    case 1:
        if (x0 % 2 != 0 || b.first_dot % 2 != 0) return kResultUnsupported;
        break;
    case 2:
        if (x0 % 3 != 0) return kResultUnsupported;
        break;
    case 3:
        if (x0 % 4 != 0) return kResultUnsupported;
        if (b.first_dot != 0 && !(b.bits_per_dot == 1 && b.first_dot == 4)) return kResultUnsupported;
        break;
    case 7:
        if (x0 % 8 != 0 || b.first_dot != 0) return kResultUnsupported;
        break;
    case 15:
        if (x0 % 16 != 0 || b.first_dot != 0) return kResultUnsupported;
        break;
    default: return kResultUnsupported;
    }
    // The unsigned cast turns a negative value into a huge one, so a single compare leaves just 0
    // and 1.
    if (static_cast<uint32_t>(b.second_line) > 1) return kResultUnsupported;
    // In 64 bits: a huge x0 must not wrap past the limit.
    if (x0 + static_cast<int64_t>(b.width) > b.width_limit) return kResultUnsupported;
    if (b.bits_per_dot == 1) {
        if (s->mode != 4) return kResultUnsupported;
    } else if (b.bits_per_dot == 2) {
        if (s->mode != 0 && s->mode != 1 && s->mode != 2 && s->mode != 3 && s->mode != 5) return kResultUnsupported;
    } else {
        // Refusing other depths here also keeps a depth of 0 from reaching the division by
        // bits_per_dot below.
        return kResultUnsupported;
    }
    if (b.lines != 1 && b.lines != 2) return kResultUnsupported;
    // first_dot is a dot position inside one output byte: 0 to 3 at two bits per dot, 0 to 7 at
    // one bit.
    if (b.first_dot < 0 || b.first_dot >= 8 / b.bits_per_dot) return kResultUnsupported;
    if (b.rows == nullptr || b.rows[0] == nullptr || (b.lines == 2 && b.rows[1] == nullptr)) return kResultUnsupported;
    if (b.out == nullptr || b.out[0] == nullptr || (b.lines == 2 && b.out[1] == nullptr)) return kResultUnsupported;
    // With second_line set, out[1] is required even for a one-line band, which the test above does
    // not cover.
    if (b.second_line == 1 && b.out[1] == nullptr) return kResultUnsupported;
    return 0;
}

// Fills the four row pointers: 0 and 1 are the RGB rows of the two lines, 2 and 3 their selector
// rows. A one-line band uses its single row for both lines, so no entry is left unset on success.
// On failure rows may be partly filled and must not be used.
int refine_assemble_rows(int lut_count, const uint8_t* const* in, uint32_t lines, const uint8_t* rows[4]) {
    rows[0] = in[0];
    rows[1] = lines == 2 ? in[1] : in[0];
    if (lut_count == 1) {
        // Both LUT pointers are the same table: the selectors are never
        // consulted, and the RGB rows stand in for them.
        rows[2] = rows[0];
        rows[3] = rows[1];
    } else if (lut_count == 2) {
        // Only with two LUTs are entries past in[1] read, and in[3] only for two lines, so a
        // caller with one LUT can pass a shorter array.
        if (in[2] == nullptr || (lines == 2 && in[3] == nullptr)) return kResultUnsupported;
        rows[2] = in[2];
        rows[3] = lines == 2 ? in[3] : in[2];
    } else {
        return kResultBadTable;
    }
    return 0;
}

// Records the band in the state, checks it, then runs the generator of the mode. It uses
// inst->state without a test; Refine_HalftoneProcess makes sure it exists.
int refine_band(REFINE_INSTANCE_STRUCT_tag* inst, const uint8_t* const* in, uint8_t* const* out,
                uint32_t plane_stride, int32_t first_dot, uint32_t width, uint32_t x0, uint32_t lines,
                uint32_t line_no) {
    REFINE_STATE_STRUCT_tag* s = inst->state;
    REFINE_BAND_STRUCT_tag& b = s->band;
    // Must come before x0 and width are overwritten, since it is the end of the previous call's
    // band: after x0 0 and width 640 it becomes 640. The previous line number is saved before its
    // update in the same way.
    b.prev_end = b.x0 + b.width;
    b.out = out;
    b.plane_stride = plane_stride;
    b.rows = in;
    b.width = width;
    b.first_dot = first_dot;
    b.lines = lines;
    b.x0 = x0;
    b.color_kind = inst->param.color_kind;
    b.bits_per_dot = inst->param.bits_per_dot;
    b.width_limit = inst->param.line_width;
    b.repeat_code = inst->param.repeat_code;
    b.second_line = inst->param.second_line;
    b.prev_line_no = b.line_no;
    b.line_no = line_no;
    int code = refine_check_band(s);
    const uint8_t* rows[4];
    if (code == 0) code = refine_assemble_rows(inst->lut_count, in, lines, rows);
    if (code != 0) {
        // A refused band leaves no pointer to the caller's rows behind, but its position, width
        // and line number stay and become the previous values of the next call.
        b.rows = nullptr;
        return code;
    }
    for (int i = 0; i < 4; ++i) s->band_rows[i] = rows[i];
    // From here the band reads the four assembled pointers held in the state instead of the
    // caller's array, which may have fewer entries.
    b.rows = s->band_rows;
    // Only six inks halftone; another count is refused, never answered with
    // success and nothing halftoned.
    if (b.bits_per_dot != 2 || s->ink_count != 6) code = kResultUnsupported;
    else {
        switch (s->mode) {
        case 0: code = refine_band_1x1(s); break;
        case 1: code = refine_band_1x2(s); break;
        // Modes 2 and 5 share the 2:1 halftoner.
        case 2:
        case 5: code = refine_band_2x1(s); break;
        case 3: code = refine_band_4x1(s); break;
        default: code = kResultUnsupported; break;
        }
    }
    return code;
}

}  // namespace inkdrv::refine

using namespace inkdrv::refine;

extern "C" {

int Refine_HalftoneCreate(const HALFTONE_PARAM_STRUCT_tag* param, const COLOR_LUT_STRUCT_tag* const* luts,
                          const void*, int* next_id, void** handle) {
    // Exceptions are turned into result codes here, as they must not cross the C interface.
    try {
        return refine_setup_create(param, luts, next_id, handle);
    } catch (...) {
        return inkdrv::kResultAllocFailed;
    }
}

int Refine_HalftoneSetTable(void* handle, const void* resource, size_t size, int* next_id) {
    try {
        if (handle == nullptr || next_id == nullptr) return inkdrv::kResultUnsupported;
        auto* inst = static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle);
        // Taken before the step runs, so that the move from 0 to 1 can be seen afterwards. Later
        // steps find another value here and do not restart the random sequence.
        const int before = inst->load_step;
        const int code = refine_setup_step(inst, static_cast<const uint8_t*>(resource), size, next_id);
        // The generator is seeded right after the call that ran step 1,
        // whatever its result, once the state exists.
        if (before == 0 && inst->load_step == 1 && inst->state != nullptr)
            mt_seed_array(MT_SEED_KEY, 4, &inst->state->mt);
        return code;
    } catch (...) {
        return inkdrv::kResultBadTable;
    }
}

int Refine_HalftoneProcess(void* handle, const uint8_t* const* in, uint8_t* const* out, uint32_t plane_stride,
                           int first_dot, uint32_t width, uint32_t x0, uint32_t lines, uint32_t line_no, int,
                           const void*) {
    try {
        if (handle == nullptr) return inkdrv::kResultUnsupported;
        auto* inst = static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle);
        // One bit per dot never halftones; before the load steps finished, or
        // after one failed, there is nothing to halftone with.
        if (inst->param.bits_per_dot != 2) return inkdrv::kResultUnsupported;
        if (!inst->ready || inst->state == nullptr) return inkdrv::kResultBadTable;
        return refine_band(inst, in, out, plane_stride, first_dot, width, x0, lines, line_no);
    } catch (...) {
        return inkdrv::kResultBadTable;
    }
}

// A null handle counts as already destroyed and gives 0, whereas unlock and lock report it as a
// failure.
int Refine_HalftoneDestroy(void* handle) {
    try {
        if (handle == nullptr) return 0;
        auto* inst = static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle);
        // The work buffers go first because their slots are kept in the instance. If freeing them
        // fails, the instance itself is not freed and the handle still refers to it.
        const int code = free_work_buffers(inst);
        if (code != 0) return code;
        inst->state = nullptr;
        return inkdrv::mem_unlock_free(inst->own_handle);
    } catch (...) {
        return inkdrv::kResultFreeFailed;
    }
}

int Refine_HalftoneUnlock(void* handle) {
    if (handle == nullptr) return inkdrv::kResultUnlockFailed;
    return unlock_work_buffers(static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle));
}

int Refine_HalftoneLock(void* handle) {
    if (handle == nullptr) return inkdrv::kResultLockFailed;
    return lock_work_buffers(static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle));
}

// Adds up the sizes of the work slots that hold a handle; the instance's own block is not counted.
int Refine_HalftoneMemSize(void* handle) {
    if (handle == nullptr) return 0;
    int64_t total = 0;
    for (const WORK_STRUCT_tag& s : static_cast<REFINE_INSTANCE_STRUCT_tag*>(handle)->slot) {
        if (s.handle != nullptr) total += s.size;
    }
    return static_cast<int>(total);
}

}

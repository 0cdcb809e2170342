// Work slots, and the exported direct ink input and encoding curve.
#include "driver/halftone/refine/refine_work.h"

#include <algorithm>
#include <limits>

#include "driver/halftone/refine/refine_exports.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::refine {

// The slot is written only after the allocation succeeds. A block already in the slot is not
// released, so the slot should be empty on entry.
int alloc_workstruct(WORK_STRUCT_tag* slot, size_t size, unsigned flags, const WorkMemory& mem) {
    // The slot records its size in 32 bits; a larger size would be cut short by the cast below.
    if (size > std::numeric_limits<uint32_t>::max()) return kResultAllocFailed;
    void* handle = nullptr;
    void* pointer = nullptr;
    const int code = mem_alloc_locked(size, &handle, &pointer, mem, flags);
    if (code != kResultOk) return code;
    set_workstruct(slot, pointer, handle, static_cast<uint32_t>(size));
    return kResultOk;
}

void set_workstruct(WORK_STRUCT_tag* slot, void* pointer, void* handle, uint32_t size) {
    slot->pointer = pointer;
    slot->handle = handle;
    slot->size = size;
}

int release_workstruct(WORK_STRUCT_tag* slot, const WorkMemory& mem) {
    // A non-null pointer is the sign that the block is locked, so mem_discard is told whether
    // there is a lock to undo.
    const int code = mem_discard(slot->handle, slot->pointer != nullptr, mem);
    set_workstruct(slot, nullptr, nullptr, 0);
    return code;
}

// Clearing each pointer marks its slot as unlocked. After a failure the slots already done are
// skipped, so a repeated call resumes at the one that failed.
int unlock_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem) {
    for (WORK_STRUCT_tag& s : inst->slot) {
        if (s.handle == nullptr || s.pointer == nullptr) continue;
        if (mem.unlock(s.handle) != 0) return kResultUnlockFailed;
        s.pointer = nullptr;
    }
    return 0;
}

int lock_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem) {
    // Only the slots' own pointers are renewed; inst->state and the addresses that load_step_1
    // took from the slots are not touched here.
    for (WORK_STRUCT_tag& s : inst->slot) {
        if (s.handle == nullptr || s.pointer != nullptr) continue;
        s.pointer = mem.lock(s.handle);
        if (s.pointer == nullptr) return kResultLockFailed;
    }
    return 0;
}

int free_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem) {
    // If a block cannot be unlocked nothing is freed, and all handles stay in their slots.
    if (unlock_work_buffers(inst, mem) != 0) return kResultUnlockFailed;
    int result = kResultOk;
    for (WORK_STRUCT_tag& s : inst->slot) {
        if (s.handle == nullptr) continue;
        if (mem.free(s.handle) != 0) result = kResultFreeFailed;
        // The handle is dropped even when the free failed, so a second call does not free the same
        // block again.
        s.handle = nullptr;
        s.size = 0;
    }
    return result;
}

namespace {

// Ink that each byte of a pixel feeds, by channel count.
constexpr int kInkOf4[4] = {0, 1, 2, 3};
// Indexed by byte position: byte 1 of a six-channel pixel goes to ink 4, byte 2 to ink 1.
constexpr int kInkOf6[6] = {0, 4, 1, 5, 2, 3};
constexpr int kInkOf8[7] = {0, 4, 1, 5, 2, 3, 6};  // byte 7 is not read

// The mode-2 cycle of input_ink_direct.  The exported function's signature
// leaves no caller state to keep it in, and no job calls it, so each thread
// has its own: hosts on different threads never share it.  It is the only
// state the library keeps per thread (the README says so).
thread_local int t_cycle = 0;
// Three calls use up two source pixels. Starting at pixel A followed by B they give A A, then A B,
// then B B, so each pixel comes out three times. The -1 marks the end of the cycle.
constexpr int kOnePixel[4] = {1, 0, 1, -1};
constexpr int kAdvance[4] = {0, 1, 1, -1};

}  // namespace

}  // namespace inkdrv::refine

using namespace inkdrv::refine;

extern "C" {

void init_workstruct(WORK_STRUCT_tag* slot) {
    if (slot != nullptr) set_workstruct(slot, nullptr, nullptr, 0);
}

// Each call fills a block of two lines by two pixels: positions 0 and 1 belong to rows[0], 2 and 3
// to rows[1]. The row pointers are advanced in place for the next call. Inks the channel count
// does not feed, such as 4 to 6 with four channels, keep their old values in out.
int input_ink_direct(const uint8_t** rows, COLOR_CMYK_STRUCT_tag* out, int32_t channels, int32_t step, int32_t mode,
                     int32_t shift) {
    const int* ink_of = nullptr;
    int used = 0;
    switch (channels) {
    case 4: ink_of = kInkOf4; used = 4; break;
    case 6: ink_of = kInkOf6; used = 6; break;
    case 8: ink_of = kInkOf8; used = 7; break;
    default: return inkdrv::kResultBadTable;
    }
    if (rows == nullptr || rows[0] == nullptr || rows[1] == nullptr || out == nullptr || shift < 0 || shift > 23)
        return inkdrv::kResultBadTable;
    const ptrdiff_t n = channels;
    // Stores pixel p of line l at position pos (0 left, 1 right of the line).
    auto put = [&](int l, const uint8_t* p, int pos) {
        for (int b = 0; b < used; ++b) out->ink[ink_of[b]][2 * l + pos] = static_cast<int32_t>(p[b]) << shift;
    };
    switch (mode) {
    // The step counts pixels, not bytes: with four channels and a step of 2 each row moves on by 8
    // bytes.
    case 0:
        for (int l = 0; l < 2; ++l) {
            put(l, rows[l], 0);
            put(l, rows[l] + n, 1);
            rows[l] += n * step;
        }
        break;
    // Four pixels shrink to two, and step is ignored. Shifting before halving keeps the half:
    // bytes 10 and 13 with a shift of 4 give (160 + 208) / 2 = 184, which is 11.5 * 16.
    case -1:
        for (int l = 0; l < 2; ++l) {
            const uint8_t* p = rows[l];
            for (int b = 0; b < used; ++b) {
                const int32_t v0 = static_cast<int32_t>(p[b]) << shift, v1 = static_cast<int32_t>(p[n + b]) << shift;
                const int32_t v2 = static_cast<int32_t>(p[2 * n + b]) << shift;
                const int32_t v3 = static_cast<int32_t>(p[3 * n + b]) << shift;
                out->ink[ink_of[b]][2 * l] = (v0 + v1) / 2;
                out->ink[ink_of[b]][2 * l + 1] = (v2 + v3) / 2;
            }
            rows[l] += 4 * n;
        }
        break;
    case 2: {
        // The position carries over from call to call and is not reset at the start of a row, so a
        // row begins at phase 0 only after a multiple of three mode-2 calls on this thread.
        const int c = t_cycle;
        for (int l = 0; l < 2; ++l) {
            put(l, rows[l], 0);
            put(l, kOnePixel[c] ? rows[l] : rows[l] + n, 1);
            if (kAdvance[c]) rows[l] += n;
        }
        t_cycle = kOnePixel[c + 1] < 0 ? 0 : c + 1;
        break;
    }
    // Any other mode doubles a single pixel across the line.
    default:
        for (int l = 0; l < 2; ++l) {
            put(l, rows[l], 0);
            put(l, rows[l], 1);
            rows[l] += n * step;
        }
        break;
    }
    return 0;
}

// All seven inks are looked up, so every one must hold a value, including those input_ink_direct
// leaves alone. The table needs 512 entries: 300 reads entry 150, 2000 is held at 511 and a
// negative value reads entry 0.
void input_ink_get_dither_smb(const COLOR_CMYK_STRUCT_tag* in, COLOR_SMB_STRUCT_tag* out,
                              const SMB_STRUCT_tag* table) {
    if (in == nullptr || out == nullptr || table == nullptr) return;
    for (int k = 0; k < 7; ++k) {
        for (int pos = 0; pos < 4; ++pos) {
            const int32_t index = std::clamp(in->ink[k][pos] >> 1, 0, 511);
            out->ink[k][pos] = table[index];
        }
    }
}

double color_lut_encode(double x, int32_t kind) {
    const int32_t* t;
    double scale;
    if (kind == 0) {
        t = kEncodeCurveT0;
        scale = 32768.0;
    } else if (kind == 1) {
        t = kEncodeCurveT1;
        scale = 4096.0;
    } else {
        return 0.0;
    }
    if (!(x >= 0.0)) x = 0.0;  // also NaN
    if (x > 255.0) x = 255.0;
    // The curve is interpolated in steps of 1/256: x = 10.5 gives i = 10 and f = 128, an even mix
    // of entries 10 and 11. At x = 255 entry 256 is read too, but with weight 0. The weights add
    // up to 256, which is part of scale.
    const int i = static_cast<int>(x);
    const int f = static_cast<int>((x - i) * 256.0);
    return (static_cast<double>(256 - f) * t[i] + static_cast<double>(f) * t[i + 1]) / scale;
}

}

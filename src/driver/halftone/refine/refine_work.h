// Work slots of the Refine engine: its working memory as a fixed list of
// moveable-memory blocks inside the instance record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/halftone/refine/refine_records.h"

namespace inkdrv::refine {

// The memory-handle functions the slots use; tests substitute failing ones.
struct WorkMemory {
    void* (*alloc)(unsigned long size, unsigned flags);
    void* (*lock)(void* handle);
    int (*unlock)(void* handle);
    int (*free)(void* handle);
};
extern const WorkMemory kHandleMemory;

// Allocates and locks size bytes into the slot: 257 when the allocation
// fails (also for a size the slot cannot record), 258 when locking fails
// (the block is freed again); else 0.
int alloc_workstruct(WORK_STRUCT_tag* slot, size_t size, unsigned flags, const WorkMemory& mem = kHandleMemory);
void set_workstruct(WORK_STRUCT_tag* slot, void* pointer, void* handle, uint32_t size);
// Unlocks and frees the slot's block, if any, and empties the slot: 0, 259
// or 260.
int release_workstruct(WORK_STRUCT_tag* slot, const WorkMemory& mem = kHandleMemory);
// Unlocks every slot that has a handle and a pointer (259 at the first
// failure); 0.
int unlock_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem = kHandleMemory);
// Locks every slot that has a handle and no pointer (258 at the first
// failure); 0.
int lock_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem = kHandleMemory);
// Unlocks (259 at once) and frees every slot; a failed free makes the result
// 260 but the other slots are still freed and cleared.
int free_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem = kHandleMemory);

// The encoding curves of color_lut_encode (generated), each followed by 0.
extern const int32_t kEncodeCurveT0[257];
extern const int32_t kEncodeCurveT1[257];

}  // namespace inkdrv::refine

// Work slots of the Refine engine: its working memory as a fixed list of
// moveable-memory blocks inside the instance record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/halftone/refine/refine_records.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv::refine {

// The memory-handle functions the slots use; tests substitute failing ones.
using WorkMemory = HandleMemory;

// Allocates and locks size bytes into the slot (mem_alloc_locked; a size the
// slot cannot record is an allocation failure).  On failure the slot stays
// empty.
int alloc_workstruct(WORK_STRUCT_tag* slot, size_t size, unsigned flags, const WorkMemory& mem = kHeapMemory);
void set_workstruct(WORK_STRUCT_tag* slot, void* pointer, void* handle, uint32_t size);
// Unlocks and frees the slot's block, if any, and empties the slot whatever
// the memory functions answer (mem_discard).
int release_workstruct(WORK_STRUCT_tag* slot, const WorkMemory& mem = kHeapMemory);
// Unlocks every slot that has a handle and a pointer (kResultUnlockFailed at
// the first failure); 0.
int unlock_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem = kHeapMemory);
// Locks every slot that has a handle and no pointer (kResultLockFailed at
// the first failure); 0.
int lock_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem = kHeapMemory);
// Unlocks every slot (kResultUnlockFailed at once), then frees every slot; a
// failed free makes the result kResultFreeFailed but the other slots are
// still freed and cleared.
int free_work_buffers(REFINE_INSTANCE_STRUCT_tag* inst, const WorkMemory& mem = kHeapMemory);

// The encoding curves of color_lut_encode (generated), each followed by 0.
extern const int32_t kEncodeCurveT0[257];
extern const int32_t kEncodeCurveT1[257];

}  // namespace inkdrv::refine

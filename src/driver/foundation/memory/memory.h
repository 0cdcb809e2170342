// Working-memory layer of the driver.
//
// Memory handles follow the moveable-memory style of the halftone and colour
// code: a handle is the address of a zero-filled heap block, locking returns
// that same address and unlocking does nothing.  The weave engine takes its
// memory through the buf_ functions of its platform layer; this platform has
// no secondary storage and no swap file, so those calls always fail.
//
// Sizes arrive as signed or unsigned longs from C callers.  A size of 0, a
// negative size (or an unsigned size that is a negative value converted) and
// any size above MEM_MAX_BLOCK are refused: the allocators answer null and the
// copy and zero functions do nothing.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Largest block the allocators hand out (1 GiB); anything larger is taken
   for a corrupted size. */
#define MEM_MAX_BLOCK ((size_t)1 << 30)

/* Zero-filled block of n bytes from the C heap; null when n is not in
   1..MEM_MAX_BLOCK or the heap is exhausted. */
void* mem_zalloc(long n);
/* Frees a block of mem_zalloc (null is accepted); answers 0. */
int mem_release(void* block);
/* Copies n bytes; the areas must not overlap.  Nothing happens for null
   pointers or a size outside 1..MEM_MAX_BLOCK. */
void mem_copy(void* to, const void* from, long n);
/* Zeroes n bytes, with the same refusals as mem_copy. */
void mem_zero(void* block, long n);

/* Handle functions.  The flags of mem_alloc are ignored. */
void* mem_alloc(unsigned long size, unsigned flags);
void* mem_lock(void* handle);    /* the handle itself (null for null) */
int mem_unlock(void* handle);    /* 0 */
int mem_free(void* handle);      /* mem_release; 0 */

/* Platform layer of the weave engine. */
void* buf_alloc(long n);                /* zero-filled; null for bad n or no memory */
void* buf_alloc_secondary(long n);      /* always null: no secondary storage */
int buf_free(void* block);              /* releases the block; 1 */
void buf_copy(void* to, const void* from, long n);  /* mem_copy */

/* The swap file is not available: open gives no handle and every other call
   reports failure (0). */
void* swap_open(void);
int swap_close(void* handle);
int swap_write(void* handle, const void* bytes, long offset, long count, int flag);
int swap_read(void* handle, void* bytes, long offset, long count, int flag);

/* Memory quotas in bytes: -1 means no limit. */
long heap_quota(void);       /* -1 */
long secondary_quota(void);  /* 0 */
long spare_quota(void);      /* 0 */

/* Message-box substitute: writes "[ heading ]\ntext\n" to stderr. */
void _MessageBox(const char* heading, char* text);

#ifdef __cplusplus
}  // extern "C"

#include "driver/foundation/results.h"

namespace inkdrv {

// The four handle functions as one record, for code that takes its memory
// through a seam (tests hand in functions that fail on purpose).
struct HandleMemory {
    void* (*alloc)(unsigned long size, unsigned flags);
    void* (*lock)(void* handle);
    int (*unlock)(void* handle);
    int (*free)(void* handle);
};

// The heap functions above.
inline constexpr HandleMemory kHeapMemory = {&mem_alloc, &mem_lock, &mem_unlock, &mem_free};

// Allocates a zero-filled block of size bytes and locks it: kResultOk with
// *handle and *address set, kResultAllocFailed when the allocation fails (or
// size is 0 or above MEM_MAX_BLOCK), kResultLockFailed when the lock fails
// (the block is freed again).  On failure both outputs are null.
int mem_alloc_locked(size_t size, void** handle, void** address, const HandleMemory& mem = kHeapMemory,
                     unsigned flags = 0);

// The same for count elements of T; a count whose size does not fit is an
// allocation failure.
template <typename T>
int mem_alloc_locked_array(size_t count, void** handle, T** address, const HandleMemory& mem = kHeapMemory) {
    void* block = nullptr;
    const size_t size = count <= MEM_MAX_BLOCK / sizeof(T) ? count * sizeof(T) : 0;
    const int code = mem_alloc_locked(size, handle, &block, mem);
    *address = static_cast<T*>(block);
    return code;
}

// Unlocks and frees a block of mem_alloc_locked: kResultOk (also for a null
// handle), kResultUnlockFailed when the unlock fails (the block is then left
// as it is) or kResultFreeFailed when the free fails.
int mem_unlock_free(void* handle, const HandleMemory& mem = kHeapMemory);

// Lets go of a block whatever happens: unlocks it when `locked`, then frees
// it even when the unlock failed.  kResultOk, kResultUnlockFailed when the
// unlock failed, else kResultFreeFailed when the free failed.  For blocks
// whose owner forgets them at once, so that a failed unlock leaks nothing.
int mem_discard(void* handle, bool locked, const HandleMemory& mem = kHeapMemory);

}  // namespace inkdrv
#endif

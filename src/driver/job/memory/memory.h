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
}
#endif

// Working-memory layer: plain heap blocks behind moveable-memory handles, and
// the platform layer of the weave engine.
#include "driver/foundation/memory/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/foundation/results.h"

namespace {

// A size is usable when it is positive and not above the block limit.
bool usable_size(long n) {
    // The sign is tested first, so a negative n is never converted to a huge unsigned value.
    return n > 0 && static_cast<unsigned long>(n) <= MEM_MAX_BLOCK;
}

}  // namespace

extern "C" {

void* mem_zalloc(long n) {
    if (!usable_size(n)) return nullptr;
    return std::calloc(1, static_cast<size_t>(n));
}

int mem_release(void* block) {
    std::free(block);
    return 0;
}

void mem_copy(void* to, const void* from, long n) {
    if (to == nullptr || from == nullptr || !usable_size(n)) return;
    std::memcpy(to, from, static_cast<size_t>(n));
}

void mem_zero(void* block, long n) {
    if (block == nullptr || !usable_size(n)) return;
    std::memset(block, 0, static_cast<size_t>(n));
}

void* mem_alloc(unsigned long size, unsigned /*flags*/) {
    // A negative size converted to unsigned lands far above the limit.
    if (size == 0 || size > MEM_MAX_BLOCK) return nullptr;
    // The limit of 2^30 fits even a 32-bit long, so this conversion cannot turn negative.
    return mem_zalloc(static_cast<long>(size));
}

// No lock count is kept, so repeated locks give the same address and the block never moves.
void* mem_lock(void* handle) {
    return handle;
}

int mem_unlock(void* /*handle*/) {
    return 0;
}

int mem_free(void* handle) {
    return mem_release(handle);
}

void* buf_alloc(long n) {
    return mem_zalloc(n);
}

void* buf_alloc_secondary(long /*n*/) {
    return nullptr;
}

// Success is 1 here but 0 in mem_free, so the two results cannot be tested alike.
int buf_free(void* block) {
    mem_release(block);
    return 1;
}

void buf_copy(void* to, const void* from, long n) {
    mem_copy(to, from, n);
}

void* swap_open(void) {
    return nullptr;
}

int swap_close(void* /*handle*/) {
    return 0;
}

int swap_write(void* /*handle*/, const void* /*bytes*/, long /*offset*/, long /*count*/,
               int /*flag*/) {
    return 0;
}

int swap_read(void* /*handle*/, void* /*bytes*/, long /*offset*/, long /*count*/, int /*flag*/) {
    return 0;
}

long heap_quota(void) {
    return -1;
}

long secondary_quota(void) {
    return 0;
}

long spare_quota(void) {
    return 0;
}

void _MessageBox(const char* heading, char* text) {
    // Null strings are replaced because passing null to %s is undefined.
    std::fprintf(stderr, "[ %s ]\n%s\n", heading != nullptr ? heading : "",
                 text != nullptr ? text : "");
}

}  // extern "C"

namespace inkdrv {

int mem_alloc_locked(size_t size, void** handle, void** address, const HandleMemory& mem, unsigned flags) {
    *handle = nullptr;
    *address = nullptr;
    // Checked before the call so that a substituted alloc never sees such a size; the array form
    // also relies on it, passing 0 for a count that is too large.
    if (size == 0 || size > MEM_MAX_BLOCK) return kResultAllocFailed;
    void* h = mem.alloc(static_cast<unsigned long>(size), flags);
    if (h == nullptr) return kResultAllocFailed;
    void* p = mem.lock(h);
    if (p == nullptr) {
        // The caller gets no handle on this path, so the block has to be freed here or it would
        // leak.
        mem.free(h);
        return kResultLockFailed;
    }
    *handle = h;
    *address = p;
    return kResultOk;
}

int mem_unlock_free(void* handle, const HandleMemory& mem) {
    if (handle == nullptr) return kResultOk;
    // Returning before the free leaves the caller still owning the block, so the handle must be
    // kept after this code. mem_discard is the variant that frees regardless.
    if (mem.unlock(handle) != 0) return kResultUnlockFailed;
    if (mem.free(handle) != 0) return kResultFreeFailed;
    return kResultOk;
}

int mem_discard(void* handle, bool locked, const HandleMemory& mem) {
    if (handle == nullptr) return kResultOk;
    // The unlock has to come before the free, and its result is held back until the free has run.
    // If both fail, the unlock failure is the one reported.
    const int unlocked = locked ? mem.unlock(handle) : 0;
    const int freed = mem.free(handle);
    if (unlocked != 0) return kResultUnlockFailed;
    return freed != 0 ? kResultFreeFailed : kResultOk;
}

}  // namespace inkdrv

// Working blocks of the colour maths: moveable-memory handles taken and
// released with the codes of the procedural modules (257 allocation, 258
// lock, 259 unlock, 260 free).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/job/memory/memory.h"

namespace inkdrv::maths {

// A zero-filled block of size bytes: handle and locked address.  0, 257 or
// 258; on failure nothing is held and both outputs are null.
inline int take_block(size_t size, void** handle, void** address) {
    *handle = nullptr;
    *address = nullptr;
    if (size == 0 || size > MEM_MAX_BLOCK) return 257;
    void* h = mem_alloc(static_cast<unsigned long>(size), 0);
    if (h == nullptr) return 257;
    void* p = mem_lock(h);
    if (p == nullptr) {
        mem_free(h);
        return 258;
    }
    *handle = h;
    *address = p;
    return 0;
}

// Releases a block of take_block; a null handle is nothing to do.  0, 259
// or 260.
inline int give_block(void* handle) {
    if (handle == nullptr) return 0;
    if (mem_unlock(handle) != 0) return 259;
    if (mem_free(handle) != 0) return 260;
    return 0;
}

// A block of count elements of T, or 257/258.
template <typename T>
int take_array(size_t count, void** handle, T** address) {
    void* p = nullptr;
    if (count != 0 && count > MEM_MAX_BLOCK / sizeof(T)) {
        *handle = nullptr;
        *address = nullptr;
        return 257;
    }
    const int rc = take_block(count * sizeof(T), handle, &p);
    *address = static_cast<T*>(p);
    return rc;
}

}  // namespace inkdrv::maths

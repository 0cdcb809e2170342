// The wrapped allocator: every mem_alloc of the colour test executable comes
// here (the executable is linked with --wrap=mem_alloc) and reaches the real
// one unless a failure was requested.
#include "alloc_fault.h"

extern "C" void* __real_mem_alloc(unsigned long size, unsigned flags);

namespace {
int countdown = 0;
int count = 0;
bool hit = false;
}  // namespace

extern "C" void* __wrap_mem_alloc(unsigned long size, unsigned flags) {
    ++count;
    if (countdown > 0 && --countdown == 0) {
        hit = true;
        return nullptr;
    }
    return __real_mem_alloc(size, flags);
}

namespace alloc_fault {

void fail_nth(int n) {
    countdown = n;
    count = 0;
    hit = false;
}

bool fired() {
    return hit;
}

int calls() {
    return count;
}

}  // namespace alloc_fault

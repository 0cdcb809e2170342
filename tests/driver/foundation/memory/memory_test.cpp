#include "driver/foundation/memory/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Memory, RefusesEmptyNegativeAndAbsurdSizes) {
    const long bad[] = {0, -1, -4096, static_cast<long>(MEM_MAX_BLOCK) + 1};
    for (long n : bad) {
        EXPECT_EQ(mem_zalloc(n), nullptr) << n;
        EXPECT_EQ(buf_alloc(n), nullptr) << n;
        EXPECT_EQ(mem_alloc(static_cast<unsigned long>(n), 0), nullptr) << n;
    }
    // A negative int handed to the unsigned handle allocator.
    EXPECT_EQ(mem_alloc(static_cast<unsigned long>(-1), 7), nullptr);

    // Copy and zero refuse bad sizes and null pointers without touching memory.
    uint8_t a[4] = {1, 2, 3, 4};
    uint8_t b[4] = {9, 9, 9, 9};
    mem_copy(b, a, -1);
    mem_zero(a, -1);
    mem_copy(nullptr, a, 4);
    mem_zero(nullptr, 4);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(a[0], 1);

    EXPECT_EQ(mem_lock(nullptr), nullptr);
    EXPECT_EQ(mem_unlock(nullptr), 0);
    EXPECT_EQ(mem_free(nullptr), 0);
    EXPECT_EQ(mem_release(nullptr), 0);

    // No secondary storage on this platform and no limit on the heap.
    EXPECT_EQ(buf_alloc_secondary(16), nullptr);
    EXPECT_EQ(heap_quota(), -1);
}

TEST(Memory, MessageBoxWritesHeadingAndText) {
    char text[] = "paper out";
    testing::internal::CaptureStderr();
    _MessageBox("Printer", text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ Printer ]\npaper out\n");
}

// A heap whose calls can be made to fail, counting them.
struct FakeHeap {
    bool fail_alloc = false, fail_lock = false, fail_unlock = false, fail_free = false;
    int allocs = 0, frees = 0, unlocks = 0;
};
FakeHeap g_heap;
void* fake_alloc(unsigned long size, unsigned flags) {
    if (g_heap.fail_alloc) return nullptr;
    ++g_heap.allocs;
    return mem_alloc(size, flags);
}
void* fake_lock(void* h) { return g_heap.fail_lock ? nullptr : mem_lock(h); }
int fake_unlock(void* h) {
    ++g_heap.unlocks;
    return g_heap.fail_unlock ? 1 : mem_unlock(h);
}
int fake_free(void* h) {
    ++g_heap.frees;
    mem_free(h);  // the block goes back either way: the leak checker watches
    return g_heap.fail_free ? 1 : 0;
}
const inkdrv::HandleMemory kFake = {&fake_alloc, &fake_lock, &fake_unlock, &fake_free};

// Allocate-and-lock: the codes of every failure, nothing held after one, and
// sizes the layer refuses never reach the allocator.
TEST(Memory, AllocLockedReportsAndReleasesEveryFailure) {
    const struct {
        const char* what;
        size_t size;
        bool fail_alloc, fail_lock;
        int code, allocs, frees;
    } cases[] = {
        {"success", 64, false, false, inkdrv::kResultOk, 1, 0},
        {"allocation fails", 64, true, false, inkdrv::kResultAllocFailed, 0, 0},
        {"lock fails: block freed again", 64, false, true, inkdrv::kResultLockFailed, 1, 1},
        {"size 0", 0, false, false, inkdrv::kResultAllocFailed, 0, 0},
        {"size above the block limit", MEM_MAX_BLOCK + 1, false, false, inkdrv::kResultAllocFailed, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_heap = FakeHeap{};
        g_heap.fail_alloc = c.fail_alloc;
        g_heap.fail_lock = c.fail_lock;
        void* handle = reinterpret_cast<void*>(0x10);
        void* address = reinterpret_cast<void*>(0x10);
        EXPECT_EQ(inkdrv::mem_alloc_locked(c.size, &handle, &address, kFake), c.code);
        EXPECT_EQ(g_heap.allocs, c.allocs);
        EXPECT_EQ(g_heap.frees, c.frees);
        if (c.code != inkdrv::kResultOk) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(address, nullptr);
            continue;
        }
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(address)[c.size - 1], 0);  // zero-filled
        EXPECT_EQ(inkdrv::mem_unlock_free(handle, kFake), inkdrv::kResultOk);
    }
    // An element count whose size overflows is an allocation failure.
    void* handle = nullptr;
    uint64_t* words = nullptr;
    EXPECT_EQ(inkdrv::mem_alloc_locked_array(SIZE_MAX / 4, &handle, &words), inkdrv::kResultAllocFailed);
    EXPECT_EQ(words, nullptr);
}

// Release: a failed unlock keeps the block (mem_unlock_free) or frees it
// anyway (mem_discard); a null handle is nothing to do.
TEST(Memory, ReleaseCodes) {
    for (bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "mem_discard" : "mem_unlock_free");
        auto release = [&](void* h) {
            return discard ? inkdrv::mem_discard(h, true, kFake) : inkdrv::mem_unlock_free(h, kFake);
        };
        g_heap = FakeHeap{};
        EXPECT_EQ(release(nullptr), inkdrv::kResultOk);
        EXPECT_EQ(g_heap.unlocks + g_heap.frees, 0);

        void* handle = nullptr;
        void* address = nullptr;
        ASSERT_EQ(inkdrv::mem_alloc_locked(16, &handle, &address, kFake), inkdrv::kResultOk);
        g_heap.fail_unlock = true;
        EXPECT_EQ(release(handle), inkdrv::kResultUnlockFailed);
        EXPECT_EQ(g_heap.frees, discard ? 1 : 0);
        g_heap.fail_unlock = false;
        if (!discard) {
            EXPECT_EQ(release(handle), inkdrv::kResultOk);
        }

        ASSERT_EQ(inkdrv::mem_alloc_locked(16, &handle, &address, kFake), inkdrv::kResultOk);
        g_heap.fail_free = true;
        EXPECT_EQ(release(handle), inkdrv::kResultFreeFailed);
    }
    // mem_discard of a block that is not locked frees it without an unlock.
    g_heap = FakeHeap{};
    void* handle = nullptr;
    void* address = nullptr;
    ASSERT_EQ(inkdrv::mem_alloc_locked(16, &handle, &address, kFake), inkdrv::kResultOk);
    EXPECT_EQ(inkdrv::mem_discard(handle, false, kFake), inkdrv::kResultOk);
    EXPECT_EQ(g_heap.unlocks, 0);
    EXPECT_EQ(g_heap.frees, 1);
}

}  // namespace

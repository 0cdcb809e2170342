#include "driver/job/memory/memory.h"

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

}  // namespace

/*
 * Tests the halftoner's low-level helpers: slots that pair an allocated handle with its locked
 * pointer, the reader that gathers a 2 x 2 block of ink values from two pixel rows, the lookup
 * from ink value to dot amounts, and the encoding curves. The slot tests swap in a heap whose
 * calls fail on demand; it is a shared global, so each of them resets it first. The reader moves
 * the caller's row pointers on, and one of its modes keeps a cycle between calls, so the order of
 * calls matters.
 */
#include "driver/halftone/refine/refine_work.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "driver/halftone/refine/refine_exports.h"

namespace inkdrv::refine {
namespace {

// A heap whose calls can be made to fail, counting what it hands out.
struct FakeHeap {
    int allocs = 0, frees = 0;
    bool fail_alloc = false, fail_lock = false, fail_unlock = false;
    void* fail_free_of = nullptr;  // this handle's free reports failure (but is freed)
};
FakeHeap g_heap;

void* fake_alloc(unsigned long size, unsigned) {
    if (g_heap.fail_alloc) return nullptr;
    ++g_heap.allocs;
    return std::calloc(size, 1);
}
// Handle and pointer are the same address here, so tests can compare the two directly.
void* fake_lock(void* h) { return g_heap.fail_lock ? nullptr : h; }
// Non-zero means failure, for unlock as for free.
int fake_unlock(void*) { return g_heap.fail_unlock ? 1 : 0; }
int fake_free(void* h) {
    ++g_heap.frees;
    std::free(h);
    return h == g_heap.fail_free_of ? 1 : 0;
}
const WorkMemory kFake = {&fake_alloc, &fake_lock, &fake_unlock, &fake_free};

TEST(RefineWorkSlots, AllocationAndLockFailures) {
    g_heap = FakeHeap{};
    WORK_STRUCT_tag slot{};
    g_heap.fail_alloc = true;
    EXPECT_EQ(alloc_workstruct(&slot, 64, 1, kFake), kResultAllocFailed);
    EXPECT_EQ(slot.handle, nullptr);
    g_heap.fail_alloc = false;
    g_heap.fail_lock = true;
    EXPECT_EQ(alloc_workstruct(&slot, 64, 1, kFake), kResultLockFailed);
    EXPECT_EQ(slot.handle, nullptr);
    // The refused allocation was not counted, so this one belongs to the lock failure.
    EXPECT_EQ(g_heap.allocs, 1);
    EXPECT_EQ(g_heap.frees, 1);  // the unlockable block went back
    g_heap.fail_lock = false;
    ASSERT_EQ(alloc_workstruct(&slot, 64, 1, kFake), 0);
    EXPECT_EQ(slot.size, 64u);
    EXPECT_EQ(slot.pointer, slot.handle);
    EXPECT_EQ(fake_free(slot.handle), 0);
}

TEST(RefineWorkSlots, UnlockLockAndFreeOverTheSlotList) {
    g_heap = FakeHeap{};
    REFINE_INSTANCE_STRUCT_tag inst{};
    // The gaps between the slots make the loops skip empty ones and still reach slot 7.
    for (int s : {0, 1, 3, 7}) ASSERT_EQ(alloc_workstruct(&inst.slot[s], 16 * (s + 1), 1, kFake), 0);
    EXPECT_EQ(unlock_work_buffers(&inst, kFake), 0);
    for (const WORK_STRUCT_tag& s : inst.slot) EXPECT_EQ(s.pointer, nullptr);
    EXPECT_EQ(lock_work_buffers(&inst, kFake), 0);
    for (int s : {0, 1, 3, 7}) EXPECT_EQ(inst.slot[s].pointer, inst.slot[s].handle);
    EXPECT_EQ(inst.slot[2].pointer, nullptr);

    g_heap.fail_unlock = true;
    // A failed unlock stops the release before anything is freed. The handles stay in place, so
    // the call can be repeated below.
    EXPECT_EQ(free_work_buffers(&inst, kFake), kResultUnlockFailed);
    EXPECT_EQ(g_heap.frees, 0);
    g_heap.fail_unlock = false;

    // One failing free: the result is kResultFreeFailed, every slot is still freed and
    // cleared.
    g_heap.fail_free_of = inst.slot[1].handle;
    EXPECT_EQ(free_work_buffers(&inst, kFake), kResultFreeFailed);
    EXPECT_EQ(g_heap.frees, 4);
    for (const WORK_STRUCT_tag& s : inst.slot) {
        EXPECT_EQ(s.handle, nullptr);
        EXPECT_EQ(s.pointer, nullptr);
    }
    WORK_STRUCT_tag slot{7, &inst, &inst};
    init_workstruct(&slot);
    EXPECT_EQ(slot.size, 0u);
    EXPECT_EQ(slot.pointer, nullptr);
    EXPECT_EQ(slot.handle, nullptr);
}

TEST(RefineDirectInk, ModesOfTheTwoByTwoRead) {
    // Four-channel pixels: line 0 ink 0 values 10, 20, 30, 40, ...
    std::vector<uint8_t> line0, line1;
    for (int p = 0; p < 8; ++p) {
        for (int c = 0; c < 4; ++c) {
            line0.push_back(static_cast<uint8_t>(10 * (p + 1) + c));
            line1.push_back(static_cast<uint8_t>(100 + 10 * p + c));
        }
    }
    COLOR_CMYK_STRUCT_tag out{};
    const uint8_t* rows[2] = {line0.data(), line1.data()};
    ASSERT_EQ(input_ink_direct(rows, &out, 4, 1, -1, 0), 0);
    EXPECT_EQ(out.ink[0][0], 15);
    EXPECT_EQ(out.ink[0][1], 35);
    EXPECT_EQ(out.ink[3][2], 108);  // (103 + 113) / 2
    EXPECT_EQ(out.ink[3][3], 128);
    EXPECT_EQ(rows[0], line0.data() + 16);

    rows[0] = line0.data();
    rows[1] = line1.data();
    // Mode 0 takes two neighbouring pixels as they are, and the last argument shifts each value
    // left. The rows advance by the step, not by the two pixels read.
    ASSERT_EQ(input_ink_direct(rows, &out, 4, 3, 0, 4), 0);
    EXPECT_EQ(out.ink[1][0], 11 << 4);
    EXPECT_EQ(out.ink[1][1], 21 << 4);
    EXPECT_EQ(out.ink[1][3], 111 << 4);
    EXPECT_EQ(rows[0], line0.data() + 12);  // 4 channels x step 3

    rows[0] = line0.data();
    rows[1] = line1.data();
    ASSERT_EQ(input_ink_direct(rows, &out, 4, 2, 9, 0), 0);  // one pixel for both positions
    EXPECT_EQ(out.ink[2][0], 12);
    EXPECT_EQ(out.ink[2][1], 12);
    EXPECT_EQ(rows[1], line1.data() + 8);
}

TEST(RefineDirectInk, SixAndEightChannelOrder) {
    const uint8_t px[16] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    COLOR_CMYK_STRUCT_tag out{};
    const uint8_t* rows[2] = {px, px};
    ASSERT_EQ(input_ink_direct(rows, &out, 6, 1, 0, 0), 0);
    // Bytes 0-5 feed inks 0, 4, 1, 5, 2, 3.
    const int want[7] = {1, 3, 5, 6, 2, 4, 0};
    // A six-channel pixel has no byte for ink 6, which reads 0.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(out.ink[k][0], want[k]) << k;
    rows[0] = rows[1] = px;
    ASSERT_EQ(input_ink_direct(rows, &out, 8, 1, 0, 0), 0);
    EXPECT_EQ(out.ink[6][0], 7);
    // The second pixel starts at byte 8, so its ink 6 is byte 14, which holds 17.
    EXPECT_EQ(out.ink[6][1], 17);
    EXPECT_EQ(out.ink[3][1], 16);
}

TEST(RefineDirectInk, ModeTwoSpreadsTwoPixelsOverThreeBlocks) {
    // The cycle is per thread; a fresh thread starts it at 0.
    std::vector<int> seen;
    std::thread([&] {
        const uint8_t line[12] = {50, 0, 0, 0, 60, 0, 0, 0, 70, 0, 0, 0};
        const uint8_t* rows[2] = {line, line};
        COLOR_CMYK_STRUCT_tag out{};
        for (int call = 0; call < 3; ++call) {
            // A failed ASSERT leaves the lambda but not the test; the list compared below is then
            // too short. The third pixel, 70, must not turn up within three calls.
            ASSERT_EQ(input_ink_direct(rows, &out, 4, 1, 2, 0), 0);
            seen.push_back(out.ink[0][0]);
            seen.push_back(out.ink[0][1]);
        }
    }).join();
    EXPECT_EQ(seen, (std::vector<int>{50, 50, 50, 60, 60, 60}));
}

TEST(RefineDirectInk, RefusalsWriteNothing) {
    const uint8_t px[32] = {};
    const uint8_t* rows[2] = {px, px};
    COLOR_CMYK_STRUCT_tag out{};
    // A marker that survives if the refused calls leave the block alone.
    out.ink[0][0] = 77;
    EXPECT_EQ(input_ink_direct(rows, &out, 5, 1, 0, 0), kResultBadTable);
    EXPECT_EQ(input_ink_direct(rows, &out, 4, 1, 0, 24), kResultBadTable);
    EXPECT_EQ(input_ink_direct(rows, &out, 4, 1, 0, -1), kResultBadTable);
    EXPECT_EQ(input_ink_direct(nullptr, &out, 4, 1, 0, 0), kResultBadTable);
    EXPECT_EQ(out.ink[0][0], 77);
    EXPECT_EQ(rows[0], px);
}

TEST(RefineDirectInk, DotAmountsByHalvedValue) {
    std::vector<SMB_STRUCT_tag> table(512);
    // Three different slopes, so a result shows both which record and which field was read.
    for (int i = 0; i < 512; ++i) table[i] = SMB_STRUCT_tag{i, 2 * i, 3 * i};
    COLOR_CMYK_STRUCT_tag in{};
    in.ink[0][0] = 200;
    // 1021 / 2 is rounded down to 510.
    in.ink[5][3] = 1021;
    in.ink[6][1] = 4080;  // beyond the table: held to the last record
    // A negative value is held to record 0.
    in.ink[2][2] = -8;
    COLOR_SMB_STRUCT_tag out{};
    input_ink_get_dither_smb(&in, &out, table.data());
    EXPECT_EQ(out.ink[0][0].small, 100);
    EXPECT_EQ(out.ink[5][3].big, 3 * 510);
    EXPECT_EQ(out.ink[6][1].medium, 2 * 511);
    EXPECT_EQ(out.ink[2][2].small, 0);
}

TEST(RefineEncodeCurve, GivenPointsShapesAndInterpolation) {
    const int32_t* t0 = kEncodeCurveT0;
    const int32_t* t1 = kEncodeCurveT1;
    // The tables end at 32640 = 255 * 128 and 4080 = 255 * 16. With 256 weight steps between
    // entries this gives the divisors used below, 32768 and 4096.
    const struct { int i; int32_t v0, v1; } anchors[] = {
        {0, 0, 0}, {1, 502, 4}, {2, 986, 8}, {3, 1452, 12}, {128, 23520, 1027}, {254, 32576, 4048}, {255, 32640, 4080}};
    for (const auto& a : anchors) {
        EXPECT_EQ(t0[a.i], a.v0) << a.i;
        EXPECT_EQ(t1[a.i], a.v1) << a.i;
    }
    EXPECT_EQ(t0[256], 0);
    EXPECT_EQ(t1[256], 0);
    // A bend takes three points, so the loop starts at 2. The first steps of T0 are 502, 484 and
    // 466.
    for (int i = 2; i <= 255; ++i) {
        EXPECT_GT(t0[i], t0[i - 1]);
        EXPECT_LE(t0[i] - t0[i - 1], t0[i - 1] - t0[i - 2]) << "T0 concave at " << i;
        EXPECT_GT(t1[i], t1[i - 1]);
        EXPECT_GE(t1[i] - t1[i - 1], t1[i - 1] - t1[i - 2]) << "T1 convex at " << i;
    }
    EXPECT_DOUBLE_EQ(color_lut_encode(128.5, 0), (128.0 * 23520 + 128.0 * t0[129]) / 32768.0);
    EXPECT_DOUBLE_EQ(color_lut_encode(128.0, 1), 1027.0 * 256 / 4096.0);
    EXPECT_DOUBLE_EQ(color_lut_encode(255.0, 0), 255.0);
    // Without the limit, 255.75 would blend with the zero in entry 256 and drop to 63.75.
    EXPECT_DOUBLE_EQ(color_lut_encode(255.75, 0), 255.0);  // held to 255
    EXPECT_DOUBLE_EQ(color_lut_encode(1e9, 1), 255.0);
    EXPECT_DOUBLE_EQ(color_lut_encode(-3.0, 0), 0.0);
    EXPECT_DOUBLE_EQ(color_lut_encode(100.0, 2), 0.0);
}

}  // namespace
}  // namespace inkdrv::refine

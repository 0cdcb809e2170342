// Slot memory kept between the pages of one owner: which blocks are taken
// again, and a page printed on an earlier page's block sends the bytes it
// sends on fresh memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/output/weave/weave_engine.h"
#include "driver/output/weave/slots/weave_slots.h"
#include "stream_capture.h"

namespace inkdrv::test {
namespace {

TEST(KeptSlotMemory, TakesTheKeptBlockOnlyWhenItFits) {
    struct Case {
        size_t wanted;
        bool reused;
    };
    // A kept block of 1000 bytes serves requests from half its size up to
    // its size; any other request gets a new zero-filled block and the kept
    // one is freed.
    const Case cases[] = {{1000, true}, {500, true}, {999, true}, {499, false}, {1001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        KeptSlotMemory kept;
        bool stale = false;
        uint8_t* first = kept.Take(1000, &stale);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(stale);
        first[0] = 0xAB;  // a page's bytes
        kept.Keep(first, 1000);
        EXPECT_EQ(kept.bytes(), 1000u);

        uint8_t* block = kept.Take(c.wanted, &stale);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(stale, c.reused);
        EXPECT_EQ(block == first, c.reused);
        EXPECT_EQ(kept.bytes(), 0u);
        if (!c.reused) {
            EXPECT_EQ(block[0], 0);
        }
        kept.Keep(block, c.wanted);  // freed with `kept`
    }
}

// A 720 x 720 interleaved page of one plane, 100 bytes a line.
constexpr uint32_t kFlags = WEAVE_FLAG_2BPP | WEAVE_FLAG_KIND1;
constexpr int32_t kBytes = 100;
constexpr int32_t kLines = 600;

struct Printed {
    std::vector<uint8_t> stream;
    const uint8_t* block = nullptr;  // the page's slot memory
};

// Prints the page with line y holding `fill(y)` in every byte.
template <typename Fill>
Printed print(KeptSlotMemory* kept, Fill fill) {
    Printed out;
    Capture capture;
    HOST_BLOCK_STRUCT_tag host{0, &capture, &Capture::write};
    WEAVE_CONTEXT_STRUCT_tag* c = nullptr;
    EXPECT_EQ(weave_open_kept(&c, 0, 720, 720, 0, kFlags, 0, kBytes, kLines, &host, nullptr, kept), 1);
    if (c == nullptr) return out;
    out.block = c->pool.slots[0].data;
    if (kept != nullptr) {
        EXPECT_EQ(kept->bytes(), 0u);  // the page holds the block
    }
    std::vector<uint8_t> row(kBytes);
    for (int32_t y = 0; y < kLines; ++y) {
        row.assign(kBytes, fill(y));
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = kBytes;
        block.first_line = y;
        block.line_count = 1;
        block.planes[0] = row.data();
        RASTER_INPUT_STRUCT_tag input{1, &block};
        EXPECT_EQ(QV_PutLines(c, &input, 0, 1, 0), 1) << y;
    }
    EXPECT_EQ(QV_PutLines(c, nullptr, 1, 1, 0), 1);
    EXPECT_EQ(QV_Close(c), 1);
    out.stream = capture.bytes;
    return out;
}

TEST(KeptSlotMemory, NextPageTakesTheBlockAndPrintsAsOnFreshMemory) {
    auto dense = [](int32_t) { return uint8_t{0xFF}; };
    auto sparse = [](int32_t y) { return uint8_t(y % 7 == 3 ? 0x5A : 0x00); };
    const Printed fresh = print(nullptr, sparse);
    ASSERT_FALSE(fresh.stream.empty());

    KeptSlotMemory kept;
    const Printed first = print(&kept, dense);
    ASSERT_NE(first.block, nullptr);
    EXPECT_GT(kept.bytes(), 0u);
    const size_t block_bytes = kept.bytes();
    // The second page runs on the first page's block, its slots still full
    // of the first page's dots.
    const Printed second = print(&kept, sparse);
    EXPECT_EQ(second.block, first.block);
    EXPECT_EQ(kept.bytes(), block_bytes);
    EXPECT_EQ(second.stream, fresh.stream);
}

}  // namespace
}  // namespace inkdrv::test

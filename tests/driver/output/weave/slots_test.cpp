// Line-slot store: the shifted forward and mirrored stores with their blank
// counts and bounds, and the slot pool's round-robin groups and lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "driver/output/weave/plan/weave_planner.h"
#include "driver/output/weave/slots/weave_slots.h"
#include "reference_forms.h"
#include "weave_test_tables.h"

namespace inkdrv::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Stored {
    PlaneStoreResult r;
    Bytes line;
};

Stored forward(int32_t line_bytes, const Bytes& source, int32_t leading, int32_t bit) {
    // One guard byte on each side shows any write outside the line.
    Bytes buffer(static_cast<size_t>(line_bytes) + 2, 0xEE);
    Stored s{store_plane_forward(buffer.data() + 1, line_bytes, source.data(),
                                 static_cast<int32_t>(source.size()), leading, bit),
             {}};
    EXPECT_EQ(buffer.front(), 0xEE);
    EXPECT_EQ(buffer.back(), 0xEE);
    s.line.assign(buffer.begin() + 1, buffer.end() - 1);
    return s;
}

Stored mirrored(int32_t line_bytes, const Bytes& source, int32_t leading, int32_t bit, int32_t pad,
                int32_t bpp) {
    Bytes buffer(static_cast<size_t>(line_bytes) + 2, 0xEE);
    Stored s{store_plane_mirrored(buffer.data() + 1, line_bytes, source.data(),
                                  static_cast<int32_t>(source.size()), leading, bit, pad, bpp),
             {}};
    EXPECT_EQ(buffer.front(), 0xEE);
    EXPECT_EQ(buffer.back(), 0xEE);
    s.line.assign(buffer.begin() + 1, buffer.end() - 1);
    return s;
}

TEST(PlaneStore, ForwardShiftCarriesLowBitsIntoTheNextByte) {
    // Bit offset 11 with one leading byte: 2 zero bytes, then a shift by 3.
    const Stored s = forward(6, {0xFF, 0x81}, 1, 11);
    ASSERT_TRUE(s.r.ok);
    EXPECT_EQ(s.line, (Bytes{0x00, 0x00, 0x1F, 0xF0, 0x20, 0x00}));
    EXPECT_TRUE(s.r.has_data);
    EXPECT_EQ(s.r.left_blank, 2);
    // One fill byte after the spill; the spill itself is not counted.
    EXPECT_EQ(s.r.right_blank, 1);
}

TEST(PlaneStore, BlankCountsInSourceBytes) {
    const Stored s = forward(8, {0x00, 0x00, 0x40, 0x00}, 0, 0);
    ASSERT_TRUE(s.r.ok);
    EXPECT_EQ(s.r.left_blank, 2);
    EXPECT_EQ(s.r.right_blank, 1 + 4);
    const Stored empty = forward(8, {0, 0, 0}, 2, 5);
    ASSERT_TRUE(empty.r.ok);
    EXPECT_FALSE(empty.r.has_data);
    EXPECT_EQ(empty.r.left_blank, 8);
    EXPECT_EQ(empty.r.right_blank, 8);
    EXPECT_EQ(empty.line, Bytes(8, 0));
}

TEST(PlaneStore, ForwardWritesStayInsideTheLine) {
    struct Case {
        int32_t line_bytes;
        size_t source;
        int32_t leading;
        int32_t bit;
        bool fits;
    };
    const Case cases[] = {
        {4, 4, 0, 0, true},   // exact fit
        {4, 5, 0, 0, false},  // one source byte more
        {4, 3, 1, 0, true},
        {4, 4, 1, 0, false},
        {4, 3, 0, 3, true},   // the spill byte is the last byte
        {4, 4, 0, 3, false},  // the spill would land past the line
        {5, 2, 1, 9, true},   // 2 zero bytes, 2 shifted bytes, their spill
        {4, 2, 1, 9, false},
        {4, 0, 5, 0, false},  // leading bytes alone overrun
        {4, 0, 0, -1, false},
    };
    for (const Case& c : cases) {
        const Stored s = forward(c.line_bytes, Bytes(c.source, 0xA5), c.leading, c.bit);
        EXPECT_EQ(s.r.ok, c.fits) << c.line_bytes << " " << c.source << " " << c.leading << " "
                                  << c.bit;
    }
}

TEST(PlaneStore, MirroredLineRunsRightToLeftWithReversedPixels) {
    // Source byte 0 lands left of the pad (1) and the leading byte (1).
    const Stored s = mirrored(5, {0x80, 0x01}, 1, 0, 1, 1);
    ASSERT_TRUE(s.r.ok);
    EXPECT_EQ(s.line, (Bytes{0x00, 0x80, 0x01, 0x00, 0x00}));
    EXPECT_EQ(s.r.left_blank, 1);
    EXPECT_EQ(s.r.right_blank, 2);  // right pad + leading bytes
    // 2 bits per pixel: the four pixels of a byte in reverse order.
    const Stored two = mirrored(2, {0x1B}, 0, 0, 0, 2);
    ASSERT_TRUE(two.r.ok);
    EXPECT_EQ(two.line, (Bytes{0x00, 0xE4}));
    // A shift by 4 puts the high half into the byte to the left.
    const Stored shifted = mirrored(3, {0x0F}, 0, 4, 0, 1);
    ASSERT_TRUE(shifted.r.ok);
    EXPECT_EQ(shifted.line, (Bytes{0x00, 0x0F, 0x00}));
}

TEST(PlaneStore, MirroredWritesStayInsideTheLine) {
    EXPECT_TRUE(mirrored(4, Bytes(3, 1), 0, 0, 1, 1).r.ok);
    EXPECT_FALSE(mirrored(4, Bytes(4, 1), 0, 0, 1, 1).r.ok);
    // With a shift the byte left of the last one takes the spill.
    EXPECT_TRUE(mirrored(4, Bytes(3, 1), 0, 2, 0, 1).r.ok);
    EXPECT_FALSE(mirrored(4, Bytes(4, 1), 0, 2, 0, 1).r.ok);
    EXPECT_FALSE(mirrored(4, {}, 3, 8, 1, 1).r.ok);  // pad + zero bytes exceed the line
}

// A pool on a loaded page: weave 186 (pitch 1) or 180 (pitch 3), 90 nozzles.
struct Pool {
    WeaveTables tables;
    std::unique_ptr<ZoneContext> zone;

    Pool(int32_t weave_id, int32_t pitch) {
        tables.set_row(weave_id, {90, 0, 0, 0, -12, -1, -1, -1, -7, -1, 100, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1});
        zone = std::make_unique<ZoneContext>(tables.provider(), pitch, 1000);
        EXPECT_EQ(zone->load(weave_id), 0);
        WEAVE_CONTEXT_STRUCT_tag* c = zone->ctx;
        c->mode.line_bytes = 8;
        c->head.hpos_flag = 1;
        EXPECT_EQ(slots_allocate(c), 1);
        slots_mark_all_free(c);
        c->pass_state.last_stored_line = -1;
    }
    WEAVE_CONTEXT_STRUCT_tag* ctx() { return zone->ctx; }

    // Stores `line` (one plane of bytes) without printing.
    LINE_SLOT_STRUCT_tag* store(int64_t line, uint8_t value = 0x11) {
        WEAVE_CONTEXT_STRUCT_tag* c = ctx();
        LINE_SLOT_STRUCT_tag* slot = slot_get_for_line(c, line, 0);
        if (slot == nullptr) return nullptr;
        slot_init_for_line(c, slot, line);
        const Bytes data(4, value);
        LINE_BLOCK_STRUCT_tag block{};
        block.bytes_per_row = 4;
        block.line_count = 1;
        for (const uint8_t*& plane : block.planes) plane = data.data();
        EXPECT_EQ(slot_store_planes(c, &block, 0, slot, 0), 1);
        c->pass_state.last_stored_line = static_cast<int32_t>(line);
        return slot;
    }
    static void print_all(LINE_SLOT_STRUCT_tag* slot) {
        slot->printed_mask = 0xFFFF;
        for (uint8_t& d : slot->done) d = 1;
    }
};

TEST(SlotPool, PitchOneUsesASingleRing) {
    Pool p(186, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = p.ctx();
    ASSERT_EQ(c->pool.slot_count, 90);
    for (int64_t line = 0; line < 90; ++line) {
        LINE_SLOT_STRUCT_tag* slot = p.store(line);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot - c->pool.slots, line);
    }
    // Every slot holds a line that still has to print: no slot for line 90.
    EXPECT_EQ(p.store(90), nullptr);
    EXPECT_EQ(c->pass_state.error, WEAVE_ERR_NO_SLOT);
    // Once line 0 is printed its slot is the next in the ring.
    Pool::print_all(slot_find(c, 0));
    LINE_SLOT_STRUCT_tag* reused = p.store(90);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused, &c->pool.slots[0]);
    EXPECT_EQ(slot_find(c, 90), reused);
    EXPECT_EQ(slot_find(c, 0), nullptr);
    EXPECT_EQ(slot_find(c, 45), &c->pool.slots[45]);
    EXPECT_EQ(slot_find(c, 91), nullptr);  // not stored yet
}

TEST(SlotPool, LinePhasesPickTheirGroupByFloorModulo) {
    Pool p(180, 3);
    WEAVE_CONTEXT_STRUCT_tag* c = p.ctx();
    ASSERT_EQ(c->pool.slot_count, 270);
    // Plane offsets of 2 lines: the page stores lines from -2 on.
    c->mode.planes = 2;
    c->mode.vertical_offset[1] = 2;
    c->pass_state.last_stored_line = -3;
    const int32_t group = 90;
    for (int64_t line = -2; line < 7; ++line) ASSERT_NE(p.store(line), nullptr) << line;
    // -2 mod 3 = 1, -1 mod 3 = 2: the first slots of groups 1 and 2.
    EXPECT_EQ(slot_find(c, -2), &c->pool.slots[1 * group + 0]);
    EXPECT_EQ(slot_find(c, -1), &c->pool.slots[2 * group + 0]);
    EXPECT_EQ(slot_find(c, 0), &c->pool.slots[0]);
    EXPECT_EQ(slot_find(c, 1), &c->pool.slots[1 * group + 1]);
    EXPECT_EQ(slot_find(c, 6), &c->pool.slots[2]);
    EXPECT_EQ(slot_find(c, -3), nullptr);  // before the first stored line
    EXPECT_EQ(slot_find(c, 7), nullptr);   // past the last stored line
    for (int64_t line = -2; line < 7; ++line) EXPECT_EQ(slot_find(c, line)->line, line);
}

TEST(SlotPool, LinesOutsideThePrintableRangeNeedNoPrinting) {
    Pool p(186, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = p.ctx();
    c->mode.planes = 2;
    c->mode.first_printable_line = 4;
    c->mode.vertical_offset[1] = 1;
    LINE_SLOT_STRUCT_tag* above = p.store(2);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->printed_mask, 0xFFFF);
    EXPECT_EQ(above->done[0], 1);
    EXPECT_EQ(above->done[2], 1);  // the head has no plane 2
    LINE_SLOT_STRUCT_tag* first = p.store(3);
    ASSERT_NE(first, nullptr);
    // Line 3 is printable (4 - largest offset 1), but only for plane 0:
    // plane 1 prints it one line later, from line 4 on.
    EXPECT_EQ(first->printed_mask, 0);
    EXPECT_EQ(first->done[0], 0);
    EXPECT_EQ(first->done[1], 1);
}

TEST(SlotPool, StoreChecksEveryPlaneAgainstTheLine) {
    Pool p(186, 1);
    WEAVE_CONTEXT_STRUCT_tag* c = p.ctx();
    LINE_SLOT_STRUCT_tag* slot = slot_get_for_line(c, 0, 0);
    ASSERT_NE(slot, nullptr);
    slot_init_for_line(c, slot, 0);
    const Bytes data(9, 0x11);  // one byte more than the line holds
    LINE_BLOCK_STRUCT_tag block{};
    block.bytes_per_row = 9;
    block.line_count = 1;
    block.planes[0] = data.data();
    EXPECT_EQ(slot_store_planes(c, &block, 0, slot, 0), 0);
    EXPECT_EQ(c->pass_state.error, WEAVE_ERR_LINE_STORE);
    // A block without the plane's data is refused the same way.
    block.bytes_per_row = 4;
    block.planes[0] = nullptr;
    c->pass_state.error = 0;
    EXPECT_EQ(slot_store_planes(c, &block, 0, slot, 0), 0);
    EXPECT_EQ(c->pass_state.error, WEAVE_ERR_LINE_STORE);
    // Blank lines need no data.
    EXPECT_EQ(slot_store_planes(c, &block, 0, slot, 1), 1);
    EXPECT_EQ(slot->empty[0], 1);
}

TEST(SlotPool, InputPlaneOrderByHeadCode) {
    const int six[] = {3, 0, 1, 2, 4, 5, 6};
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(input_plane_of(7, p), six[p]);
        EXPECT_EQ(input_plane_of(0, p), p);
    }
    EXPECT_EQ(input_plane_of(1, 0), 3);
    EXPECT_EQ(input_plane_of(2, 0), 0);
    EXPECT_EQ(input_plane_of(2, 2), 2);
}

// The stores with memset, memcpy and word scans answer the byte-by-byte
// forms' bytes, blank counts and refusals: forward and mirrored, with and
// without a bit shift, 1 and 2 bits per pixel, lines that fit exactly, by a
// byte more or a byte less, and lines with long blank margins.
TEST(LineStore, StoresMatchTheByteByByteForms) {
    std::mt19937 rng(99);
    size_t cases = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const int32_t source_bytes = static_cast<int32_t>(rng() % 120);
        const int32_t leading = static_cast<int32_t>(rng() % 4 == 0 ? rng() % 6 : 0);
        const int32_t bits = static_cast<int32_t>(rng() % 3 == 0 ? rng() % 40 : (rng() % 5) * 8);
        const int32_t pad = static_cast<int32_t>(rng() % 4);
        const bool mirror = rng() % 2 == 0;
        const int32_t bpp = 1 + static_cast<int32_t>(rng() % 2);
        // Around the exact fit, or roomy.
        const int32_t need = source_bytes + leading + bits / 8 + (bits % 8 != 0 ? 1 : 0) + (mirror ? pad : 0);
        const int32_t line_bytes = std::max(0, need + static_cast<int32_t>(rng() % 5) - 2 +
                                                   (rng() % 4 == 0 ? static_cast<int32_t>(rng() % 40) : 0));
        std::vector<uint8_t> source(static_cast<size_t>(source_bytes));
        const size_t lead = rng() % 3 == 0 ? rng() % (source.size() + 1) : 0;
        const size_t tail = rng() % 3 == 0 ? rng() % (source.size() + 1) : 0;
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = (i < lead || i + tail >= source.size() || rng() % 4 == 0) ? 0 : static_cast<uint8_t>(rng());
        std::vector<uint8_t> want(static_cast<size_t>(line_bytes) + 16, 0xEE), got = want;
        const test::ReferenceStore w =
            mirror ? test::reference_store_mirrored(want.data() + 8, line_bytes, source.data(), source_bytes,
                                                    leading, bits, pad, bpp)
                   : test::reference_store_forward(want.data() + 8, line_bytes, source.data(), source_bytes,
                                                   leading, bits);
        const PlaneStoreResult g =
            mirror ? store_plane_mirrored(got.data() + 8, line_bytes, source.data(), source_bytes, leading,
                                          bits, pad, bpp)
                   : store_plane_forward(got.data() + 8, line_bytes, source.data(), source_bytes, leading, bits);
        ASSERT_EQ(g.ok, w.ok) << trial;
        // Nothing is written outside the line.
        ASSERT_TRUE(std::all_of(got.begin(), got.begin() + 8, [](uint8_t b) { return b == 0xEE; }));
        ASSERT_TRUE(std::all_of(got.end() - 8, got.end(), [](uint8_t b) { return b == 0xEE; }));
        if (!w.ok) continue;
        ASSERT_EQ(got, want) << trial;
        ASSERT_EQ(g.has_data, w.has_data);
        ASSERT_EQ(g.left_blank, w.left_blank);
        ASSERT_EQ(g.right_blank, w.right_blank);
        ++cases;
    }
    EXPECT_GT(cases, 100000u);
}

}  // namespace
}  // namespace inkdrv::test

/*
 * Loads dither mask resources with load_dither_mask and checks the thresholds, the mask
 * description and the result codes it leaves. Two resource forms are covered: the new one, with
 * its layout and start offsets in a header, and the old one, a short header with a value count. A
 * Loader supplies the instance and state for each load, and its ink count, set beforehand, decides
 * which start offsets apply. The last test puts the built-in resources through the same path.
 */
#include "driver/halftone/refine/refine_mask.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/halftone/refine/refine_work.h"
#include "driver/resources/directory_a/directory_a.h"
#include "refine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::MaskResource;

// An instance with a state record of its own, slots freed at the end.
struct Loader {
    std::unique_ptr<REFINE_STATE_STRUCT_tag> state = std::make_unique<REFINE_STATE_STRUCT_tag>();
    REFINE_INSTANCE_STRUCT_tag inst{};
    explicit Loader(int inks = 6) {
        inst.state = state.get();
        state->ink_count = inks;
    }
    // The destructor body runs before the members go, so the state is still there while the
    // buffers are freed.
    ~Loader() { free_work_buffers(&inst); }
    int load(const std::vector<uint8_t>& r) { return load_dither_mask(&inst, r.data(), r.size()); }
};

TEST(RefineDitherMask, DotOrderFourByTwo) {
    Loader l;
    ASSERT_EQ(l.load(MaskResource(4, 2, 0, [](int x, int y) { return y * 4 + x; })), 0);
    // Layout 0 stores ranks, here 0 to 7, scaled as rank x 4080 / 7 and cut to a whole number:
    // rank 4 gives 2331. The two rows are interleaved column by column, so entry 1 is row 1,
    // column 0. The last two values repeat the first two, which is why the slot is 4 bytes larger
    // than the eight cells.
    const uint16_t want[10] = {0, 2331, 582, 2914, 1165, 3497, 1748, 4080, 0, 2331};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(l.state->mask[i], want[i]) << i;
    EXPECT_EQ(l.state->mask_info.width, 4);
    EXPECT_EQ(l.state->mask_info.height, 2);
    EXPECT_EQ(l.state->mask_info.layout, 0);
    EXPECT_EQ(l.inst.slot[SLOT_MASK].size, 4u * 2 * 2 + 4);
    // A stored 4080 gives 4079.
    Loader m;
    ASSERT_EQ(m.load(MaskResource(4, 2, 0, [](int x, int y) { return x == 1 && y == 1 ? 4080 : 0; })), 0);
    // Entry 3 is row 1, column 1 in the interleaved order.
    EXPECT_EQ(m.state->mask[3], 4079);
}

TEST(RefineDitherMask, PlainLayoutAndStartOffsetsByInkCount) {
    auto r = MaskResource(8, 4, 1, [](int x, int y) { return 100 * y + x; }, 3, -2);
    // A distinct four-ink list.
    write_le16(r.data() + 31, 5);
    write_le16(r.data() + 33, 6);
    Loader six;
    ASSERT_EQ(six.load(r), 0);
    EXPECT_EQ(six.state->mask[1], 100);  // row 1, column 0
    EXPECT_EQ(six.state->mask[2], 1);    // row 0, column 1
    // The 8 x 4 cells end at entry 31; the next two repeat entries 0 and 1.
    EXPECT_EQ(six.state->mask[32], six.state->mask[0]);
    EXPECT_EQ(six.state->mask[33], six.state->mask[1]);
    const DITHER_MASK_INFO_STRUCT_tag& i6 = six.state->mask_info;
    EXPECT_EQ(i6.start[5].dx, 3);
    EXPECT_EQ(i6.start[5].dy, -2);
    // Slots past the end of the chosen list keep a zero offset.
    EXPECT_EQ(i6.start[6].dx, 0);
    EXPECT_EQ(i6.element_size, 2);
    EXPECT_EQ(i6.form, 0x11);
    EXPECT_EQ(i6.layout, 1);
    Loader four(4);
    ASSERT_EQ(four.load(r), 0);
    EXPECT_EQ(four.state->mask_info.start[0].dx, 5);
    EXPECT_EQ(four.state->mask_info.start[0].dy, 6);
    EXPECT_EQ(four.state->mask_info.start[4].dx, 0);
    // Three inks have no list of their own: the mask still loads, with zero offsets.
    Loader three(3);
    ASSERT_EQ(three.load(r), 0);
    EXPECT_EQ(three.state->mask_info.start[0].dx, 0);
}

TEST(RefineDitherMask, NewFormRefusals) {
    const auto good = MaskResource(8, 4, 1, [](int x, int y) { return x + y; });
    // Loads a copy cut to the given size into a new Loader, so no earlier load can affect the
    // code.
    auto code = [](const std::vector<uint8_t>& r, size_t size) {
        Loader l;
        return l.load(std::vector<uint8_t>(r.begin(), r.begin() + static_cast<ptrdiff_t>(size)));
    };
    // Changes a single header byte of a resource that loads, so that byte alone explains the
    // refusal.
    auto with = [&](size_t at, uint8_t v) {
        auto r = good;
        r[at] = v;
        return code(r, r.size());
    };
    EXPECT_EQ(code(good, good.size()), 0);
    EXPECT_EQ(code(good, good.size() - 1), kResultBadTable);  // the trailing copies must be there
    EXPECT_EQ(code(good, 100), kResultBadTable);              // short header
    EXPECT_EQ(with(9, 0), kResultBadTable);                   // header form other than 1: an empty mask
    EXPECT_EQ(with(12, 6), kResultBadTable);                  // width 6
    EXPECT_EQ(with(14, 0), kResultBadTable);                  // height 0
    EXPECT_EQ(with(14, 1), kResultBadTable);                  // height 1
    EXPECT_EQ(with(22, 4), kResultBadTable);                  // 4-byte elements
    EXPECT_EQ(with(23, 2), kResultBadTable);                  // element sum 4
    EXPECT_EQ(with(11, 0x80), kResultBadTable);               // negative data offset
    EXPECT_EQ(with(10, 200), kResultBadTable);                // data past the end
    // Dot order: values outside the mask's rank range.
    Loader l;
    // Eight cells have ranks 0 to 7, so 8 is the first value past them.
    EXPECT_EQ(l.load(MaskResource(4, 2, 0, [](int x, int) { return x == 2 ? 8 : 0; })), kResultBadTable);
}

TEST(RefineDitherMask, OldFormCodes) {
    // The count written in the header and the number of values present are separate, so a resource
    // can claim more than it holds. The remainder by 4081 keeps the values within 0..4080.
    auto old_form = [](int32_t count, size_t values) {
        std::vector<uint8_t> r(16 + 2 * values, 0);
        r[0] = '0'; r[1] = '1'; r[2] = '2'; r[3] = '3';
        write_le32(r.data() + 4, static_cast<uint32_t>(count));
        for (size_t i = 0; i < values; ++i) write_le16(r.data() + 16 + 2 * i, static_cast<uint32_t>(i % 4081));
        return r;
    };
    {
        Loader l;
        // The count is 256 x 256 cells plus the two trailing values.
        ASSERT_EQ(l.load(old_form(65538, 65538)), 0);
        EXPECT_EQ(l.state->mask_info.width, 256);
        EXPECT_EQ(l.state->mask_info.height, 256);
        EXPECT_EQ(l.state->mask_info.form, 3);
        EXPECT_EQ(l.state->mask_info.start[6].dx, 192);
        EXPECT_EQ(l.state->mask_info.start[6].dy, 96);
        // The last value is the resource's own, 65537 % 4081 = 241; a copy of entry 1 would be 1.
        EXPECT_EQ(l.state->mask[65537], 65537 % 4081);
        // The slot has room for the larger old mask, 131074 values of 2 bytes, even when the
        // smaller one is loaded.
        EXPECT_EQ(l.inst.slot[SLOT_MASK].size, 262148u);
    }
    {
        Loader l(4);
        ASSERT_EQ(l.load(old_form(131074, 131074)), 0);
        EXPECT_EQ(l.state->mask_info.width, 512);
        EXPECT_EQ(l.state->mask_info.start[1].dy, 36);
    }
    Loader l;
    // A count above 131074 has a code of its own, and it wins although the values are missing too.
    // The counts in the next two cases are below that limit but fit neither mask size.
    EXPECT_EQ(l.load(old_form(131075, 4)), kRefineMaskCount);
    EXPECT_EQ(l.load(old_form(65537, 65537)), kResultBadTable);
    EXPECT_EQ(l.load(old_form(-5, 4)), kResultBadTable);
    EXPECT_EQ(l.load(old_form(65538, 100)), kResultBadTable);  // values past the end
    // Unlike the new form with three inks, the old form refuses an ink count it has no offsets
    // for.
    Loader five(5);
    EXPECT_EQ(five.load(old_form(65538, 65538)), kResultBadTable);
    std::vector<uint8_t> junk(200, 0x41);
    EXPECT_EQ(l.load(junk), kRefineMaskForm);
    auto v2 = MaskResource(8, 4, 1, [](int, int) { return 0; });
    v2[8] = 2;  // a new-form signature with another version goes to the old reader
    EXPECT_EQ(l.load(v2), kRefineMaskForm);
    // No data at all is answered with the code for an unknown form.
    EXPECT_EQ(load_dither_mask(&l.inst, nullptr, 0), kRefineMaskForm);
}

// The built-in masks load as the band halftoners need them: plain 16-bit
// thresholds in row pairs, every value 0..4080, 4080 once, the trailing
// copies, and the start offsets of the six-ink list.
TEST(RefineDitherMask, BuiltInMasks) {
    // The two positions are the expected start offsets of slots 0 and 2.
    const struct {
        int id, w, h;
        DITHER_POS_STRUCT_tag first, third;
    } masks[] = {
        {701, 512, 512, {256, 64}, {328, 320}},
        {702, 512, 256, {256, 32}, {328, 160}},
        {703, 1024, 256, {128, 160}, {384, 96}},
        {704, 256, 512, {64, 320}, {192, 192}},
    };
    for (const auto& m : masks) {
        const ResourceBlob blob = find_resource(m.id);
        ASSERT_NE(blob.data, nullptr) << m.id;
        Loader l;
        ASSERT_EQ(load_dither_mask(&l.inst, blob.data, blob.size), 0) << m.id;
        const DITHER_MASK_INFO_STRUCT_tag& info = l.state->mask_info;
        EXPECT_EQ(info.width, m.w);
        EXPECT_EQ(info.height, m.h);
        EXPECT_EQ(info.layout, 1);
        EXPECT_EQ(info.start[0].dx, m.first.dx);
        EXPECT_EQ(info.start[0].dy, m.first.dy);
        EXPECT_EQ(info.start[2].dx, m.third.dx);
        EXPECT_EQ(info.start[2].dy, m.third.dy);
        const size_t n = static_cast<size_t>(m.w) * m.h;
        std::vector<int> seen(4081, 0);
        for (size_t i = 0; i < n; ++i) {
            // The bound is asserted before the value is used as an index into the 4081 counters.
            ASSERT_LE(l.state->mask[i], 4080);
            ++seen[l.state->mask[i]];
        }
        // A missing value would make two neighbouring ink amounts print the same dots wherever
        // amounts are compared with these thresholds.
        for (int v = 0; v <= 4080; ++v) ASSERT_GT(seen[static_cast<size_t>(v)], 0) << m.id << " value " << v;
        EXPECT_EQ(seen[4080], 1);
        EXPECT_EQ(l.state->mask[n], l.state->mask[0]);
        EXPECT_EQ(l.state->mask[n + 1], l.state->mask[1]);
        // Entry 1 is row 1, column 0 of the resource's first row pair.
        EXPECT_EQ(l.state->mask[1], read_le16(blob.data + 128 + 2));
    }
}

}  // namespace
}  // namespace inkdrv::refine

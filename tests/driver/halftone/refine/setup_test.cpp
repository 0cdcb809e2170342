/*
 * Tests the setup side of the halftone engine, partly by direct calls on hand-filled structures
 * and partly by driving an instance through its entry points with the Engine fixture. An instance
 * is created from print parameters and colour LUTs and then loaded step by step: step 1 takes no
 * resource, step 2 a mask, step 3 a dot-size table. Between steps e.next carries the id of the
 * resource wanted next, or -1 where loading ends. State, LUTs, error lines and mask live in slots
 * that have to be released whichever step fails. The last two tests check a band's parameters and
 * row pointers before halftoning.
 */
#include "driver/halftone/refine/refine_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/halftone/refine/refine_band.h"
#include "driver/halftone/refine/refine_lut.h"
#include "driver/halftone/refine/refine_random.h"
#include "engine_fixture.h"

namespace inkdrv::refine {
namespace {

using testing::Engine;
using testing::Mask16;
using testing::MaskResource;
using testing::Params;
using testing::Ready;
using testing::SmbRamp;

// Equal resolutions give mode 0, except 720 x 720, which has mode 5 to itself. Otherwise the ratio
// decides: 2:1 gives 2, 4:1 gives 3, 1:2 gives 1 and 3:1 gives 4. The remaining pairs give 6, so
// 720 x 2880 (1:4) is not treated as a mirrored 4:1. Modes 4 and 6 have no mask id.
TEST(RefineSetup, ResolutionModesAndMasks) {
    const struct {
        int h, v, mode, mask;
    } cases[] = {
        {720, 720, 5, 702},  {360, 360, 0, 701},   {1440, 1440, 0, 701}, {1440, 720, 2, 702}, {2880, 1440, 2, 702},
        {2880, 720, 3, 703}, {360, 720, 1, 704},   {720, 1440, 1, 704},  {2160, 720, 4, -1},  {1000, 720, 6, -1},
        {720, 2880, 6, -1},  {360, 120, 4, -1},  {500, 360, 6, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refine_mode_of(c.h, c.v), c.mode) << c.h << "x" << c.v;
        // Uses the expected mode, not the computed one, so a wrong mode does not also show up as a
        // wrong mask id.
        EXPECT_EQ(refine_mask_id(c.mode), c.mask) << c.h << "x" << c.v;
    }
    // Indexed by ink kind. Different kinds may share a count: 1 and 5 both give 4, 4 and 6 both
    // give 7. Kind 7 has no count and answers -1, as a negative kind does.
    const int inks[8] = {1, 4, 3, 6, 7, 4, 7, -1};
    for (int kind = 0; kind < 8; ++kind) EXPECT_EQ(refine_ink_count(kind), inks[kind]) << kind;
    EXPECT_EQ(refine_ink_count(-1), -1);
}

TEST(RefineSetup, StepOneThroughTheEntryPoints) {
    const struct {
        // code and next go together: an accepted pair names the mask that step 2 must supply, a
        // refused one leaves -1.
        int h, v, code, next, mode;
    } cases[] = {
        {720, 720, 0, 702, 5}, {1440, 720, 0, 702, 2}, {2880, 720, 0, 703, 3},
        {360, 720, 0, 704, 1}, {360, 360, 0, 701, 0},  {2160, 720, kResultBadTable, -1, 4},  // refused after building
    };
    for (const auto& c : cases) {
        Engine e;
        ASSERT_EQ(e.create(Params(c.h, c.v)), 0);
        EXPECT_EQ(e.step_null(), c.code) << c.h << "x" << c.v;
        EXPECT_EQ(e.next, c.next);
        // Holds for the refused 2160 x 720 as well: the mode is stored and the tables are built
        // before the refusal is returned.
        EXPECT_EQ(e.state()->mode, c.mode);
        EXPECT_EQ(e.state()->ink_count, 6);
        EXPECT_NE(e.state()->curve[255], 0);            // the curve was built
        EXPECT_EQ(e.state()->pre_pairs[7].index, 1);     // and the pre-tables
        // The counter reads 1 in the refused case too, so a failed step 1 still counts as taken.
        EXPECT_EQ(e.inst()->load_step, 1);
    }
    Engine odd;
    ASSERT_EQ(odd.create(Params(1000, 720)), 0);
    EXPECT_EQ(odd.step_null(), kResultBadTable);
    EXPECT_EQ(odd.state()->mode, 6);
    Engine seven;
    auto p = Params(720, 720);
    // Create lets ink kind 7 through although it has no ink count; step 1 is where it is refused.
    p.ink_kind = 7;
    ASSERT_EQ(seven.create(p), 0);
    EXPECT_EQ(seven.step_null(), kResultBadTable);
}

// A byte value is filed under the last node not above it, with a threshold that falls as the value
// nears the next node: 255 * (next - v) / (next - node), rounded down. For 7 between 5 and 10 that
// is 255 * 3 / 5 = 153, for 4 between 0 and 5 it is 255 * 1 / 5 = 51. A value on a node gets 255,
// and so does 255 itself, which has no next node.
TEST(RefineSetup, PreTables) {
    REFINE_STATE_STRUCT_tag s{};
    uint8_t nodes[64];
    for (int i = 0; i < 64; ++i) nodes[i] = static_cast<uint8_t>(LUT_NODE_POSITIONS[i]);
    refine_build_pre_tables(&s, nodes);
    const struct {
        int v, index, threshold;
    } cases[] = {{0, 0, 255}, {5, 1, 255}, {7, 1, 153}, {4, 0, 51}, {252, 61, 127}, {254, 62, 127}, {255, 63, 255}};
    for (const auto& c : cases) {
        // The result is kept in two layouts, as separate arrays and as an array of pairs, and the
        // two have to agree.
        EXPECT_EQ(s.pre_table.index[c.v], c.index) << c.v;
        EXPECT_EQ(s.pre_table.threshold[c.v], c.threshold) << c.v;
        EXPECT_EQ(s.pre_pairs[c.v].index, c.index) << c.v;
        EXPECT_EQ(s.pre_pairs[c.v].threshold, c.threshold) << c.v;
    }
    // The nodes 0, 5, 10 of the worked example.
    uint8_t small_nodes[64] = {0, 5, 10};
    // The filler nodes run from 19 to 199, which keeps the list strictly rising and within a byte.
    // They do not affect value 7, whose neighbours are 5 and 10.
    for (int i = 3; i < 64; ++i) small_nodes[i] = static_cast<uint8_t>(10 + i * 3);
    refine_build_pre_tables(&s, small_nodes);
    EXPECT_EQ(s.pre_table.index[7], 1);
    EXPECT_EQ(s.pre_table.threshold[7], 153);
}

TEST(RefineSetup, DotSizeTableId) {
    COLOR_LUT_STRUCT_tag d{};
    // An id in the descriptor wins. With -1 there the lookup turns to the data header, and without
    // a header the answer stays -1.
    d.smb_id = 231;
    EXPECT_EQ(refine_smb_id(&d), 231);
    d.smb_id = -1;
    EXPECT_EQ(refine_smb_id(&d), -1);
    const struct {
        // Byte 0 gives the header's size, and the value at byte 4 decides where the 16-bit id
        // sits: at byte 6 for 1, byte 16 for 2 and byte 20 for 3. The size has to cover both bytes
        // of the id, so the smallest sizes that work are 8, 18 and 22.
        std::vector<uint8_t> header;
        int id;
    } cases[] = {
        {{8, 0, 0, 0, 1, 0, 214, 0}, 214},
        {{7, 0, 0, 0, 1, 0, 214, 0}, -1},  // the id lies beyond the header's size
        {{18, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 230, 0}, 230},
        {{17, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 230, 0}, -1},
        {{22, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, -1},  // i16 -1
        {{22, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 240, 0}, 240},
        {{21, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 240, 0}, -1},
        {{40, 0, 0, 0, 4, 0, 1, 1}, -1},
        {{3, 0, 0, 0, 1, 0, 1, 1}, -1},
    };
    for (const auto& c : cases) {
        // smb_id is still -1 from above, which is what makes the header count. The descriptor
        // borrows the vector's storage, so the case has to outlive the call.
        d.data_header = c.header.data();
        EXPECT_EQ(refine_smb_id(&d), c.id) << int(c.header[0]) << "/" << int(c.header[4]);
    }
}

TEST(RefineSetup, LoadToReadyWithOneAndTwoLuts) {
    Engine one;
    Ready(one, Params(720, 720));
    EXPECT_EQ(one.inst()->ready, 1);
    // With one LUT the second entry is an alias of the first, as pointer and as descriptor, so
    // reading through either index finds the same table.
    EXPECT_EQ(one.state()->lut[0], one.state()->lut[1]);
    EXPECT_EQ(std::memcmp(&one.inst()->lut_desc[0], &one.inst()->lut_desc[1], sizeof(COLOR_LUT_STRUCT_tag)), 0);
    EXPECT_EQ(one.inst()->lut_desc[1].nodes[0], 64);
    EXPECT_EQ(one.state()->mask_info.width, 16);
    EXPECT_EQ(one.state()->smb_cum[511].small, 4080);
    // Sizes: state, one LUT, 14 error lines of ((257 + 60) & ~3) + 4 words,
    // the 16 x 16 mask.
    EXPECT_EQ(refine_err_line_words(257), 320u);
    EXPECT_EQ(one.inst()->slot[SLOT_LINES].size, 14u * 320 * 4);
    // The reported size is the sum of the four slots. The mask takes 2 bytes a cell and 4 more: 16
    // * 16 * 2 + 4 = 516.
    EXPECT_EQ(Refine_HalftoneMemSize(one.handle),
              static_cast<int>(sizeof(REFINE_STATE_STRUCT_tag) + kLutBlockBytes + 14 * 320 * 4 + 16 * 16 * 2 + 4));
    const REFINE_ERR_LINES_STRUCT_tag& err = one.state()->err;
    EXPECT_EQ(err.line[7], err.base + 30);            // medium, slot 0: memory line 0
    EXPECT_EQ(err.line[0], err.base + 320 + 30);      // small, slot 0: memory line 1
    EXPECT_EQ(err.line[13], err.base + 12 * 320 + 30);
    EXPECT_EQ(err.line[6], err.base + 13 * 320 + 30);

    Engine two;
    two.two_luts = true;
    Ready(two, Params(1440, 720));
    // Two LUTs lie in one block, the second directly behind the first.
    EXPECT_EQ(two.state()->lut[1], two.state()->lut[0] + kLutBlockBytes);
    EXPECT_EQ(two.inst()->lut_count, 2);

    // Unlock clears the pointers, Lock restores them.
    EXPECT_EQ(Refine_HalftoneUnlock(two.handle), 0);
    for (const WORK_STRUCT_tag& s : two.inst()->slot) EXPECT_EQ(s.pointer, nullptr);
    EXPECT_EQ(Refine_HalftoneLock(two.handle), 0);
    // Slots 0-3 can be locked again because they kept their handles; slot 4 holds no block and
    // stays null.
    for (int k = 0; k < 4; ++k) EXPECT_NE(two.inst()->slot[k].pointer, nullptr);
    EXPECT_EQ(two.inst()->slot[4].pointer, nullptr);
    // A fourth step is refused, and the instance is no longer ready.
    EXPECT_EQ(two.step_null(), kResultBadTable);
    EXPECT_EQ(two.inst()->ready, 0);
}

// Seeding has to come before the refusal is returned and must not depend on the resolution, so
// both instances give the same first word. Drawing a word moves the generator on, so each state is
// read once.
TEST(RefineSetup, SeededRightAfterStepOne) {
    Engine ok;
    ASSERT_EQ(ok.create(Params(720, 720)), 0);
    ASSERT_EQ(ok.step_null(), 0);
    EXPECT_EQ(random_word(&ok.state()->mt), 1067595299u);
    Engine refused;  // step 1 fails after the state exists: seeded all the same
    ASSERT_EQ(refused.create(Params(2160, 720)), 0);
    ASSERT_EQ(refused.step_null(), kResultBadTable);
    EXPECT_EQ(random_word(&refused.state()->mt), 1067595299u);
}

TEST(RefineSetup, CreateRefusals) {
    // Runs one create on accepted parameters after a single edit, so the answer can be put down to
    // that edit. A fresh Engine per call keeps the cases apart.
    auto code = [](auto&& edit, bool null_lut = false) {
        Engine e;
        auto p = Params(720, 720);
        edit(p);
        if (null_lut) {
            // The second LUT is present, which shows that it cannot stand in for a missing first
            // one.
            const COLOR_LUT_STRUCT_tag* luts[2] = {nullptr, &e.lut1.desc};
            return Refine_HalftoneCreate(&p, luts, nullptr, &e.next, &e.handle);
        }
        return e.create(p);
    };
    EXPECT_EQ(code([](auto&) {}), 0);
    EXPECT_EQ(code([](auto&) {}, true), kResultUnsupported);
    for (int kind : {0, 3, 4, 7, -1}) EXPECT_EQ(code([&](auto& p) { p.color_kind = kind; }), kResultUnsupported) << kind;
    EXPECT_EQ(code([](auto& p) { p.color_kind = 2; }), 0);
    // Ink kinds 0 and 5 do have ink counts, 1 and 4, yet create refuses them: having a count is
    // not enough.
    EXPECT_EQ(code([](auto& p) { p.ink_kind = 0; }), kResultUnsupported);
    EXPECT_EQ(code([](auto& p) { p.ink_kind = 5; }), kResultUnsupported);
    EXPECT_EQ(code([](auto& p) { p.bits_per_dot = 3; }), kResultUnsupported);
    // Create accepts one bit per dot, although Process refuses such an instance later.
    EXPECT_EQ(code([](auto& p) { p.bits_per_dot = 1; }), 0);
    EXPECT_EQ(code([](auto& p) { p.line_width = -1; }), kResultUnsupported);
    EXPECT_EQ(code([](auto& p) { p.line_width = kMaxLineWidth + 1; }), kResultUnsupported);
}

// Process answers kResultBadTable until the load steps have finished, and
// for good after a failed one; one bit per dot is refused whatever the state.
TEST(RefineSetup, ProcessNeedsAReadyInstance) {
    std::vector<uint8_t> row(3 * 64, 128), plane(6 * 64, 0);
    // Both lines share one input row and one output area, which will do because every call in this
    // test is refused.
    const uint8_t* in[4] = {row.data(), row.data(), nullptr, nullptr};
    uint8_t* out[2] = {plane.data(), plane.data()};
    auto process = [&](void* h) { return Refine_HalftoneProcess(h, in, out, 64, 0, 32, 0, 2, 0, 0, nullptr); };

    Engine e;
    ASSERT_EQ(e.create(Params(720, 720)), 0);
    EXPECT_EQ(process(e.handle), kResultBadTable);
    ASSERT_EQ(e.step_null(), 0);
    EXPECT_EQ(process(e.handle), kResultBadTable);
    ASSERT_EQ(e.step(Mask16()), 0);
    // Two steps are not enough, as the dot-size table is still to come.
    EXPECT_EQ(process(e.handle), kResultBadTable);

    Engine failed;
    ASSERT_EQ(failed.create(Params(720, 720)), 0);
    ASSERT_EQ(failed.step_null(), 0);
    // 64 bytes of 7 do not form a mask resource. The failure also withdraws the id of the next
    // one.
    EXPECT_EQ(failed.step(std::vector<uint8_t>(64, 7)), kRefineMaskForm);
    EXPECT_EQ(failed.next, -1);
    EXPECT_EQ(failed.step(SmbRamp()), 0);  // a later step still runs ...
    EXPECT_EQ(process(failed.handle), kResultBadTable);  // ... but the instance never becomes ready

    Engine one_bit;
    auto p = Params(1440, 720);
    p.bits_per_dot = 1;
    ASSERT_EQ(one_bit.create(p), 0);
    // No load step has run, so readiness alone would give kResultBadTable. The different code
    // shows that the bit depth is checked first.
    EXPECT_EQ(process(one_bit.handle), kResultUnsupported);
    EXPECT_EQ(Refine_HalftoneProcess(nullptr, in, out, 64, 0, 32, 0, 2, 0, 0, nullptr), kResultUnsupported);
}

TEST(RefineSetup, StepTwoNeedsADotSizeTableId) {
    Engine e;
    // Without this id step 2 cannot name the table that step 3 must load, so the step fails
    // although its mask is good.
    e.lut0.desc.smb_id = -1;
    ASSERT_EQ(e.create(Params(720, 720)), 0);
    ASSERT_EQ(e.step_null(), 0);
    EXPECT_EQ(e.step(Mask16()), kResultBadTable);
    // One bit per dot: no id ends the loading after step 2.
    Engine one_bit;
    one_bit.lut0.desc.smb_id = -1;
    auto p = Params(1440, 720);
    p.bits_per_dot = 1;
    ASSERT_EQ(one_bit.create(p), 0);
    ASSERT_EQ(one_bit.step_null(), 0);
    EXPECT_EQ(one_bit.step(Mask16()), 0);
    // Here -1 comes with a result of 0 and means that loading is finished, not that it failed.
    EXPECT_EQ(one_bit.next, -1);
}

// Destroy after a failed step frees every slot the steps allocated (the
// sanitizers' leak check sees what is left).
TEST(RefineSetup, DestroyAfterFailedSteps) {
    {
        // Each block gives its Engine a scope of its own, so the instance is torn down in the
        // state the failure left it in.
        Engine e;
        ASSERT_EQ(e.create(Params(1000, 720)), 0);
        ASSERT_EQ(e.step_null(), kResultBadTable);
        EXPECT_GT(Refine_HalftoneMemSize(e.handle), 2000000);
    }
    {
        Engine e;
        e.lut0.desc.dot_gain_b = 150;  // the LUT build fails after slots 0-2
        ASSERT_EQ(e.create(Params(720, 720)), 0);
        ASSERT_EQ(e.step_null(), kResultBadTable);
    }
    {
        Engine e;  // the mask fails after its slot was allocated
        ASSERT_EQ(e.create(Params(720, 720)), 0);
        ASSERT_EQ(e.step_null(), 0);
        // Both mask rows read 0, 1, 2, 9. Bad content gives kResultBadTable, while bytes that are
        // no mask at all give kRefineMaskForm.
        ASSERT_EQ(e.step(MaskResource(4, 2, 0, [](int x, int) { return x == 3 ? 9 : x; })), kResultBadTable);
        EXPECT_NE(e.inst()->slot[SLOT_MASK].handle, nullptr);
    }
    {
        Engine e;
        ASSERT_EQ(e.create(Params(720, 720)), 0);
        ASSERT_EQ(e.step_null(), 0);
        ASSERT_EQ(e.step(Mask16()), 0);
        // Fails at the last step, with state, LUT, error lines and mask already held.
        ASSERT_EQ(e.step(testing::SmbTable3([](int) { return SMB_STRUCT_tag{4000, 4000, 0}; })), kSmbBadValues);
    }
    // Destroying a null handle counts as success, whereas Process refuses one.
    EXPECT_EQ(Refine_HalftoneDestroy(nullptr), 0);
}

// The band rules, in order: each case changes one band word of an accepted
// band.
TEST(RefineBandCheck, Rules) {
    // Eight bytes are far too few for some of the widths below, so the check must not go through
    // these pointers; being non-null is what counts.
    std::vector<uint8_t> row(8), plane(8);
    const uint8_t* in[4] = {row.data(), row.data(), nullptr, nullptr};
    uint8_t* out[2] = {plane.data(), plane.data()};
    auto base = [&] {
        REFINE_STATE_STRUCT_tag s{};
        s.ink_count = 6;
        s.mode = 5;
        REFINE_BAND_STRUCT_tag& b = s.band;
        // x0 + width may reach the limit but not pass it: from x0 20 a width of 81 gives 101 and
        // is accepted, 82 is refused. The huge cases wrap in 32 bits to sums that would fit, such
        // as 0xFFFFFFF0 + 50 = 34, so comparing the plain sum is not enough.
        b.width_limit = 101;
        b.bits_per_dot = 2;
        // From 1 up, code n at two bits wants x0 to be a multiple of n + 1: 20 will do for 3, but
        // 7 needs 24 and 15 needs 32. The first dot is held to the same spacing, so code 1 takes 2
        // but not 1.
        b.repeat_code = 0;
        b.rows = in;
        b.out = out;
        // A byte holds 8 / bits dots, so the first dot runs from 0 to 3 at two bits and from 0 to
        // 7 at one.
        b.first_dot = 0;
        b.width = 50;
        b.x0 = 20;
        // Two lines need both rows and both planes. One line can do without the second of each,
        // unless second_line is set, which makes out[1] necessary again.
        b.lines = 2;
        return s;
    };
    // One bit per dot reverses two rules: it is accepted with repeat code 2 and mode 4, which are
    // both refused at two bits, and refused with mode 5 or repeat code 0.
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; pointer arrays that must
        // outlive the edit are static inside them.
        void (*edit)(REFINE_STATE_STRUCT_tag&);
        int code;
    } cases[] = {
        {"accepted", [](REFINE_STATE_STRUCT_tag&) {}, 0},
        {"limit + 0", [](REFINE_STATE_STRUCT_tag& s) { s.band.width = 81; }, 0},
        {"limit + 1", [](REFINE_STATE_STRUCT_tag& s) { s.band.width = 82; }, kResultUnsupported},
        {"huge x0", [](REFINE_STATE_STRUCT_tag& s) { s.band.x0 = 0xFFFFFFF0u; }, kResultUnsupported},
        {"huge width", [](REFINE_STATE_STRUCT_tag& s) { s.band.width = 0xFFFFFFF0u; }, kResultUnsupported},
        {"x0 -1", [](REFINE_STATE_STRUCT_tag& s) { s.band.x0 = 0xFFFFFFFFu; s.band.width = 1; }, kResultUnsupported},
        {"x0 -2^31", [](REFINE_STATE_STRUCT_tag& s) { s.band.x0 = 0x80000000u; s.band.width = 0x80000010u; }, kResultUnsupported},
        {"width 0", [](REFINE_STATE_STRUCT_tag& s) { s.band.width = 0; }, kResultUnsupported},
        {"width 1", [](REFINE_STATE_STRUCT_tag& s) { s.band.width = 1; }, 0},
        {"ink count 4", [](REFINE_STATE_STRUCT_tag& s) { s.ink_count = 4; }, kResultUnsupported},
        {"repeat 2", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 2; }, kResultUnsupported},
        {"repeat 4", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 4; }, kResultUnsupported},
        {"repeat -2", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = -2; }, kResultUnsupported},
        {"repeat -1, first dot 3", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = -1; s.band.first_dot = 3; }, 0},
        {"repeat 1, first dot 2", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 1; s.band.first_dot = 2; }, 0},
        {"repeat 1, first dot 1", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 1; s.band.first_dot = 1; }, kResultUnsupported},
        {"repeat 1, odd x0", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 1; s.band.x0 = 21; }, kResultUnsupported},
        {"repeat 3, first dot 2", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 3; s.band.first_dot = 2; }, kResultUnsupported},
        {"repeat 3, x0 20", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 3; }, 0},
        {"repeat 3, x0 22", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 3; s.band.x0 = 22; }, kResultUnsupported},
        {"repeat 7, x0 24", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 7; s.band.x0 = 24; }, 0},
        {"repeat 7, x0 20", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 7; }, kResultUnsupported},
        {"repeat 15, x0 32", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 15; s.band.x0 = 32; }, 0},
        {"repeat 15, x0 24", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 15; s.band.x0 = 24; }, kResultUnsupported},
        {"repeat 15, first dot 1", [](REFINE_STATE_STRUCT_tag& s) { s.band.repeat_code = 15; s.band.x0 = 32; s.band.first_dot = 1; }, kResultUnsupported},
        {"second-line flag 2", [](REFINE_STATE_STRUCT_tag& s) { s.band.second_line = 2; }, kResultUnsupported},
        {"second-line flag -1", [](REFINE_STATE_STRUCT_tag& s) { s.band.second_line = -1; }, kResultUnsupported},
        {"mode 4", [](REFINE_STATE_STRUCT_tag& s) { s.mode = 4; }, kResultUnsupported},
        {"mode 6", [](REFINE_STATE_STRUCT_tag& s) { s.mode = 6; }, kResultUnsupported},
        {"mode 0", [](REFINE_STATE_STRUCT_tag& s) { s.mode = 0; }, 0},
        {"1 bit, repeat 2, mode 4", [](REFINE_STATE_STRUCT_tag& s) { s.band.bits_per_dot = 1; s.band.repeat_code = 2; s.band.x0 = 21; s.mode = 4; s.band.first_dot = 7; }, 0},
        {"1 bit, repeat 2, mode 5", [](REFINE_STATE_STRUCT_tag& s) { s.band.bits_per_dot = 1; s.band.repeat_code = 2; s.band.x0 = 21; }, kResultUnsupported},
        {"1 bit, repeat 0", [](REFINE_STATE_STRUCT_tag& s) { s.band.bits_per_dot = 1; s.mode = 4; }, kResultUnsupported},
        {"1 bit, first dot 8", [](REFINE_STATE_STRUCT_tag& s) { s.band.bits_per_dot = 1; s.band.repeat_code = 2; s.band.x0 = 21; s.mode = 4; s.band.first_dot = 8; }, kResultUnsupported},
        {"3 bits", [](REFINE_STATE_STRUCT_tag& s) { s.band.bits_per_dot = 3; }, kResultUnsupported},
        {"no lines", [](REFINE_STATE_STRUCT_tag& s) { s.band.lines = 0; }, kResultUnsupported},
        {"three lines", [](REFINE_STATE_STRUCT_tag& s) { s.band.lines = 3; }, kResultUnsupported},
        {"first dot 4", [](REFINE_STATE_STRUCT_tag& s) { s.band.first_dot = 4; }, kResultUnsupported},
        {"first dot -1", [](REFINE_STATE_STRUCT_tag& s) { s.band.first_dot = -1; }, kResultUnsupported},
        {"no in[0]", [](REFINE_STATE_STRUCT_tag& s) { static const uint8_t* none[4] = {}; s.band.rows = none; }, kResultUnsupported},
        {"no out[1], two lines", [](REFINE_STATE_STRUCT_tag& s) { static uint8_t* one[2] = {reinterpret_cast<uint8_t*>(&s), nullptr}; s.band.out = one; }, kResultUnsupported},
        {"no out[1], one line", [](REFINE_STATE_STRUCT_tag& s) { static uint8_t* one[2] = {reinterpret_cast<uint8_t*>(&s), nullptr}; s.band.out = one; s.band.lines = 1; }, 0},
        {"no out[1], one line, flag 1", [](REFINE_STATE_STRUCT_tag& s) { static uint8_t* one[2] = {reinterpret_cast<uint8_t*>(&s), nullptr}; s.band.out = one; s.band.lines = 1; s.band.second_line = 1; }, kResultUnsupported},
        {"no in[1], one line", [](REFINE_STATE_STRUCT_tag& s) { static uint8_t b = 0; static const uint8_t* rows[4] = {&b, nullptr, nullptr, nullptr}; s.band.rows = rows; s.band.lines = 1; }, 0},
        {"no in[1], two lines", [](REFINE_STATE_STRUCT_tag& s) { static uint8_t b = 0; static const uint8_t* rows[4] = {&b, nullptr, nullptr, nullptr}; s.band.rows = rows; }, kResultUnsupported},
    };
    for (const auto& c : cases) {
        REFINE_STATE_STRUCT_tag s = base();
        c.edit(s);
        EXPECT_EQ(refine_check_band(&s), c.code) << c.what;
    }
}

TEST(RefineBandCheck, RowsForTheHalftoner) {
    // The rows are told apart by address, so their values do not matter.
    const uint8_t r0 = 0, r1 = 0, s0 = 0, s1 = 0;
    const uint8_t* in[4] = {&r0, &r1, &s0, &s1};
    const uint8_t* rows[4];
    // With a first argument of 1 the last two places repeat the input rows; with 2 they come from
    // in[2] and in[3]. When there is one line, the first row of each pair also fills the second
    // place.
    ASSERT_EQ(refine_assemble_rows(1, in, 2, rows), 0);
    EXPECT_EQ(rows[0], &r0); EXPECT_EQ(rows[1], &r1); EXPECT_EQ(rows[2], &r0); EXPECT_EQ(rows[3], &r1);
    ASSERT_EQ(refine_assemble_rows(1, in, 1, rows), 0);
    EXPECT_EQ(rows[1], &r0); EXPECT_EQ(rows[2], &r0); EXPECT_EQ(rows[3], &r0);
    ASSERT_EQ(refine_assemble_rows(2, in, 2, rows), 0);
    EXPECT_EQ(rows[2], &s0); EXPECT_EQ(rows[3], &s1);
    ASSERT_EQ(refine_assemble_rows(2, in, 1, rows), 0);
    EXPECT_EQ(rows[1], &r0); EXPECT_EQ(rows[2], &s0); EXPECT_EQ(rows[3], &s0);
    const uint8_t* no_selectors[4] = {&r0, &r1, nullptr, nullptr};
    EXPECT_EQ(refine_assemble_rows(2, no_selectors, 1, rows), kResultUnsupported);
    const uint8_t* one_selector[4] = {&r0, &r1, &s0, nullptr};
    // For one line in[3] is not needed, so its absence passes; two lines make it necessary.
    EXPECT_EQ(refine_assemble_rows(2, one_selector, 1, rows), 0);
    EXPECT_EQ(refine_assemble_rows(2, one_selector, 2, rows), kResultUnsupported);
    EXPECT_EQ(refine_assemble_rows(3, in, 2, rows), kResultBadTable);
}

}  // namespace
}  // namespace inkdrv::refine

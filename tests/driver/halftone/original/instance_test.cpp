// The engine instance through its entry points: creation's ordered checks and
// mode choice, the ids each load asks for, failures at every stage, the span
// check, the size of the working memory, lock and unlock.
#include "original_fixture.h"

namespace {

using namespace original_test;
using namespace inkdrv;
using namespace inkdrv::original;

// A node list this short serves the tests that stop after creation; the tests that go on to load
// build their LUT from builtin_nodes() instead.
std::vector<uint8_t> two_nodes() {
    return {0, 255};
}

// The four grid arguments are ignored because creation and table loading are judged by return
// codes, ids and sizes, not by ink. The test that looks at output dots passes its own function
// returning 255.
int zero_ink(int, int, int, int) {
    return 0;
}

// After a successful creation the handle here is already destroyed, so a caller may look at rc and
// first_id but must not pass the handle on.
struct CreateResult {
    int rc;
    int first_id;
    void* handle;
};

// Runs one creation and gives the instance back at once, so a table of cases can be walked without
// any clean-up in the caller.
CreateResult try_create(const HALFTONE_PARAM_STRUCT_tag* p, const COLOR_LUT_STRUCT_tag* const* luts,
                        const void* reserved = nullptr) {
    // The start values are ones creation would not leave behind: 12345 is no table id used here
    // and the handle is a non-null dummy. A field that creation failed to write would therefore
    // show up.
    CreateResult r{-1, 12345, reinterpret_cast<void*>(1)};
    r.rc = Original_HalftoneCreate(p, luts, reserved, &r.first_id, &r.handle);
    if (r.rc == 0) {
        EXPECT_EQ(Original_HalftoneDestroy(r.handle), 0);
    } else {
        // Since the handle started out non-null, finding null here proves that a failing creation
        // clears it, even when the parameter or LUT pointer was null.
        EXPECT_EQ(r.handle, nullptr);
    }
    return r;
}

// Most rows carry a single fault against an otherwise good call, which ties the code returned to
// one check. Rows with several faults pin the order, because the code that comes back belongs to
// the check that ran first.
TEST(Create, ChecksInOrder) {
    Lut lut4(4, two_nodes(), zero_ink);
    Lut lut6(6, two_nodes(), zero_ink);
    Lut lut8(8, two_nodes(), zero_ink);
    const COLOR_LUT_STRUCT_tag* luts4[2] = {&lut4.desc, nullptr};
    const COLOR_LUT_STRUCT_tag* luts6[2] = {&lut6.desc, nullptr};
    const COLOR_LUT_STRUCT_tag* luts8[2] = {&lut8.desc, nullptr};
    // The second entry is valid on purpose: a usable descriptor in slot 1 does not make up for a
    // null one in slot 0.
    const COLOR_LUT_STRUCT_tag* no_first[2] = {nullptr, &lut4.desc};
    const COLOR_LUT_STRUCT_tag* mixed[2] = {&lut4.desc, &lut6.desc};
    // Only the address matters, as a non-null reserved pointer.
    const int anything = 0;

    const HALFTONE_PARAM_STRUCT_tag good = make_param(5, 2, 360, 360, 100);
    // Copies the good parameters before changing them, so no variant inherits a change from
    // another.
    auto with = [&](auto change) {
        HALFTONE_PARAM_STRUCT_tag p = good;
        change(p);
        return p;
    };
    const HALFTONE_PARAM_STRUCT_tag code2 = with([](auto& p) { p.halftone_code = 2; });
    const HALFTONE_PARAM_STRUCT_tag ink4 = with([](auto& p) { p.ink_kind = 4; });
    const HALFTONE_PARAM_STRUCT_tag ink3 = with([](auto& p) { p.ink_kind = 3; });
    const HALFTONE_PARAM_STRUCT_tag ink5_mono = with([](auto& p) { p.color_kind = 0; });
    const HALFTONE_PARAM_STRUCT_tag ink0_colour = with([](auto& p) { p.ink_kind = 0; });
    const HALFTONE_PARAM_STRUCT_tag halving_untagged = with([](auto& p) { p.repeat_code = -1; });
    // Together with the variants around it this fixes the rule for negative repeat codes: -1
    // passes only when the tag is present, and -2 is refused even with the tag.
    const HALFTONE_PARAM_STRUCT_tag halving_tagged = with([](auto& p) {
        p.repeat_code = -1;
        p.tag = kHalvingTag;
    });
    const HALFTONE_PARAM_STRUCT_tag repeat_minus2 = with([](auto& p) {
        p.repeat_code = -2;
        p.tag = kHalvingTag;
    });
    const HALFTONE_PARAM_STRUCT_tag ink5_1bit = with([](auto& p) { p.bits_per_dot = 1; });
    const HALFTONE_PARAM_STRUCT_tag negative_width = with([](auto& p) { p.line_width = -1; });
    // Two faults at once: the earlier check decides.
    const HALFTONE_PARAM_STRUCT_tag mono_untagged = with([](auto& p) {
        // Alone, the colour fault gives kBadParameters and the untagged -1 gives
        // kResultUnsupported. Expecting kBadParameters for both together shows that colour is
        // checked first.
        p.color_kind = 0;
        p.repeat_code = -1;
    });
    const HALFTONE_PARAM_STRUCT_tag untagged_1bit = with([](auto& p) {
        p.repeat_code = -1;
        p.bits_per_dot = 1;
    });

    struct Case {
        const char* what;
        const HALFTONE_PARAM_STRUCT_tag* param;
        const COLOR_LUT_STRUCT_tag* const* luts;
        const void* reserved;
        int rc;
    };
    // The order can be read from the rows with several faults. A reserved pointer with null
    // parameters and a null list gives kReservedNotNull, null parameters with a null list give
    // kBadParameters, and a null list with halftone code 2 gives kNoLut. So the checks run
    // reserved, parameters, list, then field values.
    const Case cases[] = {
        {"reserved pointer, nothing else passed", nullptr, nullptr, &anything, kReservedNotNull},
        {"reserved pointer", &good, luts4, &anything, kReservedNotNull},
        {"no parameters", nullptr, nullptr, nullptr, kBadParameters},
        {"no descriptor list", &code2, nullptr, nullptr, kNoLut},
        {"no first descriptor", &good, no_first, nullptr, kNoLut},
        {"halftone code 2", &code2, luts4, nullptr, kBadParameters},
        {"ink kind 4", &ink4, luts4, nullptr, kBadParameters},
        {"ink kind 3 with 4 channels", &ink3, luts4, nullptr, kBadParameters},
        {"ink kind 3 with 6 channels", &ink3, luts6, nullptr, kResultOk},
        {"ink kind 3 with 8 channels: mode 14 needs 6", &ink3, luts8, nullptr, kBadParameters},
        {"ink kind 5 without colour", &ink5_mono, luts4, nullptr, kBadParameters},
        {"ink kind 0 with colour", &ink0_colour, luts4, nullptr, kBadParameters},
        {"colour kind before the repeat code", &mono_untagged, luts4, nullptr, kBadParameters},
        {"repeat -1 without the tag", &halving_untagged, luts4, nullptr, kResultUnsupported},
        {"repeat -1 with the tag", &halving_tagged, luts4, nullptr, kResultOk},
        {"repeat -2", &repeat_minus2, luts4, nullptr, kResultUnsupported},
        {"repeat code before the mode", &untagged_1bit, luts4, nullptr, kResultUnsupported},
        {"ink kind 5 at 1 bit", &ink5_1bit, luts4, nullptr, kResultUnsupported},
        {"negative line width", &negative_width, luts4, nullptr, kBadParameters},
        {"mode 10 with 6 channels", &good, luts6, nullptr, kBadParameters},
        {"mode 10 with a 6-channel second table", &good, mixed, nullptr, kBadParameters},
        {"good", &good, luts4, nullptr, kResultOk},
    };
    for (const Case& c : cases) {
        const CreateResult r = try_create(c.param, c.luts, c.reserved);
        EXPECT_EQ(r.rc, c.rc) << c.what;
        // The id is compared only on success; 200 is the set list, the first table a load asks
        // for.
        if (c.rc == kResultOk) {
            EXPECT_EQ(r.first_id, 200) << c.what;
        }
    }
}

TEST(Create, ModeChoice) {
    Lut lut4(4, two_nodes(), zero_ink);
    Lut lut6(6, two_nodes(), zero_ink);
    struct Case {
        int bits, ink, mode;
    };
    // Each row is bits per dot, ink kind and the mode expected, with -1 for a pair that creation
    // refuses. Ink kind 3 gets the 6-channel LUT in the loop, as a 4-channel one would be refused
    // before the mode could be seen.
    const Case cases[] = {{2, 5, 10}, {2, 3, 14}, {2, 0, 6}, {1, 3, 13}, {1, 0, 12}, {1, 5, -1}};
    for (const Case& c : cases) {
        Engine e(make_param(c.ink, c.bits, 360, 360, 64), c.ink == 3 ? &lut6.desc : &lut4.desc);
        // A refused creation leaves a null handle, so the instance must not be read for this row.
        if (c.mode < 0) {
            EXPECT_EQ(e.create_rc, kResultUnsupported);
            continue;
        }
        ASSERT_EQ(e.create_rc, kResultOk) << c.bits << "/" << c.ink;
        EXPECT_EQ(e.inst()->mode, c.mode);
        EXPECT_EQ(e.inst()->lut_count, 1);
        // The instance stores one more than the width passed in: 64 becomes 65. The span check
        // works against this stored value.
        EXPECT_EQ(e.inst()->param.line_width, 65);
        EXPECT_EQ(e.inst()->random_state, 1u);
        EXPECT_EQ(e.inst()->replication, 1);
        EXPECT_EQ(e.inst()->curve_id, 210);
        // No table has been loaded yet, so no working memory is counted.
        EXPECT_EQ(Original_HalftoneMemSize(e.handle), 0);
    }
}

// The curve id from a descriptor without SMB id: its data header decides.
TEST(Create, CurveIdFromTheDataHeader) {
    Lut lut(4, two_nodes(), zero_ink, 0);
    auto header = [](std::vector<uint8_t> bytes) { return bytes; };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rc, id;
    };
    // The kind stands at byte 4 and, for kind 1, the id at bytes 6 and 7 with the low byte first:
    // D3 00 is 211. The cases below damage one part of this header at a time.
    std::vector<uint8_t> kind1 = {4, 0, 0, 0, 1, 0, 0xD3, 0x00, 0xFB, 0x69, 0xF7, 0xDC};
    // Kind 2 keeps its id further on, at byte 16: 04 01 is 1 x 256 + 4 = 260. Bytes 6 and 7 are
    // zero, so an id taken from the kind 1 position would not match.
    std::vector<uint8_t> kind2 = {4, 0, 0, 0, 2, 0, 0, 0, 0xFB, 0x69, 0xF7, 0xDC, 0, 0, 0, 0, 0x04, 0x01, 0, 0};
    std::vector<uint8_t> kind3 = kind2;
    kind3[4] = 3;
    std::vector<uint8_t> no_sig = kind1;
    no_sig[8] = 0;
    // Sixteen bytes end exactly where the id would begin, so the signature is still whole and only
    // the value is missing.
    std::vector<uint8_t> kind2_short(kind2.begin(), kind2.begin() + 16);
    std::vector<uint8_t> negative = kind1;
    // Setting the top bit of the high byte makes the 16-bit id negative, which must be refused and
    // not taken as a large id.
    negative[7] = 0x80;
    const Case cases[] = {
        {"kind 1", kind1, kResultOk, 211},
        {"kind 2", kind2, kResultOk, 260},
        {"kind 3", kind3, kResultBadTable, 0},
        {"FE FF", header({4, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0xFB, 0x69, 0xF7, 0xDC}), kResultBadTable, 0},
        {"no signature", no_sig, kResultBadTable, 0},
        {"size word 5", header({5, 0, 0, 0, 1, 0, 0xD3, 0, 0xFB, 0x69, 0xF7, 0xDC}), kResultBadTable, 0},
        {"kind 2 cut before its value", kind2_short, kResultBadTable, 0},
        {"negative id", negative, kResultBadTable, 0},
    };
    // The descriptor only borrows the bytes, so the case table has to outlive each engine built in
    // this loop.
    for (const Case& c : cases) {
        lut.desc.data_header = c.bytes.data();
        lut.desc.data_header_handle = const_cast<uint8_t*>(c.bytes.data());
        lut.desc.data_header_size = static_cast<int32_t>(c.bytes.size());
        Engine e(make_param(5, 2, 360, 360, 64), &lut.desc);
        EXPECT_EQ(e.create_rc, c.rc) << c.what;
        if (c.rc == kResultOk) {
            EXPECT_EQ(e.inst()->curve_id, c.id) << c.what;
        }
    }
    // No SMB id and no header: creation succeeds without a curve id.
    lut.desc.data_header = nullptr;
    lut.desc.data_header_size = 0;
    Engine none(make_param(0, 2, 360, 360, 64), &lut.desc);
    ASSERT_EQ(none.create_rc, kResultOk);
    // -1 stands for no curve id; its absence is not an error at creation.
    EXPECT_EQ(none.inst()->curve_id, -1);
}

TEST(LutLoad, RequestedIdsByResolution) {
    Lut lut4(4, builtin_nodes(), zero_ink);
    Lut lut6(6, builtin_nodes(), zero_ink);
    struct Case {
        int ink, bits, h, v;
        std::vector<int> ids;
    };
    // A load asks for the set list, the node list, one matrix and the split table, in that order.
    // Of these only the matrix id changes with the resolution: 202 for 360 x 360, 203 for 720 x
    // 360, 204 for 720 x 720 and 205 for 360 x 720.
    const Case cases[] = {
        {5, 2, 360, 360, {200, 201, 202, 210}},
        {5, 2, 720, 720, {200, 201, 204, 210}},
        {3, 2, 720, 360, {200, 201, 203, 210}},
        {3, 1, 360, 720, {200, 201, 205, 210}},
    };
    for (const Case& c : cases) {
        Engine e(make_param(c.ink, c.bits, c.h, c.v, 64), c.ink == 3 ? &lut6.desc : &lut4.desc);
        ASSERT_EQ(e.create_rc, kResultOk);
        EXPECT_EQ(e.load(), kResultOk);
        EXPECT_EQ(e.requested, c.ids);
        int next = 0;
        // Once the load is complete a further table is refused, and the next id is set to -1 to
        // say that nothing more is wanted.
        EXPECT_EQ(Original_HalftoneSetTable(e.handle, nullptr, 0, &next), kResultBadTable);
        EXPECT_EQ(next, -1);
    }
}

// The load at 720 x 720 takes the 256-wide matrix: a width byte of 255.
TEST(LutLoad, MatrixWidthByte255) {
    Lut lut(4, builtin_nodes(), zero_ink);
    Engine e(make_param(5, 2, 720, 720, 64), &lut.desc);
    ASSERT_EQ(e.load(), kResultOk);
    // The byte holds the width less one, which is how 256 fits: 255 + 1.
    EXPECT_EQ(inkdrv::find_resource(204).data[0], 255);
    EXPECT_EQ(e.inst()->matrix_width, 256);
    EXPECT_EQ(e.inst()->matrix_height, 128);
    EXPECT_EQ(e.inst()->matrix_cells, 32768);
    // Level thresholds floor(i N / 255).
    const auto* t = static_cast<const uint32_t*>(e.inst()->blocks[kBlockLevels].ptr);
    // With N = 32768 cells, 32768 / 255 = 128.5 gives 128 and 3276800 / 255 = 12850.2 gives 12850.
    // Level 255 reaches the full cell count exactly.
    EXPECT_EQ(t[1], 128u);
    EXPECT_EQ(t[100], 12850u);
    EXPECT_EQ(t[255], 32768u);
}

// Width 104, one 4-channel LUT, 128 x 128 matrix: error lines 2960, LUT
// 131072, matrix 66560, table area 9728.
TEST(LutLoad, MemSize) {
    Lut lut(4, builtin_nodes(), zero_ink);
    Engine e(make_param(5, 2, 360, 360, 104), &lut.desc);
    ASSERT_EQ(e.load(), kResultOk);
    EXPECT_EQ(Original_HalftoneMemSize(e.handle), 210320);
    // With a single descriptor the second LUT slot shares the first one's grid, so the block is
    // counted once in the size.
    EXPECT_EQ(e.inst()->lut[1].grid, e.inst()->lut[0].grid);

    // A second LUT adds its own block.
    Lut second(4, builtin_nodes(), zero_ink);
    Engine two(make_param(5, 2, 360, 360, 104), &lut.desc, &second.desc);
    ASSERT_EQ(two.load(), kResultOk);
    EXPECT_EQ(two.inst()->lut_count, 2);
    // The growth is exactly one grid of 4 x 32768 bytes; the other blocks do not depend on the
    // number of LUTs.
    EXPECT_EQ(Original_HalftoneMemSize(two.handle), 210320 + 131072);
    // Six channels take 2 x 6 x 32768 bytes.
    Lut six(6, builtin_nodes(), zero_ink);
    Engine mode14(make_param(3, 2, 360, 360, 104), &six.desc);
    ASSERT_EQ(mode14.load(), kResultOk);
    EXPECT_EQ(Original_HalftoneMemSize(mode14.handle), 2960 + 393216 + 66560 + 9728);
}

// A failure at any stage leaves an instance that destroys cleanly, and no
// further stage runs.
TEST(LutLoad, FailureAtEveryStage) {
    Lut lut(4, builtin_nodes(), zero_ink);
    std::vector<int> ids15;
    for (int i = 0; i < 15; ++i) ids15.push_back(201);
    std::vector<uint8_t> nodes31 = builtin_nodes();
    // The built-in list has 32 nodes, so this one is a single node short. A wrong count is
    // reported as kNoLut, unlike faulty node values, which give kResultBadTable.
    nodes31.pop_back();
    std::vector<uint8_t> open_end = builtin_nodes();
    open_end.back() = 254;
    std::vector<uint8_t> repeated = builtin_nodes();
    repeated[5] = repeated[4];
    SmbLayout type1{1, 512, 16, 4};
    SmbLayout over255{3, 512, 16, 0};
    Bytes cut_matrix = matrix(4, 4);
    // One byte less than the 4 x 4 matrix that loads in another row, so the length alone causes
    // the refusal.
    cut_matrix.pop_back();

    struct Case {
        const char* what;
        int h;
        // Replaces the listed tables only; the other ids are still served as in a plain load,
        // which lets a case reach the stage it is about.
        Resources res;
        int rc;
        // The failing call is counted too: 1 is the set list, 2 the node list, 3 the matrix and 4
        // the split table.
        size_t stages;  // set-table calls made
    };
    // The row with matrix id -1 stops at stage 2, not 3: the bad id is met when the next table is
    // chosen, before any matrix is asked for. The 1440 dpi row replaces no table and still fails
    // at stage 3. In the last row, entry 300 is 256, one above the limit.
    const Case cases[] = {
        {"15 ids", 360, {{200, set_list(ids15)}}, kResultBadTable, 1},
        {"no set list", 360, {{200, Bytes{}}}, kResultBadTable, 1},
        {"31 nodes", 360, {{201, node_list(nodes31)}}, kNoLut, 2},
        {"node list without 255", 360, {{201, node_list(open_end)}}, kResultBadTable, 2},
        {"repeated node", 360, {{201, node_list(repeated)}}, kResultBadTable, 2},
        {"matrix id -1", 360, {{200, set_list({201, -1, 203, 204, 205})}}, kResultBadTable, 2},
        {"matrix 3 wide", 360, {{202, matrix(3, 4)}}, kResultBadTable, 3},
        {"matrix 4 x 4", 360, {{202, matrix(4, 4)}}, kResultOk, 4},
        {"matrix cut short", 360, {{202, cut_matrix}}, kResultBadTable, 3},
        {"1440 dpi", 1440, {}, kResultBadTable, 3},
        {"type 1 split table", 360, {{210, smb_table(type1, [](int) { return std::array<int, 3>{0, 0, 0}; })}},
         kSmbBadForm, 4},
        {"amount above 255", 360,
         {{210, smb_table(over255, [](int i) { return std::array<int, 3>{0, 0, i == 300 ? 256 : 0}; })}},
         kResultBadTable, 4},
    };
    for (const Case& c : cases) {
        Engine e(make_param(5, 2, c.h, c.h == 1440 ? 720 : 360, 64), &lut.desc);
        // Creation succeeds in every row, so the faults come to light only as the tables arrive.
        ASSERT_EQ(e.create_rc, kResultOk);
        EXPECT_EQ(e.load(c.res), c.rc) << c.what;
        EXPECT_EQ(e.requested.size(), c.stages) << c.what;
        // A failed load is final: the instance accepts neither another table nor a line to
        // halftone.
        if (c.rc != kResultOk) {
            int next = 0;
            EXPECT_EQ(Original_HalftoneSetTable(e.handle, nullptr, 0, &next), kResultBadTable) << c.what;
            uint8_t row[3] = {0, 0, 0};
            Output out(4, 8);
            EXPECT_EQ(process(e, row, nullptr, nullptr, nullptr, out, 0, 1, 0, 1, 0), kResultBadTable) << c.what;
        }
    }
    // A descriptor without LUT data.
    Lut no_data(4, builtin_nodes(), zero_ink);
    // Creation does not look at this handle; the missing data is reported by the load.
    no_data.desc.grid_handle = nullptr;
    Engine e(make_param(5, 2, 360, 360, 64), &no_data.desc);
    EXPECT_EQ(e.load(), kBadParameters);
}

TEST(Process, SpanLinesPhaseAndLock) {
    // Full ink at each grid point makes the output independent of the row's values, so written
    // bytes are easy to tell from untouched ones.
    Lut lut(4, builtin_nodes(), [](int, int, int, int) { return 255; });
    Engine e(make_param(5, 2, 360, 360, 104), &lut.desc);
    std::vector<uint8_t> row(3 * 200, 0);
    Output before(4, 64);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, before, 0, 4, 0, 1, 0), kResultBadTable);  // not loaded
    ASSERT_EQ(e.load(), kResultOk);

    // The stored width is 105: a span ending there passes, one more is refused
    // with nothing written.
    Output out(4, 64);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, out, 0, 105, 0, 1, 0), kResultOk);
    // Four 2-bit dots share a byte, so 0xFF is four dots of code 3.
    EXPECT_EQ(out.row[0][0], 0xFF);
    Output refused(4, 64, 0x5A);
    // The phase counts towards the span: 100 + 6 = 106 exceeds the stored 105, though the end
    // alone would fit.
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, refused, 0, 100, 6, 1, 0), kSpanTooWide);
    // Added in 32 bits, 1 + 0xFFFFFFFF wraps to 0 and would look like a narrow span; it must still
    // be refused.
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, refused, 0, 1, 0xFFFFFFFFu, 1, 0), kSpanTooWide);
    for (uint8_t b : refused.row[0]) EXPECT_EQ(b, 0x5A);
    // Still the end of the accepted span, so the refused calls left the instance's state alone.
    EXPECT_EQ(e.inst()->prev_end, 105);

    // In turn: three lines, two lines without a second row, an empty span and a negative start are
    // bad parameters. Zero lines, in the last call, is a valid request that writes nothing.
    EXPECT_EQ(process(e, row.data(), row.data(), nullptr, nullptr, refused, 0, 4, 0, 3, 0), kBadParameters);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, refused, 0, 4, 0, 2, 0), kBadParameters);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, refused, 4, 4, 0, 1, 0), kBadParameters);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, refused, -1, 4, 0, 1, 0), kBadParameters);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, refused, 0, 4, 0, 0, 0), kResultOk);
    for (uint8_t b : refused.row[0]) EXPECT_EQ(b, 0x5A);

    // Unlocking drops the block pointers but not the loaded state: the size is still reported, and
    // locking again is enough to process lines without a new load.
    EXPECT_EQ(Original_HalftoneUnlock(e.handle), kResultOk);
    EXPECT_EQ(e.inst()->blocks[kBlockMatrix].ptr, nullptr);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, out, 0, 4, 0, 1, 0), kResultLockFailed);
    EXPECT_EQ(Original_HalftoneMemSize(e.handle), 210320);
    EXPECT_EQ(Original_HalftoneLock(e.handle), kResultOk);
    EXPECT_NE(e.inst()->blocks[kBlockMatrix].ptr, nullptr);
    EXPECT_EQ(process(e, row.data(), nullptr, nullptr, nullptr, out, 0, 4, 0, 1, 0), kResultOk);

    EXPECT_EQ(Original_HalftoneDestroy(nullptr), kBadParameters);
    EXPECT_EQ(Original_HalftoneMemSize(nullptr), 0);
}

}  // namespace

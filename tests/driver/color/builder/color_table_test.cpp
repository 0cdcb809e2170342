// The colour-table builder's steps, driven with the real print-mode table
// and stand-in stages that record their calls and hold memory the way the
// real stages do.
#include "driver/color/builder/color_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "driver/color/builder/color_table_seam.h"
#include "driver/foundation/memory/memory.h"
#include "driver/resources/directory_a/directory_a.h"

namespace {

using namespace inkdrv;

// What the stand-in stages do, and what they saw.  One harness is active
// while a test runs.
struct Harness {
    // Memory: every block taken through the seam is counted until released.
    int live = 0;
    int allocs = 0;
    int locks = 0;
    int fail_alloc_at = 0;  // 1-based; 0 never
    int fail_lock_at = 0;

    std::vector<std::string> calls;
    std::map<std::string, int> codes;  // a stage's answer (0 when absent)
    int code(const std::string& stage) const {
        const auto it = codes.find(stage);
        return it == codes.end() ? 0 : it->second;
    }

    bool clut_switches_off = false;
    std::vector<int> correction_ids;  // ids the head-ID correction asks for, in order
    size_t correction_step = 0;
    int16_t order_at_gray_curve[4] = {};
};

Harness* h = nullptr;

void* t_alloc(unsigned long size, unsigned flags) {
    if (++h->allocs == h->fail_alloc_at) return nullptr;
    void* p = mem_alloc(size, flags);
    if (p != nullptr) ++h->live;
    return p;
}
void* t_lock(void* handle) {
    if (++h->locks == h->fail_lock_at) return nullptr;
    return mem_lock(handle);
}
int t_unlock(void* handle) {
    return mem_unlock(handle);
}
int t_release(void* handle) {
    if (handle != nullptr) --h->live;
    return mem_free(handle);
}

// Takes a block the way the stages do: 0, kResultAllocFailed or
// kResultLockFailed (a block that cannot be locked stays hung where the
// builder releases it).
template <typename T>
int take(void*& handle, T*& block, size_t size) {
    handle = t_alloc(size, 0);
    if (handle == nullptr) return kResultAllocFailed;
    block = static_cast<T*>(t_lock(handle));
    return block == nullptr ? kResultLockFailed : 0;
}

// A container reader: hangs the grid, the ink values and the grey axis on
// the descriptor and the context, copies the row's ids, then answers.
int read_container(const char* name, COLOR_TABLE_STRUCT_tag* ctx) {
    h->calls.push_back(name);
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    lut->cmm_id = ctx->cmm_id;
    lut->ht_id = ctx->ht_id;
    lut->smb_id = ctx->smb_id;
    lut->smb_ex = ctx->smb_ex;
    lut->channels = 6;
    lut->nodes[0] = lut->nodes[1] = lut->nodes[2] = 17;
    lut->nodes[3] = 1;
    int rc = take(lut->grid_handle, lut->grid, 6 * 17 * 17 * 17);
    if (rc == 0) rc = take(lut->ink_table->values_handle, lut->ink_table->values, 64 * 6 * 2);
    if (rc == 0) rc = take(ctx->grey_axis_handle, ctx->grey_axis, 17 * 6);
    return rc != 0 ? rc : h->code(name);
}
int s_read_tagged(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t*, size_t) {
    return read_container("tagged", ctx);
}
int s_read_fixed(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t*, size_t) {
    return read_container("fixed", ctx);
}
int s_clut_resource_id(COLOR_TABLE_STRUCT_tag* ctx) {
    h->calls.push_back("clut_id");
    if (h->clut_switches_off) {
        ctx->clut_id = -1;
        return 0;
    }
    return ctx->clut_id + ctx->region_offset[1];
}
int s_read_clut_tag(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t*, size_t, CLUT_STRUCT_tag* clut) {
    const std::string name = clut == ctx->clut[0] ? "clut" : "ecnv";
    h->calls.push_back(name);
    const int rc = take(clut->grid_handle, clut->grid, 3 * 9 * 9 * 9);
    return rc != 0 ? rc : h->code(name);
}
int s_free_clut_tables(COLOR_TABLE_STRUCT_tag* ctx) {
    for (CLUT_STRUCT_tag* clut : ctx->clut) {
        if (clut->grid_handle != nullptr) t_release(clut->grid_handle);
        clut->grid_handle = nullptr;
        clut->grid = nullptr;
    }
    return 0;
}
int record(const char* name) {
    h->calls.push_back(name);
    return h->code(name);
}
int s_read_matrix(COLOR_TABLE_STRUCT_tag*, const uint8_t*, size_t) { return record("csmat"); }
int s_adjust(COLOR_TABLE_STRUCT_tag*) { return record("adjust"); }
int s_rebuild(COLOR_TABLE_STRUCT_tag*) { return record("rebuild"); }
int s_user_curves(COLOR_TABLE_STRUCT_tag*) { return record("user_curves"); }
int s_ink_limit(COLOR_TABLE_STRUCT_tag*) { return record("ink_limit"); }
int s_gray_curve(COLOR_TABLE_STRUCT_tag* ctx) {
    for (int i = 0; i < 4; ++i) h->order_at_gray_curve[i] = ctx->channel_order[i];
    return record("gray_curve");
}
int s_density(COLOR_TABLE_STRUCT_tag*) { return record("density"); }

// The head-ID correction: its block exists from create on, like the real one.
int s_create_id(COLOR_TABLE_STRUCT_tag*, const DEVICE_INFO_STRUCT_tag*, const HALFTONE_PARAM_STRUCT_tag*,
                int* next_id, void** handle) {
    h->calls.push_back("id_create");
    *next_id = -1;
    *handle = t_alloc(5588, 0);
    if (*handle == nullptr) return kResultAllocFailed;
    h->correction_step = 0;
    *next_id = h->correction_ids.empty() ? -1 : h->correction_ids[0];
    return h->code("id_create");
}
int s_step_id(void* handle, const void*, size_t, int* next_id) {
    h->calls.push_back("id_step");
    EXPECT_NE(handle, nullptr);
    ++h->correction_step;
    *next_id = h->correction_step < h->correction_ids.size() ? h->correction_ids[h->correction_step] : -1;
    return h->code("id_step");
}
int s_finish_id(void*) { return record("id_finish"); }
int s_release_id(void* handle) {
    h->calls.push_back("id_release");
    t_release(handle);
    return 0;
}

const inkdrv::ColorTableStages kStubs = {
    t_alloc,         t_lock,         t_unlock,       t_release,   s_read_tagged, s_read_fixed,
    s_clut_resource_id, s_read_clut_tag, s_read_matrix, s_free_clut_tables, s_adjust, s_rebuild,
    s_user_curves,   s_ink_limit,    s_gray_curve,   s_density,   s_create_id,   s_step_id,
    s_finish_id,     s_release_id,
};

// A device and halftone record of a colour page.
struct Page {
    DEVICE_INFO_STRUCT_tag device{};
    HALFTONE_PARAM_STRUCT_tag halftone{};
    Page(int doc_kind, int color_kind, int media, int hres, int vres, int sub_type = 0) {
        device.doc_kind = doc_kind;
        device.media_index = media;
        device.sub_type = sub_type;
        halftone.halftone_code = 1;  // ED
        halftone.color_kind = color_kind;
        halftone.ink_kind = 3;
        halftone.hres = hres;
        halftone.vres = vres;
        halftone.bits_per_dot = 2;
    }
};

// A colour container as far as the builder looks at it: byte 15 names the
// format.
std::vector<uint8_t> container(uint8_t format) {
    std::vector<uint8_t> c(32, 0);
    c[0] = 'T';
    c[1] = 'A';
    c[15] = format;
    return c;
}

class ColorTableTest : public testing::Test {
protected:
    void SetUp() override { h = &harness; }
    void TearDown() override {
        if (handle != nullptr) { EXPECT_EQ(0, inkdrv::color_table_destroy(handle)); }
        EXPECT_EQ(0, harness.live) << "blocks left after destroy";
        h = nullptr;
    }

    COLOR_TABLE_STRUCT_tag* ctx() { return static_cast<COLOR_TABLE_STRUCT_tag*>(handle); }

    // Creates a builder for the page and runs its steps, handing it resource
    // 0 from the directory (or `mode_table`) and `format` containers for
    // every other id.  Returns the ids it asked for and the last code.
    int Build(const Page& page, std::vector<int>& ids, const std::vector<uint8_t>* mode_table = nullptr,
              uint8_t format = '5') {
        int next = -2;
        int rc = inkdrv::color_table_create_with(&kStubs, &page.device, &page.halftone, nullptr, &next, &handle);
        if (rc != 0) return rc;
        const std::vector<uint8_t> other = container(format);
        while (next != -1 && ids.size() < 20) {
            ids.push_back(next);
            const uint8_t* data = other.data();
            size_t size = other.size();
            if (next == 0) {
                if (mode_table != nullptr) {
                    data = mode_table->data();
                    size = mode_table->size();
                } else {
                    const inkdrv::ResourceBlob blob = inkdrv::find_resource(0);
                    data = blob.data;
                    size = blob.size;
                }
            }
            rc = inkdrv::color_table_step(handle, data, size, &next);
            if (rc != 0) {
                EXPECT_EQ(-1, next);
                return rc;
            }
        }
        return rc;
    }

    Harness harness;
    void* handle = nullptr;
};

using Ids = std::vector<int>;
using Calls = std::vector<std::string>;

TEST_F(ColorTableTest, BuildAsksForTheTableTheContainerAndEnds) {
    std::vector<int> ids;
    ASSERT_EQ(0, Build(Page(4, 1, 0, 360, 120), ids));
    EXPECT_EQ((Ids{0, 11}), ids);
    EXPECT_EQ((Calls{"tagged", "rebuild", "user_curves", "gray_curve", "id_create", "id_release", "density"}),
              harness.calls);
    const COLOR_TABLE_STRUCT_tag& c = *ctx();
    EXPECT_EQ(11, c.cmm_id);
    EXPECT_EQ(0, c.cmm_base);
    EXPECT_EQ(214, c.smb_id);
    EXPECT_EQ(911, c.ink_id);
    EXPECT_EQ('5', c.resource_format);
    EXPECT_EQ(nullptr, c.id_correction);
    ASSERT_EQ(inkdrv::color_table_lut(handle), c.lut);
    EXPECT_EQ(500, c.lut->mode_table_version);
    EXPECT_EQ(1, c.lut->color_output);
    EXPECT_EQ(c.lut, c.lut->own_handle);
    EXPECT_EQ(6 * 17 * 17 * 17, inkdrv::color_table_lut_size(handle));

    // The build is over: further steps change nothing.
    harness.calls.clear();
    int next = 5;
    EXPECT_EQ(kResultNotApplicable, inkdrv::color_table_step(handle, ids.data(), 4, &next));
    EXPECT_EQ(-1, next);
    EXPECT_TRUE(harness.calls.empty());
}

TEST_F(ColorTableTest, DocTypeKeyAndSmbIdByPage) {
    // (document kind, colour kind, media, resolution, sub-type, page check)
    // -> CMM-ID and SMB id.  Graphics and no-kind pages use the BASE rows,
    // photo pages T-PHOTO, the second table of page kind 10 (document kind
    // 0) PHOTO, kind 6 T-RGB; mono builds the default DocType (BASE) with
    // the mono dot-size table.
    const struct {
        const char* what;
        int doc_kind, color_kind, media, hres, vres, sub_type, page_check;
        int cmm, smb, key;
    } cases[] = {
        {"graphics", 2, 1, 0, 360, 120, 0, 0, 11, 214, 4},
        {"no kind", 4, 1, 0, 360, 120, 0, 0, 11, 214, 4},
        {"photo", 5, 1, 0, 360, 120, 0, 0, 51, 214, 5},
        {"kind 10 second table", 0, 1, 0, 360, 120, 0, 0, 111, 214, 0},
        {"T-RGB", 6, 1, 0, 360, 120, 0, 0, 411, 214, 6},
        {"mono photo", 5, 0, 0, 360, 120, 0, 0, 11, 264, 4},
        {"mono 2880x1440 RIMKO", 2, 0, 53, 2880, 1440, 0, 0, 18, 291, 4},
        {"BGR photo DOVRI 1", 5, 2, 35, 1440, 720, 1, 0, 71, 237, 5},
        {"page check 1", 5, 1, 18, 720, 720, 0, 1, 19, 222, 4},
        {"page check 4", 5, 1, 18, 720, 720, 0, 4, 119, 222, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(c.doc_kind, c.color_kind, c.media, c.hres, c.vres, c.sub_type);
        page.device.page_check = c.page_check;
        std::vector<int> ids;
        ASSERT_EQ(0, Build(page, ids));
        EXPECT_EQ((Ids{0, c.cmm}), ids);
        EXPECT_EQ(c.smb, ctx()->smb_id);
        EXPECT_EQ(c.key, ctx()->doc_type_key);
        EXPECT_EQ(c.color_kind != 0 ? 1 : 0, ctx()->lut->color_output);
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
        EXPECT_EQ(0, harness.live);
    }
}

TEST_F(ColorTableTest, HalftoneCodeZeroBuildsAsGraphicsAndFindsNoRow) {
    Page page(5, 1, 0, 360, 120);
    page.halftone.halftone_code = 0;
    std::vector<int> ids;
    EXPECT_EQ(kResultBadTable, Build(page, ids));
    EXPECT_EQ((Ids{0}), ids);
    EXPECT_EQ(3, ctx()->halftone.halftone_code);
    EXPECT_EQ(2, ctx()->device.doc_kind);
    EXPECT_EQ(4, ctx()->doc_type_key);
    EXPECT_TRUE(harness.calls.empty());
    int next = 0;
    EXPECT_EQ(kResultNotApplicable, inkdrv::color_table_step(handle, nullptr, 0, &next));
}

TEST_F(ColorTableTest, ChannelOrderByColourKind) {
    const struct {
        int color_kind;
        int16_t order[4];
    } cases[] = {
        {0, {4, 1, 2, 3}}, {1, {3, 0, 1, 2}}, {2, {3, 2, 1, 0}},
        {3, {4, 1, 2, 3}}, {4, {4, 1, 2, 3}}, {7, {4, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color_kind);
        std::vector<int> ids;
        ASSERT_EQ(0, Build(Page(4, c.color_kind, 0, 360, 120), ids));
        // The container stages, the grey curve included, see x, R, G, B.
        const int16_t container_order[4] = {4, 1, 2, 3};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.order[i], ctx()->channel_order[i]) << i;
            EXPECT_EQ(container_order[i], harness.order_at_gray_curve[i]) << i;
        }
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
    }
}

TEST_F(ColorTableTest, ContainerStagesByFormatAndPage) {
    const struct {
        const char* what;
        int doc_kind;
        uint8_t format;
        Calls calls;
    } cases[] = {
        {"tagged graphics", 2, '5', {"tagged", "adjust", "rebuild", "user_curves", "gray_curve"}},
        {"fixed layout", 4, '3', {"fixed", "rebuild", "user_curves", "gray_curve"}},
        {"four-input", 2, 0x80, {"fixed", "user_curves", "gray_curve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.calls.clear();
        std::vector<int> ids;
        ASSERT_EQ(0, Build(Page(c.doc_kind, 1, 0, 360, 120), ids, nullptr, c.format));
        Calls expected = c.calls;
        for (const char* tail : {"id_create", "id_release", "density"}) expected.push_back(tail);
        EXPECT_EQ(expected, harness.calls);
        EXPECT_EQ(c.format, ctx()->resource_format);
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
    }
}

// A one-row print-mode table naming pre-conversion tables and its halftone
// table.
std::vector<uint8_t> table_with(int clut, int ecnv, int csmat, int ht_id = 200, const char* halftone = "ED",
                                int cmm = 11) {
    const std::string row = std::to_string(cmm) + "\t" + std::to_string(clut) + "\t" + std::to_string(ecnv) + "\t" +
                            std::to_string(csmat) + "\t911\t214\t264\t" + std::to_string(ht_id) + "\t" + halftone +
                            "\tPURVO\t360\t120\tBASE\t0\t2\t300\t100\t250\t100\t17\ts\td\t0\t180\t1\t1\t1\r\n";
    const std::string text = "//500\r\nPJ\r\nCMM-ID\tOUT_BIT\r\n" + row +
                             "//\r\nNO-HT\tED\tDA\tDB\r\nPURVO\r\nPHOTO\tR-COLORI\tGRAPH\tA-COLORI\tBASE\r\n"
                             "BASE\r\n3\t5\t10\t20\r\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

TEST_F(ColorTableTest, PreConversionTablesComeBeforeTheContainer) {
    const struct {
        const char* what;
        int clut, ecnv, csmat;
        bool clut_off;
        Ids ids;
        Calls calls;
    } cases[] = {
        {"all three", 500, 600, 700, false, {0, 505, 600, 700, 11}, {"clut_id", "clut", "ecnv", "csmat"}},
        {"cLUT switched off", 500, 600, 700, true, {0, 600, 700, 11}, {"clut_id", "ecnv", "csmat"}},
        {"eCnv only", -1, 600, -1, false, {0, 600, 11}, {"ecnv"}},
        {"csMat only", -1, -1, 700, false, {0, 700, 11}, {"csmat"}},
        {"cLUT id 0", 0, -1, -1, false, {0, 5, 11}, {"clut_id", "clut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.calls.clear();
        harness.clut_switches_off = c.clut_off;
        const std::vector<uint8_t> table = table_with(c.clut, c.ecnv, c.csmat);
        std::vector<int> ids;
        ASSERT_EQ(0, Build(Page(4, 1, 0, 360, 120), ids, &table));
        EXPECT_EQ(c.ids, ids);
        Calls expected = c.calls;
        for (const char* tail : {"tagged", "rebuild", "user_curves", "gray_curve", "id_create", "id_release",
                                 "density"})
            expected.push_back(tail);
        EXPECT_EQ(expected, harness.calls);
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
        EXPECT_EQ(0, harness.live);
    }
}

TEST_F(ColorTableTest, InkLimitOnlyForHalftoneTables300To399) {
    const struct {
        int ht_id;
        int reserved1;
        bool limited;
    } cases[] = {{350, 0, true}, {399, 1, true}, {300, 0, true}, {400, 0, false}, {299, 0, false}, {350, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ht_id);
        harness.calls.clear();
        const std::vector<uint8_t> table = table_with(-1, -1, -1, c.ht_id, "DB");
        Page page(4, 1, 0, 360, 120);
        page.halftone.halftone_code = 3;
        page.halftone.reserved1 = c.reserved1;
        std::vector<int> ids;
        ASSERT_EQ(0, Build(page, ids, &table));
        const bool limited =
            std::find(harness.calls.begin(), harness.calls.end(), "ink_limit") != harness.calls.end();
        EXPECT_EQ(c.limited, limited);
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
    }
}

TEST_F(ColorTableTest, HeadIdCorrectionSteps) {
    harness.correction_ids = {980, 990, 911};
    std::vector<int> ids;
    ASSERT_EQ(0, Build(Page(4, 1, 0, 360, 120), ids));
    EXPECT_EQ((Ids{0, 11, 980, 990, 911}), ids);
    EXPECT_EQ((Calls{"tagged", "rebuild", "user_curves", "gray_curve", "id_create", "id_step", "id_step",
                     "id_step", "id_finish", "id_release", "density"}),
              harness.calls);
    EXPECT_EQ(nullptr, ctx()->id_correction);
    int next = 0;
    const std::vector<uint8_t> any = container('5');
    EXPECT_EQ(kResultNotApplicable, inkdrv::color_table_step(handle, any.data(), any.size(), &next));
    EXPECT_EQ(11u, harness.calls.size()) << "no stage runs after the end";
}

TEST_F(ColorTableTest, DestroyMidBuildReleasesTheCorrection) {
    harness.correction_ids = {980, 990};
    Page page(4, 1, 0, 360, 120);
    int next = -2;
    ASSERT_EQ(0, inkdrv::color_table_create_with(&kStubs, &page.device, &page.halftone, nullptr, &next, &handle));
    const inkdrv::ResourceBlob table = inkdrv::find_resource(0);
    ASSERT_EQ(0, inkdrv::color_table_step(handle, table.data, table.size, &next));
    const std::vector<uint8_t> any = container('5');
    ASSERT_EQ(0, inkdrv::color_table_step(handle, any.data(), any.size(), &next));
    EXPECT_EQ(980, next);
    ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
    handle = nullptr;
    EXPECT_EQ("id_release", harness.calls.back());
}

TEST_F(ColorTableTest, DestroyAfterAFailureAtEachStateLeavesNothing) {
    const struct {
        const char* what;
        const char* failing;
        int code;
        bool pre_conversion;
        bool correction;
        size_t asked;
    } cases[] = {
        {"cLUT", "clut", kResultBadTable, true, false, 2},
        {"eCnv", "ecnv", kResultAllocFailed, true, false, 3},
        {"csMat", "csmat", kResultBadTable, true, false, 4},
        {"container", "tagged", kResultAllocFailed, false, false, 2},
        {"adjustment", "adjust", kResultLockFailed, false, false, 2},
        {"rebuild", "rebuild", kColorLineFailed, false, false, 2},
        {"grey curve", "gray_curve", kResultUnsupported, false, false, 2},
        {"correction create", "id_create", kResultAllocFailed, false, true, 2},
        {"correction step", "id_step", kResultBadTable, false, true, 3},
        {"correction finish", "id_finish", kResultBadTable, false, true, 4},
        {"density", "density", kResultAllocFailed, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness = Harness();
        harness.codes[c.failing] = c.code;
        if (c.correction) harness.correction_ids = {980, 990};
        const std::vector<uint8_t> table = c.pre_conversion ? table_with(500, 600, 700) : table_with(-1, -1, -1);
        Page page(2, 1, 0, 360, 120);
        std::vector<int> ids;
        EXPECT_EQ(c.code, Build(page, ids, &table));
        EXPECT_EQ(c.asked, ids.size());
        EXPECT_GT(harness.live, 0);
        // The failed build goes no further.
        const size_t calls = harness.calls.size();
        int next = 0;
        const std::vector<uint8_t> any = container('5');
        EXPECT_EQ(kResultNotApplicable, inkdrv::color_table_step(handle, any.data(), any.size(), &next));
        EXPECT_EQ(calls, harness.calls.size());
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
        EXPECT_EQ(0, harness.live);
    }

    // Failures of the print-mode step itself.
    const std::vector<uint8_t> bad = table_with(-1, -1, -1);
    const struct {
        const char* what;
        std::vector<uint8_t> text;
        int code;
    } tables[] = {
        {"no row", table_with(-1, -1, -1, 200, "DA"), kResultBadTable},
        {"CMM-ID -1", table_with(-1, -1, -1, 200, "ED", -1), kResultBadTable},
        {"eCnv id -7", table_with(-1, -7, -1), kResultBadTable},
        {"malformed", std::vector<uint8_t>(bad.begin(), bad.begin() + 40), kResultBadTable},
        {"empty", {}, kResultBadTable},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.what);
        harness = Harness();
        std::vector<int> ids;
        EXPECT_EQ(t.code, Build(Page(2, 1, 0, 360, 120), ids, &t.text));
        ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
        handle = nullptr;
        EXPECT_EQ(0, harness.live);
    }
}

TEST_F(ColorTableTest, EveryFailedAllocationOrLockIsReportedAndCleanedUp) {
    // Build with the n-th allocation (then the n-th lock) failing, for every
    // n the build makes; each build either succeeds or reports
    // kResultAllocFailed / kResultLockFailed, and leaves nothing behind.
    harness.correction_ids = {980};
    std::vector<int> ids;
    ASSERT_EQ(0, Build(Page(4, 1, 0, 360, 120), ids));
    ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
    handle = nullptr;
    const int allocs = harness.allocs, locks = harness.locks;
    ASSERT_GE(allocs, 8);  // context, descriptor, two cLUT blocks, ink table, parser and matcher blocks, ...
    for (int failing_lock = 0; failing_lock <= 1; ++failing_lock) {
        const int n_max = failing_lock ? locks : allocs;
        for (int n = 1; n <= n_max; ++n) {
            SCOPED_TRACE(testing::Message() << (failing_lock ? "lock " : "allocation ") << n);
            harness = Harness();
            harness.correction_ids = {980};
            (failing_lock ? harness.fail_lock_at : harness.fail_alloc_at) = n;
            ids.clear();
            const int rc = Build(Page(4, 1, 0, 360, 120), ids);
            EXPECT_EQ(failing_lock ? kResultLockFailed : kResultAllocFailed, rc);
            // The first five blocks belong to create.
            if (n <= 5) { EXPECT_EQ(nullptr, handle); }
            if (handle != nullptr) {
                ASSERT_EQ(0, inkdrv::color_table_destroy(handle));
                handle = nullptr;
            }
            EXPECT_EQ(0, harness.live);
        }
    }
}

TEST_F(ColorTableTest, LockUnlockAndRefusals) {
    std::vector<int> ids;
    ASSERT_EQ(0, Build(Page(4, 1, 0, 360, 120), ids));
    COLOR_LUT_STRUCT_tag* lut = inkdrv::color_table_lut(handle);
    ASSERT_NE(nullptr, lut);
    EXPECT_EQ(0, inkdrv::color_table_unlock(handle));
    EXPECT_EQ(nullptr, inkdrv::color_table_lut(handle));
    EXPECT_EQ(nullptr, lut->grid);
    EXPECT_EQ(kResultUnlockFailed, inkdrv::color_table_unlock(handle));
    EXPECT_EQ(kResultLockFailed, inkdrv::color_table_lut_size(handle));
    EXPECT_EQ(0, inkdrv::color_table_lock(handle));
    EXPECT_EQ(lut, inkdrv::color_table_lut(handle));
    EXPECT_NE(nullptr, lut->grid);

    // Destroy also works on an unlocked builder.
    EXPECT_EQ(0, inkdrv::color_table_unlock(handle));
    EXPECT_EQ(0, inkdrv::color_table_destroy(handle));
    handle = nullptr;

    // Null records and handles.
    Page page(4, 1, 0, 360, 120);
    int next = 7;
    void* out = &next;
    EXPECT_EQ(kResultUnsupported, inkdrv::color_table_create_with(&kStubs, nullptr, &page.halftone, nullptr, &next, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-1, next);
    EXPECT_EQ(kResultUnsupported, inkdrv::color_table_create_with(&kStubs, &page.device, nullptr, nullptr, &next, &out));
    EXPECT_EQ(kResultUnsupported, inkdrv::color_table_create_with(&kStubs, &page.device, &page.halftone, nullptr, nullptr, &out));
    EXPECT_EQ(kResultBadTable, inkdrv::color_table_step(nullptr, &next, 4, &next));
    EXPECT_EQ(0, inkdrv::color_table_destroy(nullptr));
    EXPECT_EQ(nullptr, inkdrv::color_table_lut(nullptr));
    EXPECT_EQ(kResultUnlockFailed, inkdrv::color_table_unlock(nullptr));
    EXPECT_EQ(kResultLockFailed, inkdrv::color_table_lock(nullptr));
    EXPECT_EQ(kResultLockFailed, inkdrv::color_table_lut_size(nullptr));
    EXPECT_EQ(0, harness.live);

    // A container shorter than its format byte.
    ASSERT_EQ(0, inkdrv::color_table_create_with(&kStubs, &page.device, &page.halftone, nullptr, &next, &handle));
    const inkdrv::ResourceBlob table = inkdrv::find_resource(0);
    ASSERT_EQ(0, inkdrv::color_table_step(handle, table.data, table.size, &next));
    EXPECT_EQ(kResultBadTable, inkdrv::color_table_step(handle, table.data, 15, &next));
}

TEST(ColorTableLibrary, CreatesWithTheLibraryStagesAndReleases) {
    // The library's own binding, up to the colour container stage.
    Page page(4, 1, 0, 360, 120);
    int next = -2;
    void* handle = nullptr;
    ASSERT_EQ(0, inkdrv::color_table_create(&page.device, &page.halftone, nullptr, &next, &handle));
    EXPECT_EQ(0, next);
    const inkdrv::ResourceBlob table = inkdrv::find_resource(0);
    ASSERT_EQ(0, inkdrv::color_table_step(handle, table.data, table.size, &next));
    EXPECT_EQ(11, next);
    EXPECT_EQ(0, inkdrv::color_table_destroy(handle));
}

TEST(FindSetting, FirstEntryOfAKeyWins) {
    const int32_t gamma_a = 180, gamma_b = 220, density = 1024;
    const SETTINGS_ENTRY_STRUCT_tag entries[] = {
        {kSettingDensity, &density},
        {kSettingGamma, &gamma_a},
        {kSettingGamma, &gamma_b},
    };
    const SETTINGS_LIST_STRUCT_tag list{3, entries};
    EXPECT_EQ(&gamma_a, inkdrv::find_setting(kSettingGamma, &list));
    EXPECT_EQ(&density, inkdrv::find_setting(kSettingDensity, &list));
    EXPECT_EQ(nullptr, inkdrv::find_setting(kSettingHeadIdRows, &list));

    // Only count entries are read; a count of 0 or below holds nothing.
    const SETTINGS_LIST_STRUCT_tag first_only{1, entries};
    EXPECT_EQ(nullptr, inkdrv::find_setting(kSettingGamma, &first_only));
    for (int32_t count : {0, -1}) {
        const SETTINGS_LIST_STRUCT_tag empty{count, entries};
        EXPECT_EQ(nullptr, inkdrv::find_setting(kSettingDensity, &empty)) << count;
    }
    EXPECT_EQ(nullptr, inkdrv::find_setting(kSettingGamma, nullptr));
}

}  // namespace

// Head-ID density correction driven step by step on a hand-made colour
// table: the requested ids, the curves each channel gets, the rewrite of the
// LUT and ink-table values, the older-table and dual paths, and the
// failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/color/alloc_fault.h"
#include "driver/color/builder/color_stages.h"
#include "driver/color/head_id/head_id.h"
#include "common/bytes.h"
#include "driver/resources/directory_a/directory_a.h"
#include "driver/color/maths_fixture.h"
#include "driver/color/head_id/cw_rows.h"

namespace {

using inkdrv::test::cw_rows;

using namespace inkdrv;
using maths_test::TableFixture;
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<int>;

// A curve set whose curves all differ at every input: curve r maps x to
// (x + 5 r) mod 256.
Bytes marked_set() {
    Bytes set(kIdCurveSetSize);
    for (int r = 0; r < kIdRanks; ++r)
        for (int x = 0; x < 256; ++x) set[static_cast<size_t>(r) * 256 + x] = static_cast<uint8_t>(x + 5 * r);
    return set;
}
uint8_t marked(int rank, int x) {
    return static_cast<uint8_t>(x + 5 * rank);
}

Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The built-in references {50, 51, 49, 50, 49, 51} moved by d.
Bytes heads(const std::vector<int>& d) {
    const int ref[6] = {50, 51, 49, 50, 49, 51};
    Bytes out;
    for (size_t i = 0; i < d.size(); ++i) out.push_back(static_cast<uint8_t>(ref[i] + d[i]));
    return out;
}

// A 2 x 2 x 2 table of six channels with distinct values and an ink table
// of three levels, in a context whose print mode names curve set 911.
struct Table : TableFixture {
    Bytes rows;

    explicit Table(const std::vector<Bytes>& cw, uint8_t key = 9, int32_t depth = 8) {
        set_cube({0, 255}, 6);
        fill([](size_t i, size_t j, size_t k, int32_t ch) {
            return static_cast<uint8_t>(i * 131 + j * 71 + k * 37 + static_cast<size_t>(ch) * 19 + 3);
        });
        add_ink_table({0, 128, 255}, 6, [](size_t l, int32_t ch) { return static_cast<uint16_t>(l * 97 + ch * 7); });
        lut.ink_table->depth = depth;
        ctx.cmm_base = 0;
        ctx.ink_id = 911;
        ctx.halftone.hres = 360;
        ctx.halftone.vres = 120;
        rows = cw_rows(cw, key);
        entries.push_back({kSettingHeadIdRows, rows.data()});
        use_settings();
    }
};

struct Outcome {
    Ids ids;
    int rc = 0;
};

// Runs the correction from create to release, handing each requested id
// its resource from `resources` or else from the directory, each copied to
// exactly its size.  `inspect` sees the correction before its release.
Outcome drive(Table& t, const std::map<int, Bytes>& resources,
              const std::function<void(const ID_CORRECT_STRUCT_tag&)>& inspect = nullptr) {
    Outcome out;
    void* handle = nullptr;
    int next = -2;
    out.rc = create_id_correction(&t.ctx, &t.ctx.device, &t.ctx.halftone, &next, &handle);
    while (out.rc == 0 && next != -1 && out.ids.size() < 10) {
        out.ids.push_back(next);
        Bytes data;
        const auto it = resources.find(next);
        if (it != resources.end()) {
            data = it->second;
        } else {
            const ResourceBlob blob = find_resource(next);
            data.assign(blob.data, blob.data + blob.size);
        }
        out.rc = step_id_correction(handle, data.data(), data.size(), &next);
        if (out.rc != 0) {
            EXPECT_EQ(next, -1);
        }
    }
    if (out.rc == 0 && handle != nullptr) out.rc = finish_id_correction(handle);
    if (inspect && handle != nullptr) inspect(*static_cast<ID_CORRECT_STRUCT_tag*>(handle));
    EXPECT_EQ(release_id_correction(handle), 0);
    return out;
}

// Expected table after every channel c went through curve rank[c] of the
// marked set.
void expect_marked(const Table& t, const Bytes& grid, const std::vector<uint16_t>& ink, const std::vector<int>& rank) {
    for (size_t n = 0; n < grid.size(); ++n) {
        const int c = static_cast<int>(n % 6);
        ASSERT_EQ(t.lut.grid[n], marked(rank[c], grid[n])) << "node " << n / 6 << " channel " << c;
    }
    for (size_t n = 0; n < ink.size(); ++n) {
        const int c = static_cast<int>(n % 6);
        const uint8_t x = static_cast<uint8_t>(std::min<uint16_t>(ink[n], 255));
        ASSERT_EQ(t.lut.ink_table->values[n], marked(rank[c], x)) << "ink value " << n;
    }
}

TEST(HeadIdCorrection, SingleModeRankPerInk) {
    // Heads 0, +10, +30, -10, -30 and +5 from the references.
    Table t({heads({0, 10, 30, -10, -30, 5})});
    const Bytes grid = t.grid_copy();
    const std::vector<uint16_t> ink = t.ink_copy();
    const Outcome o = drive(t, {{911, marked_set()}});
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.ids, (Ids{980, 990, 911}));
    expect_marked(t, grid, ink, {25, 35, 50, 15, 0, 30});
}

TEST(HeadIdCorrection, EqualIdsWithTheBuiltInSetChangeNothing) {
    Table t({heads({0, 0, 0, 0, 0, 0})});
    const Bytes grid = t.grid_copy();
    const std::vector<uint16_t> ink = t.ink_copy();
    const Outcome o = drive(t, {});
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.ids, (Ids{980, 990, 911}));
    EXPECT_EQ(t.grid_copy(), grid);
    EXPECT_EQ(t.ink_copy(), ink);
}

TEST(HeadIdCorrection, InkOrderPlacesTheCurves) {
    // Key 3: ink i's curve goes to channel {5, 0, 2, 4, 1, 3}[i].
    Table t({heads({0, 1, 2, 3, 4, 5})}, 3);
    const Bytes grid = t.grid_copy();
    const std::vector<uint16_t> ink = t.ink_copy();
    ASSERT_EQ(drive(t, {{911, marked_set()}}).rc, 0);
    expect_marked(t, grid, ink, {26, 29, 27, 30, 28, 25});

    // With ink kind 3 the colour conversion takes over and the order is
    // identity: channels 0..5 take inks 1, 4, 2, 5, 3, 0.
    Table k({heads({0, 1, 2, 3, 4, 5})}, 3);
    k.ctx.halftone.ink_kind = 3;
    ASSERT_EQ(drive(k, {{911, marked_set()}}).rc, 0);
    expect_marked(k, grid, ink, {26, 29, 27, 30, 28, 25});
}

TEST(HeadIdCorrection, InkTableFractionsByDepth) {
    // Every ink 10 above its reference: rank 35, curve x -> (x + 175) mod 256.
    const struct {
        int32_t depth;
        std::vector<uint16_t> values, expected;
    } cases[] = {
        // k = 128, f = 8: 47 x 16 + (48 - 47) x 8.  k = 80: 255 then 0, so the
        // step is -255.  k above 254 takes entry 255 (174).
        {12,
         {0x0808, 0x0800, 0x0508, 0x0FEF, 0x0FF0, 0xFFFF, 0, 0x0001, 0x0010, 0x00FF, 0x0100, 0x0F00},
         {760, 752, 2040, 2783, 2784, 2784, 2800, 2801, 2816, 3055, 3056, 2544}},
        {16,
         {0x8080, 0xFF00, 0xFEFF, 0x0000, 0x0001, 0x50FF, 0x8000, 0x80FF, 0x0100, 0xFFFF, 0x7F80, 0x4F01},
         {12160, 44544, 44543, 44800, 44801, 255 * 256 - 255 * 255, 12032, 12287, 45056, 44544, 46 * 256 + 128,
          254 * 256 + 1}},
        {8, {0, 1, 128, 255, 256, 1000, 80, 81, 7, 9, 200, 254}, {175, 176, 47, 174, 174, 174, 255, 0, 182, 184, 119, 173}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        Table t({heads({10, 10, 10, 10, 10, 10})}, 9, c.depth);
        for (size_t i = 0; i < c.values.size(); ++i) t.lut.ink_table->values[i] = c.values[i];
        t.lut.ink_table->levels = 2;
        ASSERT_EQ(drive(t, {{911, marked_set()}}).rc, 0);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(t.lut.ink_table->values[i], c.expected[i]) << "value " << i;
        // The third level lies beyond the table's level count.
        EXPECT_EQ(t.lut.ink_table->values[12], 2 * 97);
    }
}

TEST(HeadIdCorrection, BadTablesLeaveEverythingUntouched) {
    const struct {
        const char* what;
        int32_t depth;
        std::map<int, Bytes> resources;
        size_t asked;
    } cases[] = {
        {"depth 7", 7, {{911, marked_set()}}, 3},
        {"depth 17", 17, {{911, marked_set()}}, 3},
        {"short curve set", 8, {{911, Bytes(kIdCurveSetSize - 1, 0)}}, 3},
        {"step 0", 8,
         {{990, text_bytes("zzzz<ic_data><id=0:50-51-49-50-49-51><id_row=1><default_id_step=0>"
                           "<mode>mode & single n 1 &</mode></ic_data>")}},
         3},
        {"parameters refused", 8, {{990, text_bytes("zzzy")}}, 2},
        {"ink order truncated", 8, {{980, Bytes{3, 5, 0, 2, 4, 1, 3, 0xFE}}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t({heads({10, 20, 30, 0, -10, -20})}, 9, c.depth);
        const Bytes grid = t.grid_copy();
        const std::vector<uint16_t> ink = t.ink_copy();
        const Outcome o = drive(t, c.resources);
        EXPECT_EQ(o.rc, kResultBadTable);
        EXPECT_EQ(o.ids.size(), c.asked);
        EXPECT_EQ(t.grid_copy(), grid);
        EXPECT_EQ(t.ink_copy(), ink);
    }
}

TEST(HeadIdCorrection, NoChangeRangeAndIdByteForm) {
    // Type 5: step 2, nc range 3, lowest 30, limits 0 / 20: rank = (d + 20) / 2.
    const Bytes refs = {5, 60, 60, 60, 60, 60, 60};
    {
        // Every head within 2 of its reference: nothing is applied.
        Table t({{62, 58, 61, 59, 60, 62}});
        const Bytes grid = t.grid_copy();
        const std::vector<uint16_t> ink = t.ink_copy();
        const Outcome o = drive(t, {{990, refs}, {911, marked_set()}});
        ASSERT_EQ(o.rc, 0);
        EXPECT_EQ(o.ids, (Ids{980, 990, 911}));
        EXPECT_EQ(t.grid_copy(), grid);
        EXPECT_EQ(t.ink_copy(), ink);
    }
    {
        // One head 3 away: every ink gets its curve.
        Table t({{63, 58, 61, 59, 60, 62}});
        const Bytes grid = t.grid_copy();
        const std::vector<uint16_t> ink = t.ink_copy();
        ASSERT_EQ(drive(t, {{990, refs}, {911, marked_set()}}).rc, 0);
        expect_marked(t, grid, ink, {11, 9, 10, 9, 10, 11});
    }
    {
        // The ID-byte form has one reference per LUT channel; five CW values
        // do not match six channels, so the table is built uncorrected.
        Table t({{63, 58, 61, 59, 60}});
        const Bytes grid = t.grid_copy();
        const Outcome o = drive(t, {{990, refs}});
        ASSERT_EQ(o.rc, 0);
        EXPECT_EQ(o.ids, (Ids{980, 990}));
        EXPECT_EQ(t.grid_copy(), grid);
    }
}

TEST(HeadIdCorrection, MoreCwValuesThanReferencesEndsWithoutCorrection) {
    Table t({{50, 51, 49, 50, 49, 51, 60}});
    const Bytes grid = t.grid_copy();
    const Outcome o = drive(t, {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.ids, (Ids{980, 990}));
    EXPECT_EQ(t.grid_copy(), grid);
}

// An older print-mode table (nine columns) with one row for 360 x 120 ED
// on PURVO.
Bytes older_table(int cmm_id) {
    return text_bytes("//499\r\nCMM-ID\tHT-ID\tHalftone\tmedia\tH-RES\tV-RES\tDocType\tsubType\tOUT_BIT\r\n" +
                      std::to_string(cmm_id) +
                      "\t200\tED\tPURVO\t360\t120\tBASE\t0\t2\r\n//\r\nNO-HT\tED\r\nPURVO\r\n"
                      "PHOTO\tR-COLORI\tGRAPH\tA-COLORI\tBASE\r\nBASE\r\n3\t0\t10\t20\r\n");
}

void older_build(Table& t) {
    t.ctx.mode_table_version = 499;
    t.lut.mode_table_version = 499;
    t.ctx.cmm_base = 1000;
    t.ctx.cmm_id = 1011;
    t.ctx.halftone.halftone_code = 1;
    t.ctx.halftone.bits_per_dot = 2;
    t.ctx.doc_type_key = 4;
}

TEST(HeadIdCorrection, OlderPrintModeTableNamesTheCurveSet) {
    Table t({heads({10, 10, 10, 10, 10, 10})});
    older_build(t);
    const Bytes grid = t.grid_copy();
    const std::vector<uint16_t> ink = t.ink_copy();
    const Outcome o = drive(t, {{1900, older_table(1911)}, {1911, marked_set()}});
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.ids, (Ids{980, 990, 1900, 1911}));
    expect_marked(t, grid, ink, {35, 35, 35, 35, 35, 35});
    // The build's own ids and version stay as they were.
    EXPECT_EQ(t.ctx.cmm_id, 1011);
    EXPECT_EQ(t.ctx.ink_id, 911);
    EXPECT_EQ(t.ctx.mode_table_version, 499);
    EXPECT_EQ(t.lut.mode_table_version, 499);

    // No matching row.
    Table none({heads({10, 10, 10, 10, 10, 10})});
    older_build(none);
    none.ctx.halftone.hres = 720;
    const Outcome n = drive(none, {{1900, older_table(1911)}});
    EXPECT_EQ(n.rc, kResultBadTable);
    EXPECT_EQ(n.ids, (Ids{980, 990, 1900}));
    EXPECT_EQ(none.grid_copy(), grid);
}

// Dual-mode parameters: three reference rows, items small, medium, big.
Bytes dual_text() {
    return text_bytes(
        "zzzz<ic_data><id=0:50-50-50-50-50-50><id=1:50-50-50-50-50-50><id=2:50-50-50-50-50-50><id_row=3>"
        "<default_id_step=1><default_id_lowest_value=25><default_rank_upper_limmt=50>"
        "<mode>h_res v_res mode & * * dual n 1 n 2 n 3 &</mode></ic_data>");
}

// A dot-size table of byte values with level v = {255 - v, v / 2, v / 4} and
// the grey tables' trailer; `edit` may change it.
Bytes level_table(const std::function<void(Bytes&)>& edit = nullptr) {
    Bytes t(810, 0);
    write_le32(t.data(), 810);
    t[4] = 0xFB;
    t[5] = 0x69;
    t[6] = 0xF7;
    t[7] = 0xDC;
    write_le16(t.data() + 16, 3);
    write_le16(t.data() + 18, 256);
    for (int v = 0; v < 256; ++v) {
        t[32 + 3 * v] = static_cast<uint8_t>(255 - v);
        t[33 + 3 * v] = static_cast<uint8_t>(v / 2);
        t[34 + 3 * v] = static_cast<uint8_t>(v / 4);
    }
    const int trailer[5] = {250, 100, 70, 140, 420};
    for (int k = 0; k < 5; ++k) write_le16(t.data() + 800 + 2 * k, static_cast<uint32_t>(trailer[k]));
    if (edit) edit(t);
    return t;
}

// The same split as 512 16-bit entries at 16 times the scale: level v is
// entry 2v + 1 (level 0 entry 0), and the even entries are all zero.
Bytes wide_level_table() {
    Bytes t(32 + 512 * 6 + 12, 0);
    write_le32(t.data(), static_cast<uint32_t>(t.size()));
    t[4] = 0xFB;
    t[5] = 0x69;
    t[6] = 0xF7;
    t[7] = 0xDC;
    write_le32(t.data() + 8, 3);
    write_le16(t.data() + 16, 3);
    write_le16(t.data() + 18, 512);
    write_le16(t.data() + 20, 16);
    write_le16(t.data() + 22, 4);
    for (int v = 1; v < 256; ++v) {
        uint8_t* e = t.data() + 32 + 6 * (2 * v + 1);
        write_le16(e, static_cast<uint32_t>(16 * (255 - v)));
        write_le16(e + 2, static_cast<uint32_t>(16 * (v / 2)));
        write_le16(e + 4, static_cast<uint32_t>(16 * (v / 4)));
    }
    const int trailer[6] = {250, 100, 70, 140, 420, 420};
    for (int k = 0; k < 6; ++k) write_le16(t.data() + 32 + 512 * 6 + 2 * k, static_cast<uint32_t>(trailer[k]));
    return t;
}

TEST(HeadIdCorrection, DualModeRanksPerLevel) {
    // Small-dot IDs 40..45, medium 60, big 80 (references all 50).
    const std::vector<Bytes> cw = {{40, 41, 42, 43, 44, 45}, {60, 60, 60, 60, 60, 60}, {80, 80, 80, 80, 80, 80}};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "512 entries" : "256 entries");
        Table t(cw);
        t.lut.smb_id = 214;
        const Bytes grid = t.grid_copy();
        uint8_t ids[6][256];
        const Outcome o = drive(t, {{990, dual_text()}, {214, wide ? wide_level_table() : level_table()}, {911, marked_set()}},
                                [&](const ID_CORRECT_STRUCT_tag& ic) { std::memcpy(ids, ic.level_ids, sizeof ids); });
        ASSERT_EQ(o.rc, 0);
        EXPECT_EQ(o.ids, (Ids{980, 990, 214, 911}));
        // Level 10 {245, 5, 2}: (61250 x 40 + 500 x 60 + 140 x 80) / 61890 = 40.25;
        // level 200 {55, 100, 50}: (13750 x 40 + 10000 x 60 + 3500 x 80) / 27250 = 52.48.
        EXPECT_EQ(ids[0][0], 40);
        EXPECT_EQ(ids[5][0], 45);
        EXPECT_EQ(ids[0][10], 40);
        EXPECT_EQ(ids[0][200], 52);
        EXPECT_EQ(ids[3][255], 65);  // {0, 127, 63}: (12700 x 60 + 4410 x 80) / 17110 = 65.15
        // Byte v of channel c's curve comes from curve rank(ID[c][v]) at v.
        for (size_t n = 0; n < grid.size(); ++n) {
            const int c = static_cast<int>(n % 6);
            const int x = grid[n];
            const int rank = std::clamp(ids[c][x] - 50 + 25, 0, 50);
            ASSERT_EQ(t.lut.grid[n], marked(rank, x)) << n;
        }
    }
}

TEST(HeadIdCorrection, DualModeRefusals) {
    const std::vector<Bytes> cw = {{40, 41, 42, 43, 44, 45}, {60, 60, 60, 60, 60, 60}, {80, 80, 80, 80, 80, 80}};
    const struct {
        const char* what;
        Bytes table;
        bool older;
        Ids ids;
    } cases[] = {
        {"a level without dots", level_table([](Bytes& t) { t[32 + 21] = t[33 + 21] = t[34 + 21] = 0; }), false,
         {980, 990, 214}},
        {"weights 0", level_table([](Bytes& t) { std::fill(t.begin() + 800, t.begin() + 806, 0); }), false,
         {980, 990, 214}},
        {"type 1", level_table([](Bytes& t) { t[8] = 1; }), false, {980, 990, 214}},
        {"older print-mode table", level_table(), true, {980, 990}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t(cw);
        t.lut.smb_id = 214;
        if (c.older) older_build(t);
        const Bytes grid = t.grid_copy();
        const Outcome o = drive(t, {{990, dual_text()}, {214, c.table}, {911, marked_set()}});
        EXPECT_EQ(o.rc, kResultBadTable);
        EXPECT_EQ(o.ids, c.ids);
        EXPECT_EQ(t.grid_copy(), grid);
    }
}

TEST(HeadIdCorrection, EveryFailedAllocationIsReportedAndReleased) {
    const std::vector<Bytes> cw = {{40, 41, 42, 43, 44, 45}, {60, 60, 60, 60, 60, 60}, {80, 80, 80, 80, 80, 80}};
    Table t(cw);
    t.lut.smb_id = 214;
    const Bytes grid = t.grid_copy();
    const std::map<int, Bytes> resources = {{990, dual_text()}, {214, level_table()}, {911, marked_set()}};
    Outcome o;
    alloc_fault::each_failure([&] { o = drive(t, resources); },
                              [&](int k) {
                                  if (k == 0) {
                                      EXPECT_EQ(o.rc, 0);
                                      EXPECT_EQ(o.ids, (Ids{980, 990, 214, 911}));
                                      std::memcpy(t.lut.grid, grid.data(), grid.size());
                                      return;
                                  }
                                  EXPECT_EQ(o.rc, kResultAllocFailed) << k;
                                  EXPECT_EQ(t.grid_copy(), grid) << k;
                              });
}

TEST(HeadIdCorrection, CreateWithoutRowsAndOddCalls) {
    TableFixture f;
    f.set_cube({0, 255}, 6);
    int next = 5;
    void* handle = nullptr;
    // No rows in the settings: no correction, but a block the builder
    // releases.
    ASSERT_EQ(create_id_correction(&f.ctx, &f.ctx.device, &f.ctx.halftone, &next, &handle), 0);
    EXPECT_EQ(next, -1);
    ASSERT_NE(handle, nullptr);
    const Bytes any = {1, 2, 3};
    EXPECT_EQ(step_id_correction(handle, any.data(), any.size(), &next), 0);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(finish_id_correction(handle), 0);
    EXPECT_EQ(release_id_correction(handle), 0);

    // No settings list at all.
    f.ctx.device.settings = nullptr;
    ASSERT_EQ(create_id_correction(&f.ctx, &f.ctx.device, &f.ctx.halftone, &next, &handle), 0);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(release_id_correction(handle), 0);

    next = 5;
    EXPECT_EQ(create_id_correction(nullptr, &f.ctx.device, &f.ctx.halftone, &next, &handle), kColorBadArgument);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(step_id_correction(nullptr, any.data(), any.size(), &next), kResultBadTable);
    EXPECT_EQ(release_id_correction(nullptr), 0);

    // A step without a resource fails; the correction is then over.
    Table t({heads({0, 0, 0, 0, 0, 0})});
    ASSERT_EQ(create_id_correction(&t.ctx, &t.ctx.device, &t.ctx.halftone, &next, &handle), 0);
    EXPECT_EQ(next, 980);
    EXPECT_EQ(step_id_correction(handle, nullptr, 0, &next), kResultBadTable);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(step_id_correction(handle, any.data(), any.size(), &next), 0);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(release_id_correction(handle), 0);
}

}  // namespace

// The head-ID correction reached the way a page reaches it: through the
// colour-table builder with "CW:" rows in the settings list.  The builder
// runs its real stages; only the colour container is a stand-in that hangs a
// 2 x 2 x 2 six-channel table with an ink table on the descriptor.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/color/builder/color_table.h"
#include "driver/color/builder/color_table_seam.h"
#include "driver/color/head_id/head_id.h"
#include "common/bytes.h"
#include "driver/resources/directory_a/directory_a.h"
#include "driver/color/head_id/cw_rows.h"

namespace {

using inkdrv::test::cw_rows;

using namespace inkdrv;
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<int>;

int32_t g_ink_depth = 8;

// Takes a locked block through the build's memory functions.
void* block(const ColorTableStages& s, size_t size, void** handle) {
    void* address = nullptr;
    mem_alloc_locked(size, handle, &address, s.memory);
    return address;
}

// The stand-in container: six channels (K is channel 3) on the corners of
// the cube, and an ink table of three levels.
int fixture_container(COLOR_TABLE_STRUCT_tag* ctx, const uint8_t*, size_t) {
    const ColorTableStages& s = stages_of(ctx);
    COLOR_LUT_STRUCT_tag* lut = ctx->lut;
    lut->table_kind = 1;
    lut->channels = 6;
    for (int c = 0; c < 16; ++c) lut->channel_codes[c] = c < 6 ? static_cast<uint8_t>((c + 3) % 6) : 0xFF;
    for (int ax = 0; ax < 3; ++ax) {
        lut->nodes[ax] = 2;
        lut->node_pos[ax][0] = 0;
        lut->node_pos[ax][1] = 255;
    }
    lut->nodes[3] = 1;
    lut->cmm_id = ctx->cmm_id;
    lut->ht_id = ctx->ht_id;
    lut->smb_id = ctx->smb_id;
    lut->smb_ex = ctx->smb_ex;
    lut->grid = static_cast<uint8_t*>(block(s, 48, &lut->grid_handle));
    if (lut->grid == nullptr) return kResultAllocFailed;
    for (int n = 0; n < 8; ++n) {
        for (int c = 0; c < 6; ++c) {
            // White (node 7) and black (node 0) keep their ink; the others
            // spread over the scale.
            lut->grid[n * 6 + c] = static_cast<uint8_t>(n == 0 ? 250 - c : n == 7 ? 0 : n * 29 + c * 11 + 5);
        }
    }
    INK_TABLE_STRUCT_tag* ink = lut->ink_table;
    ink->depth = g_ink_depth;
    ink->levels = 3;
    ink->channels = 6;
    ink->gamma = 180;
    ink->level_pos[0] = 0;
    ink->level_pos[1] = 128;
    ink->level_pos[2] = 255;
    ink->values = static_cast<uint16_t*>(block(s, 18 * sizeof(uint16_t), &ink->values_handle));
    if (ink->values == nullptr) return kResultAllocFailed;
    const uint16_t top = static_cast<uint16_t>((1 << g_ink_depth) - 1);
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < 6; ++c) ink->values[l * 6 + c] = static_cast<uint16_t>(top - l * (top / 3) - c * 9);
    ctx->k_channel = 3;
    ctx->gamma = 180;
    ctx->grey_balance[0] = 255;
    return 0;
}

ColorTableStages fixture_stages() {
    ColorTableStages s = color_table_stages();
    s.read_tagged_color_resource = fixture_container;
    s.read_color_resource = fixture_container;
    return s;
}
const ColorTableStages kStages = fixture_stages();

// The built-in references {50, 51, 49, 50, 49, 51} moved by d.
Bytes heads(const std::vector<int>& d) {
    const int ref[6] = {50, 51, 49, 50, 49, 51};
    Bytes out;
    for (size_t i = 0; i < d.size(); ++i) out.push_back(static_cast<uint8_t>(ref[i] + d[i]));
    return out;
}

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

// A page at 360 x 120 dpi on the first medium, halftone ED: the BASE rows
// for document kind 4 (CMM-ID 11), the T-PHOTO rows for 5 (51); both name
// curve set 911 and dot-size table 214.
struct Page {
    DEVICE_INFO_STRUCT_tag device{};
    HALFTONE_PARAM_STRUCT_tag halftone{};
    Bytes rows;
    SETTINGS_ENTRY_STRUCT_tag entry{};
    SETTINGS_LIST_STRUCT_tag list{};

    Page(int doc_kind, Bytes cw, int ink_kind = 1) : rows(std::move(cw)) {
        device.doc_kind = doc_kind;
        halftone.halftone_code = 1;
        halftone.color_kind = 1;
        halftone.ink_kind = ink_kind;
        halftone.hres = 360;
        halftone.vres = 120;
        halftone.bits_per_dot = 2;
        entry = {kSettingHeadIdRows, rows.data()};
        list = {rows.empty() ? 0 : 1, &entry};
        device.settings = &list;
    }
};

struct Built {
    int rc = 0;
    Ids ids;
    Bytes grid;
    std::vector<uint16_t> ink;
};

// Builds the page's colour table, handing each requested id its resource
// from `resources`, else from the directory, else a colour container.
Built build(const Page& page, const std::map<int, Bytes>& resources = {}) {
    Built b;
    void* handle = nullptr;
    int next = -2;
    b.rc = color_table_create_with(&kStages, &page.device, &page.halftone, nullptr, &next, &handle);
    while (b.rc == 0 && next != -1 && b.ids.size() < 12) {
        b.ids.push_back(next);
        Bytes data;
        const auto it = resources.find(next);
        const ResourceBlob blob = find_resource(next);
        if (it != resources.end()) {
            data = it->second;
        } else if (blob.data != nullptr) {
            data.assign(blob.data, blob.data + blob.size);
        } else {
            data.assign(32, 0);
            data[15] = '5';
        }
        b.rc = color_table_step(handle, data.data(), data.size(), &next);
    }
    if (b.rc == 0) {
        const COLOR_LUT_STRUCT_tag* lut = color_table_lut(handle);
        b.grid.assign(lut->grid, lut->grid + 48);
        if (lut->ink_table != nullptr) b.ink.assign(lut->ink_table->values, lut->ink_table->values + 18);
    }
    EXPECT_EQ(color_table_destroy(handle), 0);
    return b;
}

// The table the page gets without rows.
Built baseline(int doc_kind) {
    const Built b = build(Page(doc_kind, {}));
    EXPECT_EQ(b.rc, 0);
    return b;
}

void expect_ranks(const Built& b, const Built& base, const std::vector<int>& rank) {
    for (size_t n = 0; n < 48; ++n) {
        ASSERT_EQ(b.grid[n], marked(rank[n % 6], base.grid[n])) << "node " << n / 6 << " channel " << n % 6;
    }
}

TEST(HeadIdBuilder, RequestsAndRanks) {
    const Built base = baseline(4);
    ASSERT_EQ(base.ids, (Ids{0, 11}));
    EXPECT_GE(std::set<uint8_t>(base.grid.begin(), base.grid.end()).size(), 20u) << "a table worth correcting";

    // Equal IDs and the built-in curve set: the identity curve everywhere.
    const Built equal = build(Page(4, cw_rows({heads({0, 0, 0, 0, 0, 0})})));
    ASSERT_EQ(equal.rc, 0);
    EXPECT_EQ(equal.ids, (Ids{0, 11, 980, 990, 911}));
    EXPECT_EQ(equal.grid, base.grid);

    // 0, +10, +30, -10, -30, +5: ranks 25, 35, 50 (55 clamped), 15, 0, 30.
    const Built b = build(Page(4, cw_rows({heads({0, 10, 30, -10, -30, 5})})), {{911, marked_set()}});
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.ids, (Ids{0, 11, 980, 990, 911}));
    expect_ranks(b, base, {25, 35, 50, 15, 0, 30});
}

TEST(HeadIdBuilder, InkKind3TakesInks1425301) {
    const Built base = baseline(4);
    // Ink i is i above its reference (rank 25 + i); channel c takes ink
    // {1, 4, 2, 5, 3, 0}[c], whatever the key's ink order says.
    for (const uint8_t key : {3, 9}) {
        SCOPED_TRACE(static_cast<int>(key));
        const Built b = build(Page(4, cw_rows({heads({0, 1, 2, 3, 4, 5})}, key), 3), {{911, marked_set()}});
        ASSERT_EQ(b.rc, 0);
        EXPECT_EQ(b.ids, (Ids{0, 11, 980, 990, 911}));
        expect_ranks(b, base, {26, 29, 27, 30, 28, 25});
    }
    // Ink kind 1 with key 3: ink i's curve goes to channel {5, 0, 2, 4, 1, 3}[i].
    const Built k1 = build(Page(4, cw_rows({heads({0, 1, 2, 3, 4, 5})}, 3), 1), {{911, marked_set()}});
    ASSERT_EQ(k1.rc, 0);
    expect_ranks(k1, base, {26, 29, 27, 30, 28, 25});
}

// The 12-bit ink amount through an 8-bit curve: entries around value >> 4,
// interpolated by the low four bits.
uint16_t fraction(int rank, uint16_t value) {
    const int k = value >> 4, f = value & 15;
    if (k > 254) return static_cast<uint16_t>(marked(rank, 255) << 4);
    return static_cast<uint16_t>((marked(rank, k) << 4) + (marked(rank, k + 1) - marked(rank, k)) * f);
}

TEST(HeadIdBuilder, TwelveBitInkTable) {
    g_ink_depth = 12;
    const Built base = baseline(5);
    ASSERT_EQ(base.ids, (Ids{0, 51}));
    ASSERT_EQ(base.ink.size(), 18u);
    const Built b = build(Page(5, cw_rows({heads({10, 0, 30, -10, 1, 2})})), {{911, marked_set()}});
    g_ink_depth = 8;
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.ids, (Ids{0, 51, 980, 990, 911}));
    const int rank[6] = {35, 25, 50, 15, 26, 27};
    int fractions = 0;
    for (size_t n = 0; n < 18; ++n) {
        EXPECT_EQ(b.ink[n], fraction(rank[n % 6], base.ink[n])) << "value " << n << " of " << base.ink[n];
        if ((base.ink[n] & 15) != 0 && (base.ink[n] >> 4) < 255) ++fractions;
    }
    EXPECT_GE(fractions, 6) << "the fixture should reach the interpolating path";
    expect_ranks(b, base, {35, 25, 50, 15, 26, 27});
}

TEST(HeadIdBuilder, MalformedRowsLeaveTheTableAsItIs) {
    const Bytes six = heads({10, 10, 10, 10, 10, 10});
    Bytes mixed_keys = cw_rows({six}, 3);
    mixed_keys.pop_back();
    const Bytes other_key = cw_rows({six}, 4);
    mixed_keys.insert(mixed_keys.end(), other_key.begin(), other_key.end());
    const struct {
        const char* what;
        Bytes rows;
    } cases[] = {
        {"five records", cw_rows({six, six, six, six, six})},
        {"value 128", cw_rows({{50, 128, 49, 50, 49, 51}})},
        {"21 values", cw_rows({Bytes(21, 50)})},
        {"different keys", mixed_keys},
        {"different counts", cw_rows({six, {50, 51, 49}})},
        {"no values", cw_rows({{}})},
        {"no records", {0xFF}},
    };
    const Built base = baseline(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = build(Page(5, c.rows), {{911, marked_set()}});
        EXPECT_EQ(b.rc, 0);
        EXPECT_EQ(b.ids, (Ids{0, 51}));
        EXPECT_EQ(b.grid, base.grid);
        EXPECT_EQ(b.ink, base.ink);
    }
}

// Dual-mode parameters: small, medium and big dots from CW rows 1, 2, 3.
Bytes dual_text() {
    return text_bytes(
        "zzzz<ic_data><id=0:50-51-49-50-49-51><id=1:50-51-49-50-49-51><id=2:50-51-49-50-49-51><id_row=3>"
        "<default_id_step=1><default_id_lowest_value=25><default_rank_upper_limmt=50>"
        "<mode>h_res v_res mode & 360 120 dual n 1 n 2 n 3 & * * single n 1 &</mode></ic_data>");
}

// A grey-style dot-size table: only small dots up to level 99, then only
// big dots; weights w0, w1, w2.
Bytes split_table(int w0, int w1, int w2) {
    Bytes t(810, 0);
    write_le32(t.data(), 810);
    t[4] = 0xFB;
    t[5] = 0x69;
    t[6] = 0xF7;
    t[7] = 0xDC;
    write_le16(t.data() + 16, 3);
    write_le16(t.data() + 18, 256);
    for (int v = 1; v < 256; ++v) t[32 + 3 * v + (v < 100 ? 0 : 2)] = static_cast<uint8_t>(v);
    const int trailer[5] = {w0, w1, w2, 140, 420};
    for (int k = 0; k < 5; ++k) write_le16(t.data() + 800 + 2 * k, static_cast<uint32_t>(trailer[k]));
    return t;
}

TEST(HeadIdBuilder, DualModeAndItsRefusals) {
    const Built base = baseline(4);
    // Small-dot IDs at the references, big-dot IDs 10 above: levels below 100
    // use rank 25, the others rank 35.
    const std::vector<Bytes> rows = {heads({0, 0, 0, 0, 0, 0}), heads({5, 5, 5, 5, 5, 5}), heads({10, 10, 10, 10, 10, 10})};
    const Built b = build(Page(4, cw_rows(rows)), {{990, dual_text()}, {214, split_table(250, 100, 70)}, {911, marked_set()}});
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.ids, (Ids{0, 11, 980, 990, 214, 911}));
    for (size_t n = 0; n < 48; ++n) {
        const int x = base.grid[n];
        EXPECT_EQ(b.grid[n], marked(x == 0 ? 25 : x < 100 ? 25 : 35, x)) << n;
    }

    // Weights that sum to no dots (D = 0) refuse the table.
    const Built zero = build(Page(4, cw_rows(rows)), {{990, dual_text()}, {214, split_table(0, 100, 0)}});
    EXPECT_EQ(zero.rc, kResultBadTable);
    EXPECT_EQ(zero.ids, (Ids{0, 11, 980, 990, 214}));
}

// An older print-mode table (nine columns) with one row for 360 x 120 ED on
// PURVO of the BASE DocType.
Bytes older_table(int cmm_id) {
    return text_bytes("//499\r\nCMM-ID\tHT-ID\tHalftone\tmedia\tH-RES\tV-RES\tDocType\tsubType\tOUT_BIT\r\n" +
                      std::to_string(cmm_id) +
                      "\t200\tED\tPURVO\t360\t120\tBASE\t0\t2\r\n//\r\nNO-HT\tED\r\nPURVO\r\n"
                      "PHOTO\tR-COLORI\tGRAPH\tA-COLORI\tBASE\r\nBASE\r\n3\t0\t10\t20\r\n");
}

TEST(HeadIdBuilder, OlderPrintModeTable) {
    const Bytes rows = cw_rows({heads({10, 10, 10, 10, 10, 10})});
    const Built base = build(Page(4, {}), {{0, older_table(11)}});
    ASSERT_EQ(base.rc, 0);
    ASSERT_EQ(base.ids, (Ids{0, 11}));

    // Single mode: the curve set comes from the table at CMM base + 900.
    const Built b = build(Page(4, rows), {{0, older_table(11)}, {900, older_table(934)}, {934, marked_set()}});
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.ids, (Ids{0, 11, 980, 990, 900, 934}));
    expect_ranks(b, base, {35, 35, 35, 35, 35, 35});

    // Dual mode needs a dot-size table, which older tables do not name.
    const Built d = build(Page(4, rows), {{0, older_table(11)}, {990, dual_text()}});
    EXPECT_EQ(d.rc, kResultBadTable);
    EXPECT_EQ(d.ids, (Ids{0, 11, 980, 990}));
}

}  // namespace

// The print-mode table: the built-in resource 0 and hand-made tables.
#include "driver/color/builder/print_mode_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/resources/directory_a/directory_a.h"

namespace {

using namespace inkdrv;

// A builder context for the parser and the matcher alone (the library's
// memory functions, a descriptor of its own).
struct Context {
    COLOR_LUT_STRUCT_tag lut{};
    COLOR_TABLE_STRUCT_tag ctx{};
    Context() { ctx.lut = &lut; }
};

// A text in a heap buffer of exactly its size: no NUL unless the text has
// one, so a read past the end is caught by the address sanitizer.
std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

struct Parsed {
    int code = -1;
    int count = 0;
    std::vector<MODE_ROW_STRUCT_tag> rows;
};

Parsed parse(Context& c, const std::vector<uint8_t>& text) {
    Parsed p;
    p.rows.resize(inkdrv::kModeRowCapacity);
    p.count = inkdrv::parse_print_mode_table(p.rows.data(), p.rows.size(), text.data(), text.size(), &c.ctx,
                                             &p.code);
    p.rows.resize(static_cast<size_t>(p.count));
    return p;
}

std::vector<uint8_t> builtin_table() {
    const inkdrv::ResourceBlob blob = inkdrv::find_resource(0);
    return std::vector<uint8_t>(blob.data, blob.data + blob.size);
}

// The lists of the built-in table, by index.
const char* const kHalftones[] = {"NO-HT", "ED", "DA", "DB"};
const char* const kDocTypes[] = {"PHOTO", "R-COLORI", "GRAPH", "A-COLORI", "BASE", "T-PHOTO", "T-RGB"};
const char* const kMedia[] = {
    "PURVO",  "KADRO",  "LOMAK",  "VIBEL",  "DUVEK",  "HORIN",  "TASOL",  "BEKUN", "MIRDA",  "LOMAK_A3",
    "NOVAT",  "RUVKO",  "ZELPA",  "RAMUT",  "FENDO",  "JORKA",  "WEDLO",  "YUNTA", "KOLVI",  "TRUSEL",
    "TRUSAN", "TIMBU",  "GOSLA",  "VUNKO",  "HALDU",  "SOBRA",  "KIVEL",  "NAFDO", "BOLTA",  "ROPSI",
    "PURVO2", "NUDRAS", "HAKTO",  "LIRBA1", "LIRBA2", "DOVRI",  "NUSKEL", "GRODU", "TEFRA",  "KALVO",
    "BIRVA",  "HOSKU",  "DELVU",  "MURVI",  "SAKNU",  "FURKO",  "JADRI",  "ZORBU3", "ZORBU4", "ZORBU5",
    "ZORBU6", "KETRO",  "VANDU",  "RIMKO",  "GOLVU",  "TUBRA",
};
constexpr int kPurvo = 0, kVibel = 3, kKolvi = 18, kDovri = 35, kKetro = 51, kRimko = 53;
constexpr int kPhoto = 0, kBase = 4, kTPhoto = 5, kTRgb = 6;

TEST(PrintModeTable, BuiltInTableParses) {
    Context c;
    const std::vector<uint8_t> text = builtin_table();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(0, text.back()) << "the text ends with a NUL byte";
    const Parsed p = parse(c, text);
    ASSERT_EQ(0, p.code);
    ASSERT_EQ(84, p.count);
    EXPECT_EQ(500, c.ctx.mode_table_version);
    EXPECT_EQ(500, c.lut.mode_table_version);
    EXPECT_EQ(kBase, c.ctx.default_doc_type);
    EXPECT_EQ(0, c.ctx.region_offset[0]);
    EXPECT_EQ(0, c.ctx.region_offset[1]);
    EXPECT_EQ(10, c.ctx.region_offset[2]);
    EXPECT_EQ(20, c.ctx.region_offset[3]);

    // Every name resolves: a name missing from its list would read as index
    // 0 and its row would silently print as PURVO, PHOTO or NO-HT.
    const int family_doc[4] = {kBase, kTPhoto, kPhoto, kTRgb};
    const int family_offset[4] = {0, 40, 100, 400};
    for (int i = 0; i < p.count; ++i) {
        const MODE_ROW_STRUCT_tag& r = p.rows[static_cast<size_t>(i)];
        SCOPED_TRACE(testing::Message() << "row " << i << " CMM-ID " << r.cmm_id);
        ASSERT_GE(r.media_index, 0);
        ASSERT_LT(r.media_index, 56);
        EXPECT_STREQ(kMedia[r.media_index], r.media_name);
        EXPECT_STREQ(kHalftones[r.halftone_index], r.halftone_name);
        EXPECT_STREQ(kDocTypes[r.doc_type_index], r.doc_type_name);
        // Constant columns, and the families in file order.
        EXPECT_EQ(1, r.halftone_index);
        EXPECT_EQ(family_doc[i / 21], r.doc_type_index);
        EXPECT_EQ(p.rows[static_cast<size_t>(i % 21)].cmm_id + family_offset[i / 21], r.cmm_id);
        EXPECT_EQ(-1, r.clut_id);
        EXPECT_EQ(-1, r.ecnv_id);
        EXPECT_EQ(-1, r.csmat_id);
        EXPECT_EQ(200, r.ht_id);
        EXPECT_EQ(2, r.out_bit);
        EXPECT_EQ(1, r.csmb_ex);
        EXPECT_EQ(1, r.msmb_ex);
        EXPECT_STREQ("", r.ink_set);
        // Every id the row names is in directory A.
        EXPECT_TRUE(inkdrv::resource_id_listed(r.cmm_id));
        EXPECT_TRUE(inkdrv::resource_id_listed(r.ink_id));
        EXPECT_TRUE(inkdrv::resource_id_listed(r.csmb_id));
        EXPECT_TRUE(inkdrv::resource_id_listed(r.msmb_id));
        EXPECT_TRUE(inkdrv::resource_id_listed(r.ht_id));
    }
}

// What a build brings to the matcher.
struct Build {
    int halftone = 1;  // ED
    int color_kind = 1;
    int doc_type_key = kBase;
    int media = kPurvo;
    int sub_type = 0;
    int hres = 360;
    int vres = 120;
    int bits = 2;
};

struct Match {
    int cmm = -1;
    int code = -1;
    COLOR_TABLE_STRUCT_tag ctx{};
};

Match match(const std::vector<uint8_t>& text, const Build& b) {
    Context c;
    c.ctx.halftone.halftone_code = b.halftone;
    c.ctx.halftone.color_kind = b.color_kind;
    c.ctx.halftone.hres = b.hres;
    c.ctx.halftone.vres = b.vres;
    c.ctx.halftone.bits_per_dot = b.bits;
    c.ctx.device.media_index = b.media;
    c.ctx.device.sub_type = b.sub_type;
    c.ctx.doc_type_key = static_cast<uint16_t>(b.doc_type_key);
    Match m;
    m.cmm = inkdrv::match_print_mode(&c.ctx, text.data(), text.size(), &m.code);
    m.ctx = c.ctx;
    m.ctx.lut = nullptr;
    return m;
}

TEST(PrintModeTable, BuiltInMatches) {
    const std::vector<uint8_t> text = builtin_table();
    const struct {
        const char* what;
        Build build;
        int cmm, smb, ink;
    } cases[] = {
        {"360x120 PURVO BASE", {1, 1, kBase, kPurvo, 0, 360, 120, 2}, 11, 214, 911},
        {"360x120 PURVO mono", {1, 0, kTPhoto, kPurvo, 0, 360, 120, 2}, 11, 264, 911},
        {"360x360 PURVO BASE", {1, 1, kBase, kPurvo, 0, 360, 360, 2}, 11, 210, 911},
        {"DOVRI subType 0", {1, 1, kBase, kDovri, 0, 1440, 720, 2}, 30, 237, 930},
        {"DOVRI subType 1", {1, 1, kBase, kDovri, 1, 1440, 720, 2}, 31, 237, 931},
        {"DOVRI subType 1 T-RGB", {1, 1, kTRgb, kDovri, 1, 1440, 720, 2}, 431, 237, 931},
        {"RIMKO 2880x1440 T-PHOTO", {1, 1, kTPhoto, kRimko, 0, 2880, 1440, 2}, 58, 241, 918},
        {"RIMKO 2880x1440 mono", {1, 0, kPhoto, kRimko, 0, 2880, 1440, 2}, 18, 291, 918},
        {"KOLVI 2880x720 PHOTO", {1, 1, kPhoto, kKolvi, 0, 2880, 720, 2}, 121, 240, 921},
        {"KETRO 2880x720 T-RGB", {1, 1, kTRgb, kKetro, 0, 2880, 720, 2}, 434, 242, 934},
        {"VIBEL 1440x720 BASE", {1, 1, kBase, kVibel, 0, 1440, 720, 2}, 27, 234, 927},
        // No row: a DocType without rows, an unknown media, another sub-type,
        // another bit depth or halftone, a resolution the media lacks.
        {"R-COLORI", {1, 1, 1, kPurvo, 0, 360, 120, 2}, 0, 0, 0},
        {"media 99", {1, 1, kBase, 99, 0, 360, 120, 2}, 0, 0, 0},
        {"subType 2", {1, 1, kBase, kDovri, 2, 1440, 720, 2}, 0, 0, 0},
        {"1 bit", {1, 1, kBase, kPurvo, 0, 360, 120, 1}, 0, 0, 0},
        {"halftone DB", {3, 1, kBase, kPurvo, 0, 360, 120, 2}, 0, 0, 0},
        {"PURVO 1440x720", {1, 1, kBase, kPurvo, 0, 1440, 720, 2}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Match m = match(text, c.build);
        EXPECT_EQ(0, m.code);
        EXPECT_EQ(c.cmm, m.cmm);
        if (c.cmm == 0) continue;
        EXPECT_EQ(c.cmm, m.ctx.cmm_id);
        EXPECT_EQ(c.smb, m.ctx.smb_id);
        EXPECT_EQ(c.ink, m.ctx.ink_id);
        EXPECT_EQ(200, m.ctx.ht_id);
        EXPECT_EQ(1, m.ctx.smb_ex);
        EXPECT_EQ(-1, m.ctx.clut_id);
        EXPECT_EQ(-1, m.ctx.ecnv_id);
        EXPECT_EQ(-1, m.ctx.csmat_id);
        // A mono build takes the table's default DocType.
        if (c.build.color_kind == 0) { EXPECT_EQ(kBase, m.ctx.doc_type_key); }
    }
}

// --- hand-made tables --------------------------------------------------------

// One row of a hand-made table, version 500 and above.
struct Row {
    int cmm = 11;
    std::string media = "PURVO";
    int hres = 360, vres = 360;
    std::string doc = "BASE";
    int sub = 0;
    int out_bit = 2;
    int ink = 911, csmb = 210, msmb = 260, ht = 200;
    int clut = -1, ecnv = -1, csmat = -1;
    std::string halftone = "ED";
    std::string ink_set;  // written only when the header has the column
    int csmb_ex = 1, msmb_ex = 1;

    std::string line(bool with_ink_set) const {
        const auto n = [](int v) { return std::to_string(v); };
        std::string s = n(cmm) + "\t" + n(clut) + "\t" + n(ecnv) + "\t" + n(csmat) + "\t" + n(ink) + "\t" +
                        n(csmb) + "\t" + n(msmb) + "\t" + n(ht) + "\t" + halftone + "\t" + media + "\t" +
                        n(hres) + "\t" + n(vres) + "\t" + doc + "\t" + n(sub) + "\t" + n(out_bit) + "\t";
        if (with_ink_set) s += ink_set + "\t";
        s += "300\t100\t250\t100\t17\tsize16\tpol\t0\t180\t" + n(csmb_ex) + "\t" + n(msmb_ex) +
             "\t100\t100\t100\t100\t100\t100\t170\t170\t170\t170\t170";
        return s;
    }
};

const char* const kHeader500 =
    "CMM-ID\tcLUT-ID\teCnv-ID\tcsMat-ID\tINK-ID\tcSMB-ID\tmSMB_ID\tHT-ID\tHalftone\tmedia\tH-RES\tV-RES\t"
    "DocType\tsubType\tOUT_BIT\tcDbG0\tcDbG255\tmDbg0\tmDbg255\tGRID\tQirel\tqv_type\tQV_Mode\tGamma\t"
    "cSMB_Ex\tmSMB_Ex\tC_Duty\tM_Duty\tY_Duty\tK_Duty\tLc_Duty\tLm_Duty\tR_Duty\tG_Duty\tB_Duty\t"
    "LC+Lm_Duty\tTotal_Duty";

struct Table {
    std::string version = "500";
    std::string header = kHeader500;
    bool ink_set = false;
    std::vector<std::string> rows;
    std::string halftones = "NO-HT\tED\tDA\tDB";
    std::string media = "PURVO\tKADRO\tLOMAK\tVIBEL@\r\nDUVEK\tHORIN";
    std::string doc_types = "PHOTO\tR-COLORI\tGRAPH\tA-COLORI\tBASE\tT-PHOTO\tT-RGB";
    std::string default_doc = "BASE";
    std::string regions = "//Area\tNo\tJP\tUS\tEuro\r\n3\t0\t10\t20";

    Table& add(const Row& r) {
        rows.push_back(r.line(ink_set));
        return *this;
    }
    std::vector<uint8_t> text() const {
        std::string s = "Ver107\tCreate:\t2003/6/7\r\n\r\n//" + version + "\t\t\r\n";
        if (text_to_version() >= 500) s += "PJ\tJ\r\n";
        s += header + "\r\n";
        for (const std::string& r : rows) s += r + "\r\n";
        s += "//\t0\t1\t2\r\n" + halftones + "\r\n" + media + "\r\n" + doc_types + "\r\n" + default_doc +
             "\r\n" + regions + "\r\n";
        s.push_back('\0');
        return bytes_of(s);
    }
    int text_to_version() const { return version[0] < '3' ? 200 : std::stoi(version); }
};

TEST(PrintModeTable, TheLaterRowWins) {
    Row first, second;
    second.cmm = 12;
    second.ink = 912;
    second.csmb = 220;
    const std::vector<uint8_t> text = Table().add(first).add(second).text();
    const Match m = match(text, {1, 1, kBase, kPurvo, 0, 360, 360, 2});
    EXPECT_EQ(0, m.code);
    EXPECT_EQ(12, m.cmm);
    EXPECT_EQ(912, m.ctx.ink_id);
    EXPECT_EQ(220, m.ctx.smb_id);
}

TEST(PrintModeTable, OldVersionTables) {
    // "//250" reads as version 200: rows of nine fields, OUT_BIT ignored, a
    // mono build matches DocType index 0, no region block.
    Table t;
    t.version = "250";
    t.header = "CMM-ID\tHT-ID\tHalftone\tmedia\tH-RES\tV-RES\tDocType\tsubType\tOUT_BIT";
    t.rows = {"21\t0\tED\tKADRO\t720\t720\tPHOTO\t0\t1", "22\t205\tED\tKADRO\t720\t720\tBASE\t0\t1"};
    t.regions = "";
    Context c;
    const Parsed p = parse(c, t.text());
    ASSERT_EQ(0, p.code);
    ASSERT_EQ(2, p.count);
    EXPECT_EQ(200, c.ctx.mode_table_version);
    EXPECT_EQ(-1, p.rows[0].ht_id) << "HT-ID 0 reads as -1";
    EXPECT_EQ(0, c.ctx.default_doc_type) << "no default below version 301";
    EXPECT_EQ(0, c.ctx.region_offset[2]);

    const Match mono = match(t.text(), {1, 0, kBase, 1, 0, 720, 720, 2});
    EXPECT_EQ(0, mono.code);
    EXPECT_EQ(21, mono.cmm);
    EXPECT_EQ(-1, mono.ctx.smb_id);
    EXPECT_EQ(1, mono.ctx.smb_ex);
    EXPECT_EQ(-1, mono.ctx.ink_id);
    EXPECT_EQ(-1, mono.ctx.clut_id);
    const Match colour = match(t.text(), {1, 1, kBase, 1, 0, 720, 720, 2});
    EXPECT_EQ(22, colour.cmm);
    EXPECT_EQ(205, colour.ctx.ht_id);
}

TEST(PrintModeTable, MediaOffsetAndContinuedLists) {
    Table t;
    t.media = "3\tPURVO\tKADRO@\r\nLOMAK\tVIBEL";
    Row r;
    r.media = "VIBEL";
    t.add(r);
    Context c;
    const Parsed p = parse(c, t.text());
    ASSERT_EQ(0, p.code);
    ASSERT_EQ(1, p.count);
    EXPECT_EQ(6, p.rows[0].media_index);
    EXPECT_EQ(11, match(t.text(), {1, 1, kBase, 6, 0, 360, 360, 2}).cmm);
    EXPECT_EQ(0, match(t.text(), {1, 1, kBase, 3, 0, 360, 360, 2}).cmm);
}

TEST(PrintModeTable, InkSetColumn) {
    const std::string header = kHeader500;
    Table t;
    t.version = "501";
    t.ink_set = true;
    t.header = std::string(header).insert(header.find("\tcDbG0"), "\tink_set");
    Row r;
    r.ink_set = "CMYKcm";
    t.add(r);
    Match m = match(t.text(), {1, 1, kBase, kPurvo, 0, 360, 360, 2});
    EXPECT_EQ(0, m.code);
    EXPECT_EQ(11, m.cmm);
    EXPECT_STREQ("CMYKcm", m.ctx.ink_set);
    EXPECT_EQ(1, m.ctx.smb_ex);

    // The column below version 501, away from OUT_BIT, or a text longer
    // than 15 characters is refused.
    Table early = t;
    early.version = "500";
    EXPECT_EQ(kResultBadTable, match(early.text(), {}).code);
    Table misplaced = t;
    misplaced.header = std::string(header).insert(header.find("\tOUT_BIT"), "\tink_set");
    EXPECT_EQ(kResultBadTable, match(misplaced.text(), {}).code);
    Table too_long;
    too_long.version = "501";
    too_long.ink_set = true;
    too_long.header = t.header;
    r.ink_set = std::string(16, 'K');
    too_long.add(r);
    m = match(too_long.text(), {});
    EXPECT_EQ(kResultBadTable, m.code);
    EXPECT_EQ(0, m.cmm);
    r.ink_set = std::string(15, 'K');
    too_long.rows = {r.line(true)};
    EXPECT_EQ(0, match(too_long.text(), {}).code);
}

TEST(PrintModeTable, RegionBlock) {
    const struct {
        const char* regions;
        int code;
        int offsets[4];
    } cases[] = {
        {"//Area\tNo\tJP\tUS\tEuro\r\n3\t0\t10\t20", 0, {0, 0, 10, 20}},
        {"3\t5\t10\t20", 0, {0, 5, 10, 20}},  // no comment line
        {"2\t7\t8", 0, {0, 7, 8, 0}},
        {"0", 0, {0, 0, 0, 0}},
        {"4\t0\t10\t20\t30", kResultBadTable, {}},
        {"3\t0\t10\t20\t30", kResultBadTable, {}},  // an extra offset
        {"3\t0\t10", kResultBadTable, {}},          // a missing one
        {"-1", kResultBadTable, {}},
        {"//Area", kResultBadTable, {}},  // no count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regions);
        Table t;
        t.regions = c.regions;
        t.add(Row());
        Context ctx;
        const Parsed p = parse(ctx, t.text());
        EXPECT_EQ(c.code, p.code);
        EXPECT_EQ(c.code == 0 ? 1 : 0, p.count);
        if (c.code != 0) continue;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.offsets[i], ctx.ctx.region_offset[i]) << i;
    }
}

TEST(PrintModeTable, DefaultDocType) {
    const struct {
        const char* version;
        const char* default_doc;
        int index;
    } cases[] = {{"500", "T-RGB", 6}, {"500", "CAL", 0}, {"500", "NOSUCH", 0}, {"300", "BASE", 0}, {"301", "BASE", 4}};
    for (const auto& c : cases) {
        Table t;
        t.version = c.version;
        t.default_doc = c.default_doc;
        if (t.text_to_version() < 500) {
            t.header = "CMM-ID\tHT-ID\tHalftone\tmedia\tH-RES\tV-RES\tDocType\tsubType\tOUT_BIT";
            t.rows = {"11\t200\tED\tPURVO\t360\t360\tBASE\t0\t2"};
            t.regions = "";
        } else {
            t.add(Row());
        }
        Context ctx;
        const Parsed p = parse(ctx, t.text());
        EXPECT_EQ(0, p.code) << c.version << " " << c.default_doc;
        EXPECT_EQ(c.index, ctx.ctx.default_doc_type) << c.version << " " << c.default_doc;
    }
}

TEST(PrintModeTable, OversizedOrMalformedTablesAreRefused) {
    auto refused = [](const Table& t) {
        Context c;
        return parse(c, t.text()).code;
    };
    Table base;
    base.add(Row());
    ASSERT_EQ(0, refused(base));

    Table t = base;
    Row r;
    r.media = std::string(52, 'M');  // longer than the row's media field
    t.rows = {r.line(false)};
    EXPECT_EQ(kResultBadTable, refused(t));
    r = Row();
    r.halftone = "HALFTONE-TWELVE";
    t.rows = {r.line(false)};
    EXPECT_EQ(kResultBadTable, refused(t));

    t = base;
    t.media = "PURVO\t" + std::string(50, 'M');  // longer than a media slot
    EXPECT_EQ(kResultBadTable, refused(t));
    t = base;
    std::string many;
    for (int i = 0; i < 14; ++i) many += "H" + std::to_string(i) + "\t";
    t.halftones = many;  // 14 halftone names
    EXPECT_EQ(kResultBadTable, refused(t));
    t = base;
    t.header += "\t" + std::string(500, 'x');  // a header line of more than 511 characters
    EXPECT_EQ(kResultBadTable, refused(t));

    t = base;
    t.rows.assign(300, Row().line(false));
    EXPECT_EQ(0, refused(t));
    t.rows.push_back(Row().line(false));
    EXPECT_EQ(kResultBadTable, refused(t));

    // No version line, or rows that never end.
    Context c;
    const std::vector<uint8_t> no_version = bytes_of(std::string("Ver107\r\nno version\r\n") + '\0');
    EXPECT_EQ(kResultBadTable, parse(c, no_version).code);
    const std::vector<uint8_t> open_rows = bytes_of("//500\r\nPJ\r\nCMM-ID\r\n" + Row().line(false) + "\r\n");
    EXPECT_EQ(kResultBadTable, parse(c, open_rows).code);
}

TEST(PrintModeTable, BlankLinesAndHighBytes) {
    // A line of blanks between rows is no row; a version byte above 0x7F is
    // no digit below 3 (bytes compare unsigned).
    Table t;
    t.add(Row());
    t.rows.push_back(" \t ");
    Row second;
    second.cmm = 12;
    second.hres = 720;
    t.add(second);
    Context c;
    Parsed p = parse(c, t.text());
    ASSERT_EQ(0, p.code);
    EXPECT_EQ(2, p.count);

    Table high;
    high.version = "\xB3";
    high.header = "CMM-ID\tHT-ID\tHalftone\tmedia\tH-RES\tV-RES\tDocType\tsubType\tOUT_BIT";
    high.rows = {"11\t200\tED\tPURVO\t360\t360\tBASE\t0\t2"};
    high.regions = "";
    p = parse(c, high.text());
    EXPECT_EQ(0, p.code);
    EXPECT_EQ(0xB3 - '0', c.ctx.mode_table_version);
}

TEST(PrintModeTable, NeverReadsPastTheResource) {
    // The built-in table cut without a NUL, at every length from the ruler
    // line on and at every line end and every 31st byte before it: a table
    // cut before its last region offset is refused, and nothing past the cut
    // is read.
    const std::vector<uint8_t> full = builtin_table();
    const std::string text(full.begin(), full.end() - 1);
    const size_t ruler = text.find("\r\n//\t0");
    const size_t regions_end = text.find("3\t0\t10\t20") + 8;  // "3\t0\t10\t2" already parses
    ASSERT_NE(std::string::npos, ruler);
    int parsed = 0;
    for (size_t n = 1; n <= text.size(); ++n) {
        if (n < ruler && n % 31 != 0 && text[n - 1] != '\r' && text[n - 1] != '\n') continue;
        Context c;
        const std::vector<uint8_t> cut(text.begin(), text.begin() + static_cast<long>(n));
        const Parsed p = parse(c, cut);
        if (n >= regions_end) {
            EXPECT_EQ(0, p.code) << n;
            EXPECT_EQ(84, p.count) << n;
            ++parsed;
        } else {
            EXPECT_EQ(kResultBadTable, p.code) << n;
        }
    }
    EXPECT_GT(parsed, 0);
}

}  // namespace

// gen_print_mode_table <output.cpp>
//
// Writes resource 0 of directory A, the print-mode text table: TAB-separated
// fields, CR LF line ends, a NUL byte at the end.
//
//   preamble     "Ver107" TAB "Create:" TAB "2003/6/7", a blank line
//   version      "//500", then TABs
//   mark line    one of J, P, PJ per column (not read by the driver)
//   header       the 37 column names
//   rows         84 rows: four DocType families of the same 21 rows, in the
//                order BASE (CMM-IDs 11-34), T-PHOTO (+40), PHOTO (+100),
//                T-RGB (+400); every row: cLUT-ID, eCnv-ID, csMat-ID -1,
//                HT-ID 200, halftone ED, OUT_BIT 2, GRID 17, QV_Mode 0,
//                Gamma 180, cSMB_Ex and mSMB_Ex 1, the six ink duties C to Lm
//                equal and the four duties R to LC+Lm equal
//   ruler        "//" TAB "0" ... "9"
//   lists        halftones (NO-HT, ED, DA, DB); 56 media names, ten a line,
//                each line but the last ending in "@"; the seven DocTypes
//   default      BASE
//   regions      "//Area" comment line, then 3 offsets: 0, 10, 20
//   trailer      the ICC grid counts (not read by the driver)
//
// Constraints the output meets (checked here before anything is written):
//   - every line fits the parser's 511-character line buffer and every token
//     its 255-character token buffer;
//   - the lists stay within the parser's slots: at most 13 halftone and 12
//     DocType names of at most 11 characters, at most 256 media names of at
//     most 49 characters, no name repeated;
//   - every row has the 37 fields of the header, and its halftone, media and
//     DocType names are in their lists (a name missing from its list would
//     read as index 0);
//   - no two rows carry the same keys (halftone, DocType, media, resolution,
//     sub-type, bits per dot), so the matcher's "last match wins" never has
//     to choose;
//   - the text is 7-bit ASCII without NUL bytes.
// The text is fixed; nothing is random, and both platforms write the same
// bytes.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "gen_print_mode_table: %s\n", why.c_str());
    std::exit(1);
}

const char* const kHeader[] = {
    "CMM-ID",  "cLUT-ID", "eCnv-ID", "csMat-ID", "INK-ID",  "cSMB-ID", "mSMB_ID", "HT-ID",
    "Halftone", "media",  "H-RES",   "V-RES",    "DocType", "subType", "OUT_BIT", "cDbG0",
    "cDbG255", "mDbg0",   "mDbg255", "GRID",     "Qirel",   "qv_type", "QV_Mode", "Gamma",
    "cSMB_Ex", "mSMB_Ex", "C_Duty",  "M_Duty",   "Y_Duty",  "K_Duty",  "Lc_Duty", "Lm_Duty",
    "R_Duty",  "G_Duty",  "B_Duty",  "LC+Lm_Duty", "Total_Duty",
};
constexpr size_t kColumns = sizeof kHeader / sizeof kHeader[0];
static_assert(kColumns == 37);

const char* const kHalftones[] = {"NO-HT", "ED", "DA", "DB"};

const char* const kMedia[] = {
    "PURVO",  "KADRO",  "LOMAK",  "VIBEL",    "DUVEK",  "HORIN",  "TASOL",  "BEKUN",  "MIRDA",  "LOMAK_A3",
    "NOVAT",  "RUVKO",  "ZELPA",  "RAMUT",    "FENDO",  "JORKA",  "WEDLO",  "YUNTA",  "KOLVI",  "TRUSEL",
    "TRUSAN", "TIMBU",  "GOSLA",  "VUNKO",    "HALDU",  "SOBRA",  "KIVEL",  "NAFDO",  "BOLTA",  "ROPSI",
    "PURVO2", "NUDRAS", "HAKTO",  "LIRBA1",   "LIRBA2", "DOVRI",  "NUSKEL", "GRODU",  "TEFRA",  "KALVO",
    "BIRVA",  "HOSKU",  "DELVU",  "MURVI",    "SAKNU",  "FURKO",  "JADRI",  "ZORBU3", "ZORBU4", "ZORBU5",
    "ZORBU6", "KETRO",  "VANDU",  "RIMKO",    "GOLVU",  "TUBRA",
};
constexpr size_t kMediaCount = sizeof kMedia / sizeof kMedia[0];
static_assert(kMediaCount == 56);

const char* const kDocTypes[] = {"PHOTO", "R-COLORI", "GRAPH", "A-COLORI", "BASE", "T-PHOTO", "T-RGB"};

// The families in file order with their CMM-ID offsets.
struct Family {
    const char* doc_type;
    int cmm_offset;
};
const Family kFamilies[] = {{"BASE", 0}, {"T-PHOTO", 40}, {"PHOTO", 100}, {"T-RGB", 400}};

// The 21 rows of every family (CMM-IDs of the BASE family).
struct Row {
    int cmm, ink, csmb, msmb;
    const char* media;
    int hres, vres, sub_type;
    int cdbg0, cdbg255, mdbg0, mdbg255;
    const char* qirel;
    const char* qv_type;
    int ink_duty, mix_duty, total_duty;
};
const Row kRows[] = {
    {11, 911, 214, 264, "PURVO", 360, 120, 0, 300, 100, 250, 100, "size16", "draft", 100, 170, 170},
    {11, 911, 210, 260, "PURVO", 360, 360, 0, 300, 100, 250, 100, "size16", "pol", 100, 170, 170},
    {12, 912, 220, 270, "PURVO", 720, 720, 0, 300, 100, 350, 100, "size17", "pol", 60, 90, 90},
    {13, 913, 211, 261, "KADRO", 360, 720, 0, 300, 100, 350, 100, "size16", "pol", 65, 70, 70},
    {14, 914, 210, 260, "RIMKO", 360, 720, 0, 300, 100, 250, 100, "size16", "pol", 75, 90, 90},
    {15, 915, 222, 272, "RIMKO", 720, 720, 0, 300, 100, 350, 100, "size17", "pol", 85, 90, 100},
    {16, 916, 230, 280, "RIMKO", 1440, 720, 0, 300, 100, 328, 100, "size18", "2pass1", 60, 80, 90},
    {17, 917, 240, 290, "RIMKO", 2880, 720, 0, 600, 200, 328, 200, "size18", "2pass1", 40, 40, 50},
    {18, 918, 241, 291, "RIMKO", 2880, 1440, 0, 600, 200, 342, 200, "size18", "2pass1", 40, 40, 50},
    {19, 919, 222, 273, "KOLVI", 720, 720, 0, 300, 100, 350, 100, "size17", "pol", 65, 100, 100},
    {20, 920, 231, 281, "KOLVI", 1440, 720, 0, 300, 100, 328, 100, "size18", "2pass1", 70, 85, 90},
    {21, 921, 240, 292, "KOLVI", 2880, 720, 0, 600, 200, 328, 200, "size18", "2pass1", 35, 50, 50},
    {22, 922, 241, 291, "KOLVI", 2880, 1440, 0, 600, 200, 342, 200, "size18", "2pass1", 40, 50, 50},
    {23, 923, 210, 262, "VUNKO", 360, 720, 0, 300, 100, 350, 100, "size16", "pol", 75, 100, 100},
    {24, 924, 222, 274, "VUNKO", 720, 720, 0, 300, 100, 350, 100, "size17", "pol", 80, 90, 100},
    {25, 925, 230, 282, "VUNKO", 1440, 720, 0, 300, 100, 328, 100, "size18", "2pass1", 70, 80, 90},
    {27, 927, 234, 284, "VIBEL", 1440, 720, 0, 300, 100, 171, 100, "size18", "2pass1", 100, 130, 140},
    {28, 928, 235, 283, "KETRO", 1440, 720, 0, 600, 200, 328, 200, "size18", "2pass1", 50, 70, 90},
    {34, 934, 242, 293, "KETRO", 2880, 720, 0, 600, 200, 328, 200, "size18", "2pass1", 30, 40, 50},
    {30, 930, 237, 287, "DOVRI", 1440, 720, 0, 600, 200, 328, 200, "size18", "2pass1", 37, 37, 37},
    {31, 931, 237, 287, "DOVRI", 1440, 720, 1, 600, 200, 328, 200, "size18", "2pass1", 39, 46, 46},
};
static_assert(sizeof kRows / sizeof kRows[0] == 21);

// The mark line's letters: the key and id columns are used by both the
// printer set-up (P) and the job set-up (J), the measured columns by the
// printer set-up, the duties by the job set-up.
const char* mark_of(size_t column) {
    if (column <= 14 || column == 24 || column == 25) return "PJ";
    if (column <= 23) return "P";
    return "J";
}

std::string join(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) line += '\t';
        line += fields[i];
    }
    return line;
}

bool in_list(const std::string& name, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (name == list[i]) return true;
    return false;
}

void check_list(const char* what, const char* const* list, size_t n, size_t max_names, size_t max_length) {
    if (n == 0 || n > max_names) fail(std::string(what) + ": list size outside the parser's slots");
    std::set<std::string> seen;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = list[i];
        if (name.empty() || name.size() > max_length) fail(std::string(what) + ": name too long: " + name);
        if (name[0] == '/' || name.find_first_of("\t @") != std::string::npos)
            fail(std::string(what) + ": name would not read as one token: " + name);
        if (!seen.insert(name).second) fail(std::string(what) + ": repeated name " + name);
    }
}

std::vector<std::string> build_lines() {
    std::vector<std::string> lines;
    lines.push_back("Ver107\tCreate:\t2003/6/7");
    lines.push_back("");
    lines.push_back("//500" + std::string(kColumns - 1, '\t'));
    std::vector<std::string> marks, header;
    for (size_t c = 0; c < kColumns; ++c) {
        marks.push_back(mark_of(c));
        header.push_back(kHeader[c]);
    }
    lines.push_back(join(marks));
    lines.push_back(join(header));

    std::set<std::tuple<std::string, std::string, std::string, int, int, int, int>> keys;
    for (const Family& f : kFamilies) {
        for (const Row& r : kRows) {
            const auto n = [](int v) { return std::to_string(v); };
            std::vector<std::string> fields = {
                n(r.cmm + f.cmm_offset), "-1", "-1", "-1", n(r.ink), n(r.csmb), n(r.msmb), "200", "ED",
                r.media, n(r.hres), n(r.vres), f.doc_type, n(r.sub_type), "2", n(r.cdbg0), n(r.cdbg255),
                n(r.mdbg0), n(r.mdbg255), "17", r.qirel, r.qv_type, "0", "180", "1", "1"};
            for (int i = 0; i < 6; ++i) fields.push_back(n(r.ink_duty));
            for (int i = 0; i < 4; ++i) fields.push_back(n(r.mix_duty));
            fields.push_back(n(r.total_duty));
            if (fields.size() != kColumns) fail("row width differs from the header");
            if (!in_list(fields[8], kHalftones, std::size(kHalftones)) ||
                !in_list(fields[9], kMedia, kMediaCount) || !in_list(fields[12], kDocTypes, std::size(kDocTypes)))
                fail("row " + fields[0] + ": a name is missing from its list");
            if (!keys.insert({fields[8], fields[12], fields[9], r.hres, r.vres, r.sub_type, 2}).second)
                fail("row " + fields[0] + ": keys repeat an earlier row");
            lines.push_back(join(fields));
        }
    }
    if (keys.size() != 84) fail("the table must hold 84 rows");

    lines.push_back("//\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9");
    lines.push_back(join({std::begin(kHalftones), std::end(kHalftones)}));
    for (size_t i = 0; i < kMediaCount; i += 10) {
        std::vector<std::string> names;
        for (size_t j = i; j < i + 10 && j < kMediaCount; ++j) names.push_back(kMedia[j]);
        if (i + 10 < kMediaCount) names.back() += '@';
        lines.push_back(join(names));
    }
    lines.push_back(join({std::begin(kDocTypes), std::end(kDocTypes)}));
    lines.push_back("BASE");
    lines.push_back("//Area\tNo\tJP\tUS\tEuro");
    lines.push_back("3\t0\t10\t20");
    lines.push_back("//\tICC Grid Count");
    lines.push_back("Percept\tColori\tSaturat\tGamut\tA2B0");
    lines.push_back("17\t17\t17\t9\t7");
    return lines;
}

void check_text(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.size() > 511) fail("line longer than 511 characters");
        size_t token = 0;
        for (char ch : line) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == 0 || c > 0x7E || (c < 0x20 && c != '\t')) fail("character outside printable ASCII and TAB");
            token = (c == '\t' || c == ' ') ? 0 : token + 1;
            if (token > 255) fail("token longer than 255 characters");
        }
    }
}

// Writes a line of the text as a C++ string literal.
void put_literal(FILE* out, const std::string& line) {
    std::fputs("    \"", out);
    for (char c : line) {
        switch (c) {
            case '\t': std::fputs("\\t", out); break;
            case '"': std::fputs("\\\"", out); break;
            case '\\': std::fputs("\\\\", out); break;
            default: std::fputc(c, out); break;
        }
    }
    std::fputs("\\r\\n\"\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_print_mode_table <output.cpp>\n");
        return 2;
    }
    check_list("halftones", kHalftones, std::size(kHalftones), 13, 11);
    check_list("media", kMedia, kMediaCount, 256, 49);
    check_list("DocTypes", kDocTypes, std::size(kDocTypes), 12, 11);
    const std::vector<std::string> lines = build_lines();
    check_text(lines);

    FILE* out = std::fopen(argv[1], "w");
    if (!out) fail(std::string("cannot write ") + argv[1]);
    std::fprintf(out,
                 "// Written by gen_print_mode_table at build time; do not edit.\n"
                 "#include <cstddef>\n\n"
                 "namespace inkdrv {\n\n"
                 "extern const char kPrintModeTableText[];\n"
                 "extern const size_t kPrintModeTableSize;\n\n"
                 "// The print-mode table text; the literal's own NUL ends it.\n"
                 "const char kPrintModeTableText[] =\n");
    for (const std::string& line : lines) put_literal(out, line);
    std::fprintf(out,
                 "    ;\n\n"
                 "const size_t kPrintModeTableSize = sizeof kPrintModeTableText;\n\n"
                 "}  // namespace inkdrv\n");
    if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[1]);
    return 0;
}

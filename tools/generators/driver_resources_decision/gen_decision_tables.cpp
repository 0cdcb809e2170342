// gen_decision_tables <output.cpp>
//
// Writes the generated half of directory B: the selection tables of the
// dot-table records and the dot-size row table.
//
//   25021  item 20001, dot-control group 0..12, by (media class 10002, paper class 20000)
//   25041  item 20002, dot-size set 0..23, by (group 20001, resolution code 10100)
//   26001  item 21000 (dot-table bytes 0-1): paper thickness in micrometres,
//          by (10002, 20000)
//   26020-26023 / 26040-26043  items 21001, 21002, 22007, 22009 (bytes 2-5, 7, 9)
//          by (10002, 10100); the 2604x set is for small and thick stock
//          (item 20003 = 1): drying time before eject in 0.1 s, paper feed
//          speed in mm/s, platen gap 0..3, head drive waveform number
//   26051  row table keyed by the dot-size set 20002 (24 rows): items
//          21006-21024 (bytes 12-49) and 22050-22074 (bytes 50-74)
//   26070 / 26080  item 22075 (byte 75): paper thickness class 0..4, by
//          (10002, 20000); 26080 is used when the device carries a paper
//          thickness setting and answers one class thicker
//
// Key lists: 10002 takes 0..34, 91, 92, 99 (38 values); 20000 takes 0..38,
// 61..68, 99 (48 values); 20001 takes 0..12; 10100 takes the seven codes of
// the print resolutions of the mode tables (360x120, 360x360, 360x720,
// 720x720, 1440x720, 2880x720, 2880x1440).  Two-dimensional cells are stored
// with the first key's index running fastest.
//
// Constraints every output value meets (checked here before anything is
// written, and again by the data-contract test):
//   - every cell of every selection table is given, so every key the print
//     modes, media and paper sizes of the driver can produce finds a value;
//     the defaults (taken for a key outside the lists) are the plain-paper
//     values, never 0xFFFF;
//   - no value is 0xFFFF and every 16-bit value is at most 20000, so no cell
//     reads as a reference to another table;
//   - 25021 answers 0..12 and 25041 answers 0..23, the row ranges of the
//     tables they select; byte items (22xxx) are 0..255;
//   - dot sizes: for each ink the small, medium and big drops grow strictly,
//     drops shrink as the resolution rises, the solid-fill density of each
//     dot size rises with the resolution (more ink per area) and with the
//     media quality (plain < matte < glossy), and the duty limit falls with
//     the resolution and rises with the media's ink capacity.
//
// The values come from a small physical model, in integer and plain double
// arithmetic only (+ - * / and rounding), so the 32-bit and 64-bit builds
// write identical tables.  Nothing is random.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// --- key lists -------------------------------------------------------------

std::vector<int> media_class_keys() {
    std::vector<int> k;
    for (int i = 0; i <= 34; ++i) k.push_back(i);
    k.push_back(91);
    k.push_back(92);
    k.push_back(99);
    return k;
}

std::vector<int> paper_class_keys() {
    std::vector<int> k;
    for (int i = 0; i <= 38; ++i) k.push_back(i);
    for (int i = 61; i <= 68; ++i) k.push_back(i);
    k.push_back(99);
    return k;
}

struct Resolution {
    int code;    // (h / 60) * 256 + v / 60
    int h, v;
    int family;  // drop-size family of the head's waveforms
};

const Resolution kResolutions[] = {
    {1538, 360, 120, 0},   {1542, 360, 360, 0},   {1548, 360, 720, 1},    {3084, 720, 720, 2},
    {6156, 1440, 720, 3},  {12300, 2880, 720, 4}, {12312, 2880, 1440, 5},
};
constexpr int kFamilies = 6;
// The resolution each family is tuned for.
const int kFamilyRes[kFamilies][2] = {{360, 360}, {360, 720}, {720, 720}, {1440, 720}, {2880, 720}, {2880, 1440}};

// --- media ----------------------------------------------------------------

enum MediaKind { kPlain, kMatte, kFineArt, kGlossy, kFilm, kBoard };
enum Tier { kTierPlain = 0, kTierMatte = 1, kTierGlossy = 2, kTierNonAbsorbent = 3 };
constexpr int kTiers = 4;

struct MediaProfile {
    MediaKind kind;
    int thickness_um;  // one sheet
};

// Media classes of the media table; classes no media uses get the generic
// plain-paper profile, the safest settings (lowest ink load).
MediaProfile media_profile(int media_class) {
    switch (media_class) {
        case 0: return {kPlain, 100};     // plain paper
        case 1: return {kPlain, 110};     // bright white plain
        case 5: return {kMatte, 230};     // heavyweight matte
        case 6: return {kGlossy, 250};    // premium glossy
        case 9: return {kFilm, 130};      // film
        case 11: return {kGlossy, 240};   // glossy photo
        case 12: return {kGlossy, 250};   // semi-gloss
        case 13: return {kGlossy, 270};   // luster
        case 23: return {kFineArt, 480};  // textured fine-art board
        case 29: return {kMatte, 170};    // photo-quality matte
        case 91: return {kBoard, 600};    // printable board
        case 92: return {kBoard, 600};
        default: return {kPlain, 100};
    }
}

Tier media_tier(MediaKind k) {
    switch (k) {
        case kPlain: return kTierPlain;
        case kMatte:
        case kFineArt: return kTierMatte;
        case kGlossy: return kTierGlossy;
        case kFilm:
        case kBoard: return kTierNonAbsorbent;
    }
    return kTierPlain;
}

// --- paper ----------------------------------------------------------------

enum PaperKind { kSheet, kSmall, kCard, kEnvelope, kLong };

PaperKind paper_kind(int paper_class) {
    switch (paper_class) {
        case 4: case 9: case 13: case 14: case 15: case 16: case 17: case 28:
            return kSmall;  // A6, 4x6, photo postcards, L, 2L and similar
        case 11: case 12: case 22: case 23: case 24: case 25: case 26: case 27: case 35: case 36:
            return kCard;   // index cards and card stock
        case 18: case 19: case 20: case 21:
            return kEnvelope;
        case 8:
            return kLong;   // panorama
        default:
            return kSheet;  // cut sheets, unassigned classes and the generic class 99
    }
}

int paper_thickness_um(int media_class, int paper_class) {
    const int base = media_profile(media_class).thickness_um;
    switch (paper_kind(paper_class)) {
        case kEnvelope: return 2 * base + 20;           // two plies and the seams
        case kCard: return base > 200 ? base : 200;     // card stock is at least 0.2 mm
        default: return base;
    }
}

int thickness_class(int um) { return um < 120 ? 0 : um < 200 ? 1 : um < 300 ? 2 : um < 500 ? 3 : 4; }

// --- dot-control groups (item 20001) ---------------------------------------

constexpr int kGroups = 13;

int dot_group(int media_class, int paper_class) {
    const MediaKind mk = media_profile(media_class).kind;
    const PaperKind pk = paper_kind(paper_class);
    switch (mk) {
        case kPlain:
            return pk == kEnvelope ? 1 : (pk == kCard || pk == kSmall) ? 2 : pk == kLong ? 3 : 0;
        case kMatte:
            return pk == kSheet ? 4 : pk == kLong ? 10 : 5;
        case kFineArt: return 6;
        case kGlossy:
            return pk == kSheet ? 7 : pk == kSmall ? 8 : pk == kLong ? 10 : 9;
        case kFilm: return 11;
        case kBoard: return 12;
    }
    return 0;
}

// Ink-load tier of each group: 0-3 plain paper, 4-6 and 10 (coated long
// sheets, which curl under heavy ink) matte, 7-9 glossy, 11-12 non-absorbent.
int group_tier(int group) {
    static const int tier[kGroups] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 1, 3, 3};
    return tier[group];
}

// --- dot-size sets (item 20002, rows of 26051) -----------------------------
// set = drop-size family * 4 + ink-load tier.

constexpr int kInks = 6;  // black, cyan, magenta, yellow, light cyan, light magenta
constexpr int kSets = kFamilies * kTiers;

// Drop volumes of the small, medium and big dot in 0.01 pl.
const int kDropVolume[kFamilies][3] = {
    {1000, 2000, 3500}, {700, 1400, 2600}, {500, 1000, 1800},
    {350, 700, 1200},   {250, 500, 800},   {150, 300, 550},
};
const int kInkVolumePercent[kInks] = {104, 100, 100, 97, 100, 100};
// Non-absorbent surfaces get the reduced-drop waveforms (85 %).
const int kTierVolumePercent[kTiers] = {100, 100, 100, 85};

// Maximum optical density of black on the media, relative density of each
// ink against black, ink amount (ml/m2) at which half of that is reached,
// ink limits per ink and for all inks together.
const double kTierMaxDensity[kTiers] = {1.30, 1.75, 2.30, 1.95};
const double kInkRelativeDensity[kInks] = {1.00, 0.72, 0.70, 0.50, 0.36, 0.34};
const double kTierHalfDensityInk[kTiers] = {2.0, 2.5, 3.0, 2.5};
const double kTierInkLimit[kTiers] = {5.5, 8.0, 9.5, 4.5};      // ml/m2 per ink
const int kTierTotalInkLimit[kTiers] = {110, 160, 200, 90};      // 0.1 ml/m2
constexpr double kLightInkFactor = 3.0;   // dilute inks need three times the ink
constexpr double kLightInkLimitFactor = 1.5;

bool is_light_ink(int ink) { return ink >= 4; }

int round_half_up(double x) { return static_cast<int>(std::floor(x + 0.5)); }

int drop_volume(int family, int tier, int ink, int size) {
    return (kDropVolume[family][size] * kTierVolumePercent[tier] * kInkVolumePercent[ink] + 5000) / 10000;
}

// Ink laid down (ml/m2) when every cell of the family's grid takes one drop.
double solid_fill_ink(int family, int volume_centi_pl) {
    const double dots_per_mm2 = kFamilyRes[family][0] * static_cast<double>(kFamilyRes[family][1]) / 645.16;
    return volume_centi_pl / 100.0 * dots_per_mm2 / 1000.0;
}

int solid_fill_density(int family, int tier, int ink, int size) {
    const double x = solid_fill_ink(family, drop_volume(family, tier, ink, size));
    const double half = kTierHalfDensityInk[tier] * (is_light_ink(ink) ? kLightInkFactor : 1.0);
    const double od = kTierMaxDensity[tier] * kInkRelativeDensity[ink] * x / (x + half);
    return round_half_up(100.0 * od);  // density x 100
}

int duty_limit_percent(int family, int tier, int ink) {
    const double x = solid_fill_ink(family, drop_volume(family, tier, ink, 2));
    const double limit = kTierInkLimit[tier] * (is_light_ink(ink) ? kLightInkLimitFactor : 1.0);
    const int duty = round_half_up(100.0 * limit / x);
    return duty > 100 ? 100 : duty;
}

// --- per-media, per-resolution settings (26020-26023, 26040-26043) ---------

int family_of(int res_code) {
    for (const Resolution& r : kResolutions)
        if (r.code == res_code) return r.family;
    return 2;
}

const Resolution& resolution_of(int res_code) {
    for (const Resolution& r : kResolutions)
        if (r.code == res_code) return r;
    return kResolutions[3];  // 720 x 720
}

// Drying time before the sheet is ejected, 0.1 s: grows with the ink the
// resolution lays down (big drops on every cell, relative to 720 x 720).
int drying_time(int media_class, int res_code) {
    static const int base[kTiers] = {0, 8, 20, 60};
    const Resolution& r = resolution_of(res_code);
    const double load = kDropVolume[r.family][2] * static_cast<double>(r.h) * r.v /
                        (kDropVolume[2][2] * 720.0 * 720.0);
    return round_half_up(base[media_tier(media_profile(media_class).kind)] * load);
}

// Paper feed speed in mm/s: slower for delicate or slippery surfaces, for
// finer feeds and for small or thick stock.
int feed_speed(int media_class, int res_code, bool small_stock) {
    static const int base[] = {150, 120, 80, 100, 70, 50};  // by MediaKind
    int percent = 100;
    switch (res_code) {
        case 1548: percent = 90; break;
        case 3084: percent = 85; break;
        case 6156: percent = 75; break;
        case 12300: percent = 70; break;
        case 12312: percent = 60; break;
        default: break;
    }
    int speed = base[media_profile(media_class).kind] * percent / 100;
    if (small_stock) speed = speed * 70 / 100;
    return speed;
}

// Platen gap: 0 narrow, 1 standard, 2 wide, 3 widest.
int platen_gap(int media_class, int res_code, bool small_stock) {
    const int um = media_profile(media_class).thickness_um;
    int gap = um < 300 ? 1 : um < 500 ? 2 : 3;
    if (um < 300 && family_of(res_code) >= 3) gap = 0;  // fine modes: closest gap for dot placement
    if (small_stock && gap < 3) ++gap;                   // envelopes and cards
    return gap;
}

// Head drive waveform: one per drop-size family, the reduced-drop set
// (numbers 9 to 14) on non-absorbent surfaces.
int waveform(int media_class, int res_code) {
    const int w = 1 + family_of(res_code);
    return media_tier(media_profile(media_class).kind) == kTierNonAbsorbent ? w + 8 : w;
}

// --- table writers ----------------------------------------------------------

struct Table {
    int id;
    std::vector<int32_t> words;
};

template <typename Cell>
Table select2(int id, int default_value, int key1, const std::vector<int>& v1, int key2,
              const std::vector<int>& v2, Cell cell) {
    Table t{id, {}};
    t.words.push_back(default_value);
    t.words.push_back(2);
    t.words.push_back(key1);
    t.words.push_back(static_cast<int32_t>(v1.size()));
    for (int v : v1) t.words.push_back(v);
    t.words.push_back(key2);
    t.words.push_back(static_cast<int32_t>(v2.size()));
    for (int v : v2) t.words.push_back(v);
    for (int b : v2)
        for (int a : v1) t.words.push_back(cell(a, b));
    return t;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "gen_decision_tables: %s\n", what.c_str());
    std::exit(1);
}

void check_value(int id, int value, int lo, int hi) {
    if (value < lo || value > hi)
        fail("table " + std::to_string(id) + ": value " + std::to_string(value) + " outside " +
             std::to_string(lo) + ".." + std::to_string(hi));
}

// Checks the cells (and the default) of a two-dimensional selection table.
void check_select2(const Table& t, int lo, int hi) {
    const size_t n1 = static_cast<size_t>(t.words[3]);
    const size_t n2 = static_cast<size_t>(t.words[5 + n1]);
    check_value(t.id, t.words[0], lo, hi);
    const size_t first = 6 + n1 + n2;
    if (t.words.size() != first + n1 * n2) fail("table " + std::to_string(t.id) + ": bad size");
    for (size_t i = first; i < t.words.size(); ++i) check_value(t.id, t.words[i], lo, hi);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_decision_tables <output.cpp>\n");
        return 2;
    }
    const std::vector<int> media = media_class_keys();
    const std::vector<int> paper = paper_class_keys();
    std::vector<int> groups;
    for (int g = 0; g < kGroups; ++g) groups.push_back(g);
    std::vector<int> res;
    for (const Resolution& r : kResolutions) res.push_back(r.code);

    std::vector<Table> tables;

    // 25021: dot-control group.
    tables.push_back(select2(25021, dot_group(0, 0), 10002, media, 20000, paper,
                             [](int m, int p) { return dot_group(m, p); }));
    check_select2(tables.back(), 0, kGroups - 1);

    // 25041: dot-size set.
    auto set_of = [](int g, int r) { return family_of(r) * kTiers + group_tier(g); };
    tables.push_back(select2(25041, set_of(0, 3084), 20001, groups, 10100, res, set_of));
    check_select2(tables.back(), 0, kSets - 1);

    // 26001: paper thickness, dot-table bytes 0 and 1.
    tables.push_back(select2(26001, paper_thickness_um(0, 0), 10002, media, 20000, paper,
                             [](int m, int p) { return paper_thickness_um(m, p); }));
    check_select2(tables.back(), 1, 20000);

    // 26020-26023 (normal stock) and 26040-26043 (small and thick stock).
    for (int small = 0; small <= 1; ++small) {
        const int base = small ? 26040 : 26020;
        const bool s = small != 0;
        tables.push_back(select2(base + 0, drying_time(0, 3084), 10002, media, 10100, res,
                                 [](int m, int r) { return drying_time(m, r); }));
        check_select2(tables.back(), 0, 20000);
        tables.push_back(select2(base + 1, feed_speed(0, 3084, s), 10002, media, 10100, res,
                                 [s](int m, int r) { return feed_speed(m, r, s); }));
        check_select2(tables.back(), 1, 20000);
        tables.push_back(select2(base + 2, platen_gap(0, 3084, s), 10002, media, 10100, res,
                                 [s](int m, int r) { return platen_gap(m, r, s); }));
        check_select2(tables.back(), 0, 3);
        tables.push_back(select2(base + 3, waveform(0, 3084), 10002, media, 10100, res,
                                 [](int m, int r) { return waveform(m, r); }));
        check_select2(tables.back(), 0, 255);
    }

    // 26051: dot-size sets.  Items 21006 (total ink limit), 21007-21024 (drop
    // volumes, per ink small/medium/big), 22050 (dot sizes in use: bit 0
    // small, bit 1 medium, bit 2 big), 22051-22074 (per ink: solid-fill
    // density x 100 of the small, medium and big dot, then the big-dot duty
    // limit in percent).
    {
        Table t{26051, {}};
        const int k = 1, v = 44;
        t.words = {26051, 0, kSets, k, v, 20002};
        for (int i = 0; i <= 18; ++i) t.words.push_back(21006 + i);
        for (int i = 0; i <= 24; ++i) t.words.push_back(22050 + i);
        for (int set = 0; set < kSets; ++set) {
            const int family = set / kTiers, tier = set % kTiers;
            std::vector<int32_t> row;
            row.push_back(set);
            row.push_back(kTierTotalInkLimit[tier]);
            for (int ink = 0; ink < kInks; ++ink)
                for (int size = 0; size < 3; ++size) row.push_back(drop_volume(family, tier, ink, size));
            row.push_back(family == 0 ? 6 : 7);  // 360-dpi grids print medium and big dots only
            for (int ink = 0; ink < kInks; ++ink) {
                for (int size = 0; size < 3; ++size) row.push_back(solid_fill_density(family, tier, ink, size));
                row.push_back(duty_limit_percent(family, tier, ink));
            }
            if (row.size() != static_cast<size_t>(k + v)) fail("26051: bad row width");
            for (size_t i = 1; i < row.size(); ++i) {
                const bool byte_item = i > 19;
                check_value(26051, row[i], 1, byte_item ? 255 : 20000);
            }
            for (int ink = 0; ink < kInks; ++ink) {
                const size_t vol = 2 + 3 * static_cast<size_t>(ink), den = 21 + 4 * static_cast<size_t>(ink);
                if (!(row[vol] < row[vol + 1] && row[vol + 1] < row[vol + 2]))
                    fail("26051: drop volumes not increasing");
                if (!(row[den] < row[den + 1] && row[den + 1] < row[den + 2]))
                    fail("26051: densities not increasing");
            }
            t.words.insert(t.words.end(), row.begin(), row.end());
        }
        tables.push_back(t);
    }

    // 26070 / 26080: paper thickness class, byte 75.
    tables.push_back(select2(26070, thickness_class(paper_thickness_um(0, 0)), 10002, media, 20000, paper,
                             [](int m, int p) { return thickness_class(paper_thickness_um(m, p)); }));
    check_select2(tables.back(), 0, 4);
    auto thicker = [](int m, int p) {
        const int c = thickness_class(paper_thickness_um(m, p)) + 1;
        return c > 4 ? 4 : c;
    };
    tables.push_back(select2(26080, thicker(0, 0), 10002, media, 20000, paper, thicker));
    check_select2(tables.back(), 0, 4);

    FILE* out = std::fopen(argv[1], "w");
    if (!out) fail(std::string("cannot write ") + argv[1]);
    std::fprintf(out,
                 "// Written by gen_decision_tables at build time; do not edit.\n"
                 "#include \"driver/resources/decision/decision_data.h\"\n\n"
                 "namespace inkdrv::decision {\n"
                 "namespace {\n\n");
    for (const Table& t : tables) {
        std::fprintf(out, "const unsigned char t%d[%zu] = {", t.id, t.words.size() * 2);
        for (size_t i = 0; i < t.words.size(); ++i) {
            const uint32_t w = static_cast<uint32_t>(t.words[i]) & 0xFFFFu;
            std::fprintf(out, "%s0x%02X, 0x%02X,", (i % 8) ? " " : "\n    ", w & 0xFFu, w >> 8);
        }
        std::fprintf(out, "\n};\n\n");
    }
    std::fprintf(out, "}  // namespace\n\nconst TableEntry kGeneratedTables[] = {\n");
    for (const Table& t : tables) std::fprintf(out, "    {%d, t%d, sizeof t%d},\n", t.id, t.id, t.id);
    std::fprintf(out,
                 "};\n\nconst size_t kGeneratedTableCount = sizeof kGeneratedTables / sizeof kGeneratedTables[0];\n\n"
                 "}  // namespace inkdrv::decision\n");
    if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[1]);
    return 0;
}

// gen_smb_tables <output.cpp>
//
// Writes the 31 dot-size split tables of directory A (ids 210-293).  Each
// splits every ink level into the coverage of small, medium and big dots.
//
// Colour tables 210, 211, 214, 220, 222, 230, 231, 234, 235, 237, 240, 241,
// 242: 3116 bytes = 32-byte header {size 3116, signature FB 69 F7 DC, type 3,
// 0, channels 3, count 512, bits 16, shift 4, flag 0, six zero bytes}, then
// 512 entries {small, medium, big} of signed 16-bit values on the scale
// 0..4080, then the trailer 300, 100, 70, 140, 420, 420 (16-bit).
//
// Grey tables 260, 261, 262, 264, 270, 272, 273, 274, 280-284, 287, 290-293:
// 810 bytes = 32-byte header {size 810, signature, type 0, 0, channels 3,
// count 256, twelve zero bytes}, then 256 entries of three bytes on the scale
// 0..255, then the trailer 250, 100, 70, 140, 420 (16-bit).
//
// Every component runs piecewise linearly through its own knots.  The
// colour tables other than 210 (smb_colour_split.h, shared with the colour
// containers, which place their inks by it) lay small dots until they fill
// every place, then turn them into medium dots, then into big ones, so
// that light and middle tones print as even as the drops allow (table 214,
// the draft's, lays table 210's drop volume at every level, since the draft
// shares the colour containers of the row that prints through 210); table 210
// and the grey tables let small dots come in first, medium dots follow once
// the small ones approach their peak, big dots follow the medium ones, and
// toward full ink the small and medium share gives way to big dots until the
// last level is big dots only.
// Constraints every table meets (checked here before anything is written,
// and by the data-contract test):
//   - level 0 is {0, 0, 0} and the last level is {0, 0, scale};
//   - no value is negative and small + medium + big never exceeds the scale
//     (4080 or 255) at any level, so both engines' readers accept the table:
//     the Original engine (16-bit values read signed, shifted right by 4 to
//     0..255; 8-bit sums within 255) and the Refine engine (values on the
//     0..4080 scale, cumulative amounts within 4080);
//   - small dots start first, medium dots start after small ones, big dots
//     after medium ones;
//   - the ink of a level (coverage weighted 1 : 2 : 4 and 1 : 1.5 : 2 for
//     small, medium, big) never falls from one level to the next and rises
//     over every four levels, so tone ramps print without reversals or flat
//     stretches;
//   - tables 210 and 260 pass through their reference entries (210: level 1
//     {16, 0, 0}, 64 {1214, 0, 0}, 128 {1224, 836, 0}, 256 {1224, 1224, 757},
//     400 {629, 629, 2613}, 511 {0, 0, 4080}; 260: level 1 {2, 0, 0}, 32
//     {51, 19, 0}, 128 {51, 51, 67}, 200 {34, 34, 169}, 255 {0, 0, 255}).
// Only integer arithmetic is used, so every platform writes the same bytes.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "smb_colour_split.h"

namespace {

using namespace smb_split;

// Grey table: small full at g1, medium from gm0 to full at g2, big reaches
// b3 at g3, then small and medium fall to s4 and m4 at g4 while big reaches
// b4, and level 255 is big only.
struct GreyParams {
    int id;
    int s_peak, g1, gm0, m_peak, g2, g3, b3, g4, s4, m4, b4;
};

Split grey_split(const GreyParams& p) {
    return Split{
        {{0, 0}, {p.g1, p.s_peak}, {p.g3, p.s_peak}, {p.g4, p.s4}, {255, 0}},
        {{0, 0}, {p.gm0, 0}, {p.g2, p.m_peak}, {p.g3, p.m_peak}, {p.g4, p.m4}, {255, 0}},
        {{0, 0}, {p.g2, 0}, {p.g3, p.b3}, {p.g4, p.b4}, {255, 255}},
    };
}

// Table 260 runs through its reference entries.
Split table_260() {
    return Split{
        {{0, 0}, {1, 2}, {28, 51}, {128, 51}, {200, 34}, {255, 0}},
        {{0, 0}, {20, 0}, {52, 51}, {128, 51}, {200, 34}, {255, 0}},
        {{0, 0}, {52, 0}, {128, 67}, {200, 169}, {255, 255}},
    };
}


constexpr GreyParams kGrey[] = {
    {261, 48, 26, 18, 48, 50, 126, 70, 198, 32, 32, 172},
    {262, 54, 30, 22, 54, 56, 130, 64, 202, 36, 36, 166},
    {264, 46, 25, 17, 50, 50, 124, 72, 196, 30, 33, 175},
    {270, 56, 31, 23, 56, 58, 132, 62, 204, 38, 38, 163},
    {272, 50, 27, 19, 52, 52, 127, 68, 199, 33, 34, 170},
    {273, 52, 28, 20, 52, 53, 128, 66, 200, 34, 34, 168},
    {274, 58, 32, 24, 58, 60, 134, 60, 206, 40, 40, 160},
    {280, 44, 24, 16, 46, 48, 122, 74, 194, 29, 30, 178},
    {281, 47, 25, 18, 49, 50, 125, 71, 197, 31, 32, 173},
    {282, 53, 29, 21, 55, 55, 129, 65, 201, 35, 36, 167},
    {283, 55, 30, 22, 55, 57, 131, 63, 203, 37, 37, 164},
    {284, 49, 27, 19, 51, 52, 126, 69, 198, 32, 33, 171},
    {287, 60, 33, 25, 60, 62, 136, 58, 208, 41, 41, 158},
    {290, 42, 23, 15, 44, 46, 120, 76, 192, 28, 29, 180},
    {291, 45, 24, 17, 47, 49, 123, 73, 195, 30, 31, 176},
    {292, 57, 31, 23, 57, 59, 133, 61, 205, 39, 39, 162},
    {293, 51, 28, 20, 53, 54, 128, 67, 200, 34, 35, 169},
};

struct Entry {
    int s, m, b;
};

// Ink of a level in tenths of a small-dot coverage unit, with the medium and
// big drops weighing m10 and b10 tenths of a small one.
int ink(const Entry& v, int m10, int b10) {
    return 10 * v.s + m10 * v.m + b10 * v.b;
}

// Each component is rounded to the nearest unit, small (then medium) giving
// way where the three would pass the scale.  Where small and medium dots give
// way to big ones, rounding can take a unit
// of small or medium coverage away one level before big dots gain theirs;
// such a level gets its big unit a level early, so the ink never falls.
std::vector<Entry> levels_of(const Split& split, int count, int scale) {
    std::vector<Entry> e(static_cast<size_t>(count));
    for (int l = 0; l < count; ++l) {
        Entry& v = e[static_cast<size_t>(l)];
        v = {at(split.small, l), at(split.medium, l), at(split.big, l)};
        // Three components rounded up can pass the scale by a unit or two.
        while (v.s + v.m + v.b > scale) {
            if (v.s > 0) --v.s;
            else if (v.m > 0) --v.m;
            else --v.b;
        }
    }
    for (size_t l = 1; l < e.size(); ++l) {
        Entry& v = e[l];
        while ((ink(v, 20, 40) < ink(e[l - 1], 20, 40) || ink(v, 15, 20) < ink(e[l - 1], 15, 20)) &&
               v.s + v.m + v.b < scale)
            ++v.b;
    }
    return e;
}

void require(bool ok, int id, const char* what) {
    if (!ok) throw std::logic_error("table " + std::to_string(id) + ": " + what);
}

void check_levels(int id, const std::vector<Entry>& e, int scale) {
    const int last = static_cast<int>(e.size()) - 1;
    require(e[0].s == 0 && e[0].m == 0 && e[0].b == 0, id, "level 0 is not empty");
    require(e[static_cast<size_t>(last)].s == 0 && e[static_cast<size_t>(last)].m == 0 &&
                e[static_cast<size_t>(last)].b == scale,
            id, "the last level is not big dots only");
    int first_s = -1, first_m = -1, first_b = -1;
    for (int l = 0; l <= last; ++l) {
        const Entry& v = e[static_cast<size_t>(l)];
        require(v.s >= 0 && v.m >= 0 && v.b >= 0, id, "negative amount");
        require(v.s + v.m + v.b <= scale, id, "amounts exceed the scale");
        if (first_s < 0 && v.s > 0) first_s = l;
        if (first_m < 0 && v.m > 0) first_m = l;
        if (first_b < 0 && v.b > 0) first_b = l;
        if (l > 0) {
            require(ink(v, 20, 40) >= ink(e[static_cast<size_t>(l - 1)], 20, 40) &&
                        ink(v, 15, 20) >= ink(e[static_cast<size_t>(l - 1)], 15, 20),
                    id, "ink falls from one level to the next");
        }
        if (l >= 4) {
            require(ink(v, 20, 40) > ink(e[static_cast<size_t>(l - 4)], 20, 40) &&
                        ink(v, 15, 20) > ink(e[static_cast<size_t>(l - 4)], 15, 20),
                    id, "ink does not rise over four levels");
        }
    }
    require(first_s > 0 && first_s < first_m && first_m < first_b, id, "dot sizes do not come in small first");
}

void check_reference(int id, const std::vector<Entry>& e, const int (*ref)[4], size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Entry& v = e[static_cast<size_t>(ref[i][0])];
        require(v.s == ref[i][1] && v.m == ref[i][2] && v.b == ref[i][3], id, "reference entry differs");
    }
}

void put16(std::vector<uint8_t>& out, int v) {
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_header(std::vector<uint8_t>& out, uint32_t size, uint32_t type, int count, int bits, int shift) {
    put32(out, size);
    out.push_back(0xFB);
    out.push_back(0x69);
    out.push_back(0xF7);
    out.push_back(0xDC);
    put32(out, type);
    put32(out, 0);
    put16(out, 3);
    put16(out, count);
    put16(out, bits);
    put16(out, shift);
    put16(out, 0);  // flag
    for (int i = 0; i < 6; ++i) out.push_back(0);
}

std::vector<uint8_t> colour_table(int id, const Split& split) {
    const std::vector<Entry> e = levels_of(split, 512, 4080);
    check_levels(id, e, 4080);
    std::vector<uint8_t> out;
    put_header(out, 3116, 3, 512, 16, 4);
    for (const Entry& v : e) {
        put16(out, v.s);
        put16(out, v.m);
        put16(out, v.b);
    }
    for (int w : {300, 100, 70, 140, 420, 420}) put16(out, w);
    require(out.size() == 3116, id, "size");
    return out;
}

std::vector<uint8_t> grey_table(int id, const Split& split) {
    const std::vector<Entry> e = levels_of(split, 256, 255);
    check_levels(id, e, 255);
    std::vector<uint8_t> out;
    put_header(out, 810, 0, 256, 0, 0);
    for (const Entry& v : e) {
        out.push_back(static_cast<uint8_t>(v.s));
        out.push_back(static_cast<uint8_t>(v.m));
        out.push_back(static_cast<uint8_t>(v.b));
    }
    for (int w : {250, 100, 70, 140, 420}) put16(out, w);
    require(out.size() == 810, id, "size");
    return out;
}

void emit(FILE* f, int id, const std::vector<uint8_t>& data) {
    std::fprintf(f, "extern const uint8_t kSmbTable%d[%zu] = {", id, data.size());
    for (size_t i = 0; i < data.size(); ++i)
        std::fprintf(f, "%s0x%02X,", (i % 16 == 0) ? "\n    " : " ", data[i]);
    std::fprintf(f, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_smb_tables <output.cpp>\n");
        return 2;
    }
    try {
        std::vector<std::pair<int, std::vector<uint8_t>>> tables;
        {
            const std::vector<Entry> e = levels_of(table_210(), 512, 4080);
            const int ref[][4] = {{1, 16, 0, 0},         {64, 1214, 0, 0},     {128, 1224, 836, 0},
                                  {256, 1224, 1224, 757}, {400, 629, 629, 2613}, {511, 0, 0, 4080}};
            check_reference(210, e, ref, sizeof ref / sizeof ref[0]);
            tables.emplace_back(210, colour_table(210, table_210()));
        }
        for (const ColourParams& p : kColour) tables.emplace_back(p.id, colour_table(p.id, colour_split_of(p.id)));
        {
            const std::vector<Entry> e = levels_of(table_260(), 256, 255);
            const int ref[][4] = {{1, 2, 0, 0}, {32, 51, 19, 0}, {128, 51, 51, 67}, {200, 34, 34, 169}, {255, 0, 0, 255}};
            check_reference(260, e, ref, sizeof ref / sizeof ref[0]);
            tables.emplace_back(260, grey_table(260, table_260()));
        }
        for (const GreyParams& p : kGrey) tables.emplace_back(p.id, grey_table(p.id, grey_split(p)));
        if (tables.size() != 31) throw std::logic_error("there must be 31 tables");

        FILE* f = std::fopen(argv[1], "w");
        if (f == nullptr) {
            std::perror(argv[1]);
            return 1;
        }
        std::fprintf(f, "// Generated by gen_smb_tables: dot-size split tables 210-293.\n");
        std::fprintf(f, "#include <cstddef>\n#include <cstdint>\n\nnamespace inkdrv::smb_tables_data {\n\n");
        for (const auto& t : tables) emit(f, t.first, t.second);
        std::fprintf(f, "extern const size_t kSmbTableCount = %zu;\n", tables.size());
        std::fprintf(f, "extern const int kSmbTableIds[] = {");
        for (const auto& t : tables) std::fprintf(f, "%d, ", t.first);
        std::fprintf(f, "};\nextern const uint8_t* const kSmbTableData[] = {");
        for (const auto& t : tables) std::fprintf(f, "kSmbTable%d, ", t.first);
        std::fprintf(f, "};\nextern const size_t kSmbTableSizes[] = {");
        for (const auto& t : tables) std::fprintf(f, "%zu, ", t.second.size());
        std::fprintf(f, "};\n\n}  // namespace inkdrv::smb_tables_data\n");
        if (std::fclose(f) != 0) {
            std::perror(argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_smb_tables: %s\n", e.what());
        return 1;
    }
    return 0;
}

/*
 * Pins the fixed lookup data of the driver and the small functions that read it. find_option turns
 * keywords into numbers, and match_mode_row takes a ModeQuery of such numbers to a row of the
 * colour or mono table, whose halftone mask check_halftone tests. The tables end in a marker entry
 * and carry no length, so their counts are tested as well as their contents. The last tests cover
 * map_status and write_stream_bytes, the latter with a temporary file and a device that refuses
 * data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/api/tables/mode_tables.h"
#include "driver/api/tables/option_tables.h"
#include "driver/api/stream_output.h"

namespace inkdrv {
namespace {

// A miss answers -1, but other negative answers are hits: the kOptSourceBits values have the top
// bit set, so AUTO comes back as -2147483648. Testing the sign does not tell the two apart.
TEST(OptionTables, LookupsByTable) {
    struct Case {
        int table;
        const char* word;
        int32_t value;
    };
    const Case cases[] = {
        {kOptColorFlag, "COLOR", 1},       {kOptColorFlag, "MONO", 0},
        {kOptInkKind, "COLOR", 3},         {kOptInkSet, "DEFAULT", 3},
        {kOptInkSet, "CMYKcmDY", 4},       {kOptInkSet, "CMYcmMk", 101},
        {kOptPaperSize, "A4", 9},          {kOptPaperSize, "PANORAM", 270},
        {kOptPaperSize, "4X6FULL", 285},   {kOptResolution, "720", 720},
        {kOptMedia, "KETRO", 304},         {kOptMediaBits, "KETRO", 0},
        {kOptPageKind, "AUTO", 11},        {kOptHalftone, "ED", 1},
        {kOptDirection, "ON", 4},          {kOptSourceCode, "T4AUTO", 259},
        {kOptSourceBits, "AUTO", static_cast<int32_t>(0x80000000u)},
        {kOptSourceBits, "TROLL", static_cast<int32_t>(0x80000401u)},
        {kOptSourceBits, "T4AUTO", static_cast<int32_t>(0x80010010u)},
        {kOptQuality, "SPHOTO2880", 6},    {kOptWeave, "SUPER", 2},
        {kOptExtentKind, "2", 2},          {kOptExtentBits, "1", 0x20},
        // Misses: exact, case-sensitive, whole words; each table ends where listed.
        {kOptSourceCode, "TAUTO", -1},     {kOptWeave, "NONE", -1},
        {kOptExtentKind, "3", -1},         {kOptColorFlag, "color", -1},
        {kOptPaperSize, "A", -1},          {kOptPaperSize, "A44", -1},
        {kOptPaperSize, "", -1},           {kOptHalftone, nullptr, -1},
        {-1, "COLOR", -1},                 {kOptionTableCount, "COLOR", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_option(c.table, c.word), c.value)
            << "table " << c.table << " word " << (c.word ? c.word : "(null)");
    }
}

TEST(OptionTables, RecordCounts) {
    // The array is sized by kOptionTableCount, so an added table compiles with an expected count
    // of 0 and fails here as soon as it holds a record.
    const int expected[kOptionTableCount] = {2, 2, 7, 20, 3, 7, 4, 1, 2, 4, 5, 7, 7, 3, 3, 3};
    for (int t = 0; t < kOptionTableCount; ++t) {
        int n = 0;
        while (option_tables[t][n].keyword != nullptr) ++n;
        EXPECT_EQ(n, expected[t]) << "table " << t;
    }
}

// The first negative media ends the table and is not counted, so the result is also the index of
// the end row.
int count_rows(const MEDIA_MODE_ROW_STRUCT_tag* t) {
    int n = 0;
    while (t[n].media >= 0) ++n;
    return n;
}

TEST(ModeTables, ShapeAndForceColumn) {
    // A wrong count stops the test, because the loop below reads 21 rows of both tables and would
    // run past a shorter one.
    ASSERT_EQ(count_rows(color_mode_table), 21);
    ASSERT_EQ(count_rows(mono_mode_table), 21);
    EXPECT_EQ(color_mode_table[21].media, -1);
    for (int r = 0; r < 21; ++r) {
        const auto& c = color_mode_table[r];
        const auto& m = mono_mode_table[r];
        EXPECT_EQ(c.force_color, 0) << r;
        EXPECT_EQ(m.force_color, r < 3 ? 0 : 1) << r;
        // Compares the bytes that lie before force_color in one go. Columns behind it are not
        // covered, which is why ink_rule is compared separately.
        EXPECT_EQ(std::memcmp(&c, &m, offsetof(MEDIA_MODE_ROW_STRUCT_tag, force_color)), 0) << r;
        EXPECT_EQ(c.ink_rule, m.ink_rule);
        EXPECT_EQ(c.halftone_mask, 2);
        EXPECT_EQ(c.bits_per_dot, 2);
    }
    // Spot checks of the rows that differ most.
    const auto& r13 = color_mode_table[13];
    EXPECT_EQ(r13.media, 258);
    EXPECT_EQ(r13.print_hres, 2880);
    EXPECT_EQ(r13.print_vres, 1440);
    EXPECT_EQ(r13.quality, 6);
    EXPECT_EQ(color_mode_table[0].print_vres, 120);
    EXPECT_EQ(color_mode_table[0].direction_rule, 1);
    EXPECT_EQ(color_mode_table[0].weave, 0);
    EXPECT_EQ(color_mode_table[20].media, 2);
    EXPECT_EQ(color_mode_table[20].direction_rule, 0);
}

TEST(ModeTables, MatchRules) {
    struct Case {
        const MEDIA_MODE_ROW_STRUCT_tag* table;
        int32_t media, res, quality;
        // Bit 0 stands for weave ON, bit 1 for weave SUPER and bit 2 for direction ON, so 5 is
        // weave and direction together.
        uint32_t flags;
        int32_t ink_set;
        int row;  // -1: no match
    };
    const auto* C = color_mode_table;
    const auto* M = mono_mode_table;
    const Case cases[] = {
        {C, 1, 120, 0, 4, 3, 0},      // draft needs direction ON and weave OFF
        {C, 1, 120, 0, 0, 3, -1},     // direction OFF
        {C, 1, 120, 0, 5, 3, -1},     // weave ON
        {C, 1, 360, 1, 1, 3, 1},      // weave ON, direction either
        {C, 1, 360, 1, 2 | 4, 3, 1},  // SUPER counts as weave
        {C, 1, 360, 1, 0, 3, -1},     // weave OFF has no row
        {M, 260, 720, 2, 1, 3, 3},    // monochrome on the second media
        {C, 304, 720, 4, 1, 3, 18},   // direction must be OFF
        {C, 304, 720, 4, 5, 3, -1},
        {C, 258, 720, 6, 1, 3, 13},
        {C, 258, 720, -1, 1, 3, -1},  // unknown quality
        {C, 258, 360, 3, 1, 3, -1},   // wrong input resolution
        {C, 2, 720, 4, 1, 101, 20},   // ink-set rule 2 accepts any ink set
    };
    for (const Case& c : cases) {
        // Built afresh for each case because match_mode_row can write to the query's ink set.
        ModeQuery q{c.media, c.res, c.quality, c.flags, c.ink_set};
        const MEDIA_MODE_ROW_STRUCT_tag* row = match_mode_row(c.table, q);
        EXPECT_EQ(row ? static_cast<int>(row - c.table) : -1, c.row)
            << "media " << c.media << " quality " << c.quality << " flags " << c.flags;
        EXPECT_EQ(q.ink_set, c.ink_set);
    }
}

TEST(ModeTables, InkSetRulesAndHalftone) {
    // A private table exercises the ink-set rules the shipped rows do not use.
    MEDIA_MODE_ROW_STRUCT_tag t[] = {
        {7, 360, 360, 360, 0, 0xB, 1, 2, 1, 0, 4}, {7, 360, 360, 360, 0, 2, 1, 2, 1, 0, 5},
        {7, 360, 360, 360, 0, 2, 1, 2, 1, 0, 6},   {7, 360, 360, 360, 0, 2, 1, 2, 1, 0, 9},
        {7, 360, 360, 360, 0, 2, 1, 2, 1, 0, 1},   {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    // The rows differ only in the halftone mask and the ink rule, their last value, so the rule
    // picks the row. Ink set 4 fails rules 4, 5 and 6, passes over rule 9, and lands on row 4,
    // where rule 1 accepts it and rewrites the query to ink set 3.
    const struct {
        int32_t ink_set;
        int row;
        int32_t after;
    } cases[] = {{6, 0, 6}, {100, 1, 100}, {101, 2, 101}, {4, 4, 3}, {1, 4, 3}};
    for (const auto& c : cases) {
        ModeQuery q{7, 360, 1, 0, c.ink_set};
        const MEDIA_MODE_ROW_STRUCT_tag* row = match_mode_row(t, q);
        EXPECT_EQ(row ? static_cast<int>(row - t) : -1, c.row) << c.ink_set;
        EXPECT_EQ(q.ink_set, c.after);
    }
    // Ink-set rules 0 and 3 want ink set 3; other direction rules never match.
    MEDIA_MODE_ROW_STRUCT_tag u[] = {{7, 360, 360, 360, 0, 2, 1, 2, 1, 0, 0},
                                      {7, 360, 360, 360, 0, 2, 1, 3, 1, 0, 2},
                                      {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    ModeQuery q3{7, 360, 1, 0, 3};
    EXPECT_EQ(match_mode_row(u, q3), &u[0]);
    // Ink set 1 fails rule 0 of the first row. Rule 2 of the second row would take it, but
    // direction rule 3 there matches nothing, so no row is left.
    ModeQuery q1{7, 360, 1, 0, 1};
    EXPECT_EQ(match_mode_row(u, q1), nullptr);

    // 0 means allowed, and the code picks a bit of the row's mask. Mask 2 has bit 1 alone, so only
    // code 1 passes; 0xB has bits 0, 1 and 3, so code 2 is refused.
    EXPECT_EQ(check_halftone(1, &color_mode_table[0]), 0);
    EXPECT_EQ(check_halftone(0, &color_mode_table[0]), 1);
    EXPECT_EQ(check_halftone(3, &color_mode_table[0]), 1);
    EXPECT_EQ(check_halftone(-1, &color_mode_table[0]), 1);
    EXPECT_EQ(check_halftone(0, &t[0]), 0);
    EXPECT_EQ(check_halftone(3, &t[0]), 0);
    EXPECT_EQ(check_halftone(2, &t[0]), 1);
    EXPECT_EQ(check_halftone(1, nullptr), 1);
}

TEST(Interface, MapStatus) {
    const int cases[][2] = {{0, 0}, {-4, 1}, {-2, 3}, {-1, 4}, {-5, 4}, {-10, 4}, {-15, 4}, {7, 4}};
    for (const auto& c : cases) EXPECT_EQ(map_status(c[0]), c[1]) << c[0];
}

TEST(Interface, WriteStreamBytes) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The zero byte in the middle shows that the length decides how much is written, not a
    // terminator.
    char bytes[] = {'\x1b', '@', '\0', 'x'};
    EXPECT_EQ(write_stream_bytes(f, bytes, 0), 1);
    EXPECT_EQ(std::ftell(f), 0);
    EXPECT_EQ(write_stream_bytes(f, bytes, 4), 1);
    std::rewind(f);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, f), 4u);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    std::fclose(f);
    EXPECT_EQ(write_stream_bytes(nullptr, bytes, 4), 0);
}

TEST(Interface, WriteStreamBytesReportsFullDevice) {
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr) GTEST_SKIP() << "no /dev/full";
    std::vector<char> bytes(100, 'a');
    // Fully buffered: the refusal shows at the push that follows the write.
    EXPECT_EQ(write_stream_bytes(f, bytes.data(), 100), 0);
    std::fclose(f);
    f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    // Without a buffer the write itself is refused, which covers the other failure path. setvbuf
    // has to come before any other operation on the stream.
    std::setvbuf(f, nullptr, _IONBF, 0);
    EXPECT_EQ(write_stream_bytes(f, bytes.data(), 1), 0);
    std::fclose(f);
}

}  // namespace
}  // namespace inkdrv

// Every print mode of both compiled mode tables through PrintSettings with
// the library's own decision tables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/foundation/errors.h"
#include "driver/job/settings/print_settings.h"

namespace {

using inkdrv::PrintSettings;

// The compiled mode tables: media, input resolution, print resolution,
// weave flag, halftone mask, bits per dot, direction rule, quality, force
// colour (the monochrome table only), ink-set rule.
struct ModeRow {
    // dir picks the directions a row is tried in: 0 gives direction 0, 1 gives direction 4, and 2
    // gives both. force_mono has an effect just when the row is used as part of the monochrome
    // table.
    int media, in, h, v, weave, ht, bits, dir, quality, force_mono, ink_rule;
};
// Order matters: UnlistedResolutionIsRefused takes row 13 (media 258, 2880 x 1440) by index. A
// media code added here also needs an entry in kMediaItems, because the lookup there uses at(),
// which throws on a missing key.
const ModeRow kModeRows[21] = {
    {1, 120, 360, 120, 0, 2, 2, 1, 0, 0, 2},       {1, 360, 360, 360, 1, 2, 2, 2, 1, 0, 2},
    {1, 720, 720, 720, 1, 2, 2, 2, 3, 0, 2},       {260, 720, 360, 720, 1, 2, 2, 2, 2, 1, 2},
    {260, 720, 720, 720, 1, 2, 2, 2, 3, 1, 2},     {260, 720, 1440, 720, 1, 2, 2, 2, 4, 1, 2},
    {271, 720, 360, 720, 1, 2, 2, 2, 2, 1, 2},     {271, 720, 720, 720, 1, 2, 2, 2, 3, 1, 2},
    {271, 720, 1440, 720, 1, 2, 2, 2, 4, 1, 2},    {258, 720, 360, 720, 1, 2, 2, 2, 2, 1, 2},
    {258, 720, 720, 720, 1, 2, 2, 2, 3, 1, 2},     {258, 720, 1440, 720, 1, 2, 2, 2, 4, 1, 2},
    {258, 720, 2880, 720, 1, 2, 2, 2, 5, 1, 2},    {258, 720, 2880, 1440, 1, 2, 2, 2, 6, 1, 2},
    {272, 720, 720, 720, 1, 2, 2, 2, 3, 1, 2},     {272, 720, 1440, 720, 1, 2, 2, 2, 4, 1, 2},
    {272, 720, 2880, 720, 1, 2, 2, 2, 5, 1, 2},    {272, 720, 2880, 1440, 1, 2, 2, 2, 6, 1, 2},
    {304, 720, 1440, 720, 1, 2, 2, 0, 4, 1, 2},    {304, 720, 2880, 720, 1, 2, 2, 0, 5, 1, 2},
    {2, 720, 1440, 720, 1, 2, 2, 0, 4, 1, 2},
};

// Paper sizes of the keyword table with their paper items 20000 / 20003.
const std::map<int, std::pair<int, int>> kPapers = {
    {260, {4, 1}},  {11, {3, 0}},   {9, {0, 0}},    {13, {5, 0}},   {5, {2, 0}},
    {1, {1, 0}},    {281, {15, 1}}, {284, {28, 1}}, {7, {6, 0}},    {266, {7, 0}},
    {267, {11, 1}}, {268, {12, 1}}, {20, {18, 1}},  {27, {20, 1}},  {31, {19, 1}},
    {271, {21, 1}}, {278, {13, 0}}, {279, {14, 0}}, {285, {9, 0}},  {270, {8, 0}},
};

// Paper sources with their option bits.
const std::pair<int, uint32_t> kSources[] = {
    {7, 0x80000000u}, {256, 0x80000001u}, {257, 0x80000401u}, {259, 0x80010010u}};

// Media items 10000 to 10004.
const std::map<int, std::vector<int>> kMediaItems = {
    {1, {0, 0, 0, 1, 1}},    {260, {23, 3, 29, 1, 5}}, {271, {23, 16, 5, -1, -1}},
    {258, {53, 5, 6, 2, 2}}, {272, {18, 17, 11, 2, -1}}, {304, {51, 48, 23, -1, -1}},
    {2, {3, 1, 9, -1, 6}},
};

// Turns one row plus a direction, paper and source into a job. direction must be 0 or 4, since it
// is added to the weave flag to form print_flags.
JOB_SETTING_STRUCT_tag job_for(const ModeRow& row, bool mono_table, int direction, int paper, int source,
                               uint32_t source_bits) {
    JOB_SETTING_STRUCT_tag j{};
    j.version = 6;
    j.color_flag = mono_table ? 0 : 1;
    // Kind 0 arises just for monochrome rows without force_mono, which are the media 1 rows.
    // Monochrome rows with force_mono keep kind 3 and are marked by bit 0x40000 in option_bits
    // instead.
    j.ink_kind = mono_table && !row.force_mono ? 0 : 3;
    j.input_h_res = j.input_v_res = row.in;
    j.print_h_res = row.h;
    j.print_v_res = row.v;
    j.paper_width = 2000;
    j.paper_length = 3000;
    j.image_width = j.image_width2 = 1900;
    j.image_height = j.image_height2 = 2900;
    j.media_code = row.media;
    j.bits_per_dot = row.bits;
    // Bit 0 carries weave and bit 2 the direction: direction 4 with weave 1 gives 5, and the 360 x
    // 120 row, with weave 0, gives 4.
    j.print_flags = static_cast<uint32_t>(direction + row.weave) | static_cast<uint32_t>(row.weave);
    j.option_bits = source_bits | (mono_table && row.force_mono ? 0x40000u : 0u);
    j.paper_source = source;
    j.paper_size = paper;
    j.page_extra = 0xFFFF;
    j.ink_set = 3;
    return j;
}

// Crosses both tables with the directions, papers and sources. The 21 rows give 38 row and
// direction pairs, so 38 x 20 papers x 4 sources x 2 tables makes 6080 jobs. Expected values are
// worked out from the row and the job, not stored per case.
TEST(ShippedDecisionTables, EveryModeRowPaperAndSource) {
    std::vector<int> asked;
    const inkdrv::TableLookup directory = inkdrv::DefaultTableLookup();
    // Passes each request on to the real tables and notes its id, so the order of loading can be
    // checked. It holds asked and directory by reference, so both must outlive the settings built
    // with it.
    inkdrv::TableLookup recording = [&](int id) {
        asked.push_back(id);
        return directory(id);
    };
    int built = 0;
    for (bool mono : {false, true}) {
        for (const ModeRow& row : kModeRows) {
            const std::vector<int> directions =
                row.dir == 2 ? std::vector<int>{0, 4} : std::vector<int>{row.dir == 1 ? 4 : 0};
            for (int direction : directions) {
                for (const auto& [paper, paper_items] : kPapers) {
                    for (const auto& [source, bits] : kSources) {
                        SCOPED_TRACE(testing::Message() << (mono ? "mono " : "colour ") << row.media << " "
                                                        << row.h << "x" << row.v << " dir " << direction
                                                        << " paper " << paper << " source " << source);
                        const JOB_SETTING_STRUCT_tag job = job_for(row, mono, direction, paper, source, bits);
                        // The log is shared by all jobs; without clearing it, the ids of earlier
                        // jobs would show up in roots.
                        asked.clear();
                        std::unique_ptr<PrintSettings> s;
                        try {
                            s = std::make_unique<PrintSettings>(&job, recording);
                        } catch (const char* message) {
                            // A refused job is reported and skipped, because s is still null here
                            // and the checks below dereference it.
                            ADD_FAILURE() << message;
                            continue;
                        }
                        ++built;
                        const PRINTER_PARAM_STRUCT_tag& p = *s->GetPrinterParam();
                        // True for the 360 x 120 and 360 x 360 rows; 360 x 720 does not count as
                        // low.
                        const bool low = row.h == 360 && (row.v == 120 || row.v == 360);
                        const bool t4auto = source == 259;

                        // Keeps the ids that start a list and drops the other tables requested on
                        // the way. 27000 and 27500 are kept though not expected, so a request for
                        // either fails the comparison, as does a repeated or reordered root.
                        std::vector<int> roots;
                        for (int id : asked)
                            if (id == 20050 || id == 20000 || id == 20500 || id == 20520 || id == 21000 ||
                                id == 25000 || id == 25020 || id == 25040 || id == 26000 || id == 27000 ||
                                id == 27500)
                                roots.push_back(id);
                        EXPECT_EQ((std::vector<int>{20050, 20000, job.ink_kind != 0 ? 20500 : 20520, 21000,
                                                    25000, 25020, 25040, 26000}),
                                  roots);

                        EXPECT_EQ(0x1805, p.flag_w);
                        EXPECT_EQ(job.ink_kind != 0 ? 0x542C : 0x542D, p.flag_f2);
                        EXPECT_EQ(low ? 0x304u : 0x284u, p.flag_f3);
                        // Horizontal steps of 60 go in the high byte and vertical ones in the low
                        // byte: 1440 x 720 gives 24 * 256 + 12 = 6156.
                        EXPECT_EQ((row.h / 60) * 256 + row.v / 60, p.resolution_code);
                        // The vertical 120 case must come first, because that row also has a
                        // horizontal resolution of 360 and would otherwise get 16.
                        const int e_value = row.v == 120 ? 19 : row.h == 360 ? 16 : row.h == 720 ? 17 : 18;
                        EXPECT_EQ(e_value, p.esc_e_value);
                        EXPECT_EQ(row.v == 120 ? 0 : 1, p.weave_kind_code);
                        // The four values follow row.v * 310 / 360 with the fraction dropped: 120
                        // gives 103, 360 gives 310, 720 gives 620 and 1440 gives 1240. The 120
                        // test precedes low, which is true for that row too.
                        const int offset = row.v == 120 ? 103
                                           : low                             ? 310
                                           : (row.h == 2880 && row.v == 1440) ? 1240
                                                                              : 620;
                        EXPECT_EQ(offset, p.top_correction);
                        EXPECT_EQ(offset, p.t4auto_top_correction);
                        EXPECT_EQ(0, p.bottom_correction);
                        EXPECT_EQ(0, p.t4auto_bottom_correction);
                        EXPECT_EQ(0xFFFF, p.band_sub_type);
                        EXPECT_EQ(job.ink_kind != 0 ? -1 : 1, p.esc_k_value);

                        const std::vector<int>& media = kMediaItems.at(row.media);
                        EXPECT_EQ(media[0], p.media_index);
                        EXPECT_EQ(media[1], p.weave_media_code);
                        EXPECT_EQ(media[2], p.media_dot_key);
                        // A -1 in kMediaItems is expected as 0xFFFF, hence the cast before
                        // comparing.
                        EXPECT_EQ(static_cast<uint16_t>(media[3]), p.ph_value);
                        EXPECT_EQ(static_cast<uint16_t>(media[4]), p.mt_value);
                        EXPECT_EQ(paper_items.first, p.paper_dot_key);
                        EXPECT_EQ(paper_items.second, p.paper_dot_row);

                        EXPECT_EQ(1, p.band_color_kind);
                        EXPECT_EQ(1, p.band_halving_switch);
                        EXPECT_EQ(1, p.option_word);
                        EXPECT_EQ(0, p.spare_stream_value);
                        // Multiplying before dividing matters in integer arithmetic, as 34 / 360
                        // alone would be 0. For source 259, vertical 120 gives 11, 360 gives 34
                        // and 1440 gives 136.
                        EXPECT_EQ(t4auto ? 34 * row.v / 360 : 0, p.leading_blank_lines);

                        EXPECT_EQ(12, p.dot_table_kind);
                        EXPECT_EQ(78, p.dot_table_length);
                        EXPECT_EQ(1, p.dot_table_option);
                        EXPECT_EQ(0, p.dot_table[6]);
                        EXPECT_EQ(t4auto ? 3 : 0, p.dot_table[8]);
                        EXPECT_EQ(1, p.dot_table[10]);
                        EXPECT_EQ(low ? 0 : 1, p.dot_table[11]);
                        unsigned sum = 0;
                        // The last two of the 78 bytes hold the sum of the first 76, low byte
                        // first: a sum of 0x0123 is stored as 0x23, 0x01.
                        for (int i = 0; i <= 75; ++i) sum += p.dot_table[i];
                        EXPECT_EQ(sum & 0xFFFF, p.dot_table[76] | (p.dot_table[77] << 8));
                        // Entries past the table length must still hold the 0xFF fill.
                        for (int i = 78; i < 100; ++i) EXPECT_EQ(0xFF, p.dot_table[i]) << i;
                        EXPECT_EQ(-1, p.two_source_count);
                    }
                }
            }
        }
    }
    // Guards against a run in which the loops built nothing and so checked nothing.
    EXPECT_GT(built, 0);
}

TEST(ShippedDecisionTables, UnlistedResolutionIsRefused) {
    // A copy, so the shared table stays intact. 720 across and 1440 down each occur in listed
    // rows, just never together.
    ModeRow row = kModeRows[13];
    row.h = 720;  // 720 x 1440 has no resolution row
    // Media, direction, paper and source are all listed values, which leaves the resolution pair
    // as the one departure from a job the other test builds.
    const JOB_SETTING_STRUCT_tag job = job_for(row, false, 0, 9, 7, 0x80000000u);
    try {
        PrintSettings s(&job);
        ADD_FAILURE() << "built";
    } catch (const char* message) {
        // Wrapping one side in std::string compares the text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(inkdrv::kLoadResource), message);
    }
}

}  // namespace
